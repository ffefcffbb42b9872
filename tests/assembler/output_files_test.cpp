/*
 * Checks the three files that writeOutputFiles makes from an assembled program, byte for byte. The
 * fixture gives a test its own directory and a reset Machine; assembleSource assembles into that
 * machine and returns the word count, and both go on to writeOutputFiles, which needs them from
 * the same assembly. An empty result means success, while a failure names the file and the reason.
 * The failure tests also compare the directory listing, so a leftover temporary file would show.
 */
#include "assembler/assembler.h"
#include "assembler/output_files.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace korin {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class OutputFiles : public ::testing::Test {
protected:
    OutputFiles() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = fs::path(::testing::TempDir()) / (std::string("korin_") + test->name());
        // A run that ended before the destructor may have left files here, and entries() would
        // count them.
        fs::remove_all(directory);
        fs::create_directories(directory);
        resetMachine(machine);
    }
    ~OutputFiles() override { fs::remove_all(directory); }

    // Uses EXPECT rather than ASSERT because ASSERT returns without a value, which does not
    // compile in a function that returns int.
    int assembleSource(std::string_view source) {
        const auto result = assemble(source, machine);
        EXPECT_FALSE(result.error);
        return result.wordCount;
    }

    /// Every name in the directory, to show that no temporary file is left behind.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path directory;
    Machine machine;
};

TEST_F(OutputFiles, WriteHighBytesLowBytesAndTheBinaryListing) {
    const int count = assembleSource(" add r1 r2 r3\r\n mov r1 #200\r\n ldr r1 r2");
    ASSERT_FALSE(writeOutputFiles(machine, count, directory));
    // The length is given because the first byte is zero and would end a plain literal. The first
    // word is 0x0099: 00 goes to progH.bin and 99 to progL.bin.
    EXPECT_EQ(readFile(directory / "progH.bin"), std::string("\x00\xAC\xE0", 3));
    EXPECT_EQ(readFile(directory / "progL.bin"), std::string("\x99\x41\x11", 3));
    EXPECT_EQ(readFile(directory / "progbin.txt"), "0000000010011001\r\n"
                                                   "1010110001000001\r\n"
                                                   "1110000000010001\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FillWordsOfAnOrgGapAndEmptyPrograms) {
    const int count = assembleSource(" org #4\r\n equ #&1234");
    ASSERT_FALSE(writeOutputFiles(machine, count, directory));
    // The org leaves words 0 to 3 as FFFF and the equ puts 0x1234 at address 4, so five words are
    // written.
    EXPECT_EQ(readFile(directory / "progH.bin"), "\xFF\xFF\xFF\xFF\x12");
    EXPECT_EQ(readFile(directory / "progL.bin"), "\xFF\xFF\xFF\xFF\x34");
    // A line is 16 digits plus CR LF, 18 characters, so the line ends of the four fill words start
    // at 16, 34, 52 and 70.
    EXPECT_EQ(readFile(directory / "progbin.txt"), std::string(4 * 18, '1')
                                                           .replace(16, 2, "\r\n")
                                                           .replace(34, 2, "\r\n")
                                                           .replace(52, 2, "\r\n")
                                                           .replace(70, 2, "\r\n") +
                                                       "0001001000110100\r\n");

    // A later, empty program empties all three files.
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource("label"), directory));
    for (const char* name : {"progH.bin", "progL.bin", "progbin.txt"}) {
        // file_size throws for a file that does not exist, so this also shows that the files are
        // still there.
        EXPECT_EQ(fs::file_size(directory / name), 0U) << name;
    }
}

TEST_F(OutputFiles, ReportADirectoryThatCannotHoldFiles) {
    writeFile(directory / "plain", "x");
    const fs::path inside = directory / "plain" / "sub";
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), inside);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, inside / "progH.bin");
    EXPECT_EQ(failure->reason, "Not a directory");

    // The count of 1 refers to the nop that the call above left in the machine.
    const auto missing = writeOutputFiles(machine, 1, directory / "missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->reason, "No such file or directory");
    EXPECT_EQ(entries(), std::vector<std::string>{"plain"});
}

TEST_F(OutputFiles, KeepEarlierFilesWholeWhenOneCannotBeReplaced) {
    for (const char* name : {"progH.bin", "progbin.txt"}) {
        writeFile(directory / name, "earlier");
    }
    // Every target is checked before the first rename: none is made new.
    fs::create_directories(directory / "progL.bin" / "held");
    // progL.bin is now a directory with an entry in it, which no file can be renamed over. It
    // comes after progH.bin, so a check made only at its own rename would be too late.
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), directory);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, directory / "progL.bin");
    EXPECT_EQ(failure->reason, "Is a directory");
    for (const char* name : {"progH.bin", "progbin.txt"}) {
        EXPECT_EQ(readFile(directory / name), "earlier") << name;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FollowNoLinkPlantedAtATemporaryName) {
    writeFile(directory / "victim.txt", "precious");
    // Opening one of these names for writing in the ordinary way would follow the link and
    // overwrite victim.txt.
    for (const char* name : {"progH.bin.tmp", "progL.bin.tmp", "progbin.txt.tmp"}) {
        fs::create_symlink("victim.txt", directory / name);
    }
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource(" nop"), directory));
    EXPECT_EQ(readFile(directory / "victim.txt"), "precious");
    EXPECT_EQ(readFile(directory / "progH.bin"), std::string("\x02", 1));
}

} // namespace
} // namespace korin
