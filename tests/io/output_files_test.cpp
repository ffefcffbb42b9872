#include "assembler/assembler.h"
#include "io/output_files.h"
#include "scratch_directory.h"

#include <filesystem>
#include <string>

namespace korin {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ScratchDirectory {
protected:
    OutputFiles() { resetMachine(machine); }

    int assembleSource(std::string_view source) {
        const auto result = assemble(source, machine);
        EXPECT_FALSE(result.error);
        return result.wordCount;
    }

    Machine machine;
};

TEST_F(OutputFiles, WriteHighBytesLowBytesAndTheBinaryListing) {
    const int count = assembleSource(" add r1 r2 r3\r\n mov r1 #200\r\n ldr r1 r2");
    ASSERT_FALSE(writeOutputFiles(machine, count, dir));
    EXPECT_EQ(contents(dir / "progH.bin"), std::string("\x00\xAC\xE0", 3));
    EXPECT_EQ(contents(dir / "progL.bin"), std::string("\x99\x41\x11", 3));
    EXPECT_EQ(contents(dir / "progbin.txt"), "0000000010011001\r\n"
                                             "1010110001000001\r\n"
                                             "1110000000010001\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FillWordsOfAnOrgGapAndEmptyPrograms) {
    const int count = assembleSource(" org #4\r\n equ #&1234");
    ASSERT_FALSE(writeOutputFiles(machine, count, dir));
    EXPECT_EQ(contents(dir / "progH.bin"), "\xFF\xFF\xFF\xFF\x12");
    EXPECT_EQ(contents(dir / "progL.bin"), "\xFF\xFF\xFF\xFF\x34");
    EXPECT_EQ(contents(dir / "progbin.txt"), std::string(4 * 18, '1')
                                                     .replace(16, 2, "\r\n")
                                                     .replace(34, 2, "\r\n")
                                                     .replace(52, 2, "\r\n")
                                                     .replace(70, 2, "\r\n") +
                                                 "0001001000110100\r\n");

    // A later, empty program empties all three files.
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource("label"), dir));
    for (const char* name : {"progH.bin", "progL.bin", "progbin.txt"}) {
        EXPECT_EQ(fs::file_size(dir / name), 0U) << name;
    }
}

TEST_F(OutputFiles, ReportADirectoryThatCannotHoldFiles) {
    put(dir / "plain", "x");
    const fs::path inside = dir / "plain" / "sub";
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), inside);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, inside / "progH.bin");
    EXPECT_EQ(failure->message, "Not a directory");

    const auto missing = writeOutputFiles(machine, 1, dir / "missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message, "No such file or directory");
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

TEST_F(OutputFiles, KeepEarlierFilesWholeWhenOneCannotBeReplaced) {
    for (const char* name : {"progH.bin", "progbin.txt"}) {
        put(dir / name, "earlier");
    }
    // Every target is checked before the first rename: none is made new.
    fs::create_directories(dir / "progL.bin" / "held");
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), dir);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, dir / "progL.bin");
    EXPECT_EQ(failure->message, "Is a directory");
    for (const char* name : {"progH.bin", "progbin.txt"}) {
        EXPECT_EQ(contents(dir / name), "earlier") << name;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FollowNoLinkPlantedAtATemporaryName) {
    put(dir / "victim.txt", "precious");
    for (const char* name : {"progH.bin.tmp", "progL.bin.tmp", "progbin.txt.tmp"}) {
        fs::create_symlink("victim.txt", dir / name);
    }
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource(" nop"), dir));
    EXPECT_EQ(contents(dir / "victim.txt"), "precious");
    EXPECT_EQ(contents(dir / "progH.bin"), std::string("\x02", 1));
}

} // namespace
} // namespace korin
