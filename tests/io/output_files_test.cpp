#include "assembler/assembler.h"
#include "assembler/output_bytes.h"
#include "io/output_files.h"
#include "scratch_directory.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace korin {
namespace {

namespace fs = std::filesystem;

class OutputFiles : public ScratchDirectory {
protected:
    OutputFiles() { resetMachine(machine); }

    // The words stay in the fixture's machine; only their count is returned, for the caller to
    // pass to writeOutputFiles. A failed assembly is recorded as a failure but does not stop the
    // test.
    int assembleSource(std::string_view source) {
        const auto result = assemble(source, machine);
        EXPECT_FALSE(result.error);
        return result.wordCount;
    }

    Machine machine;
};

TEST_F(OutputFiles, WriteHighBytesLowBytesAndTheBinaryListing) {
    const int count = assembleSource(" add r1 r2 r3\r\n mov r1 #200\r\n ldr r1 r2");
    ASSERT_FALSE(writeOutputFiles(machine, count, dir).failure);
    // The words are 0x0099, 0xAC41 and 0xE011. The explicit length 3 is needed because the first
    // high byte is zero, where a plain literal would end.
    EXPECT_EQ(contents(dir / "progH.bin"), std::string("\x00\xAC\xE0", 3));
    EXPECT_EQ(contents(dir / "progL.bin"), std::string("\x99\x41\x11", 3));
    EXPECT_EQ(contents(dir / "progbin.txt"), "0000000010011001\r\n"
                                             "1010110001000001\r\n"
                                             "1110000000010001\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FillWordsOfAnOrgGapAndEmptyPrograms) {
    // The program starts at address 4, so the count is 5: four fill words of 0xFFFF, then 0x1234.
    const int count = assembleSource(" org #4\r\n equ #&1234");
    ASSERT_FALSE(writeOutputFiles(machine, count, dir).failure);
    EXPECT_EQ(contents(dir / "progH.bin"), "\xFF\xFF\xFF\xFF\x12");
    EXPECT_EQ(contents(dir / "progL.bin"), "\xFF\xFF\xFF\xFF\x34");
    // A listing line takes 18 characters, 16 digits and CR LF, so among the 72 ones the line ends
    // go to positions 16, 34, 52 and 70.
    EXPECT_EQ(contents(dir / "progbin.txt"), std::string(4 * 18, '1')
                                                     .replace(16, 2, "\r\n")
                                                     .replace(34, 2, "\r\n")
                                                     .replace(52, 2, "\r\n")
                                                     .replace(70, 2, "\r\n") +
                                                 "0001001000110100\r\n");

    // A later, empty program empties all three files.
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource("label"), dir).failure);
    for (const char* name : {"progH.bin", "progL.bin", "progbin.txt"}) {
        EXPECT_EQ(fs::file_size(dir / name), 0U) << name;
    }
}

TEST_F(OutputFiles, ReportADirectoryThatCannotHoldFiles) {
    put(dir / "plain", "x");
    // A path below a plain file can't be opened as a directory; the failure names the first file
    // of the set by its whole path.
    const fs::path inside = dir / "plain" / "sub";
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), inside).failure;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, inside / "progH.bin");
    EXPECT_EQ(failure->message, "Not a directory");

    // A missing directory is reported, not created: the entries below still hold just the plain
    // file.
    const auto missing = writeOutputFiles(machine, 1, dir / "missing").failure;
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
    // A file can't be renamed over a directory, so progL.bin is reported although progH.bin, which
    // could be replaced, comes before it.
    const auto failure = writeOutputFiles(machine, assembleSource(" nop"), dir).failure;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, dir / "progL.bin");
    EXPECT_EQ(failure->message, "Is a directory");
    for (const char* name : {"progH.bin", "progbin.txt"}) {
        EXPECT_EQ(contents(dir / name), "earlier") << name;
    }
    // Just these three names also means that no temporary file was left by the failed write.
    EXPECT_EQ(entries(), (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt"}));
}

TEST_F(OutputFiles, FollowNoLinkPlantedAtATemporaryName) {
    put(dir / "victim.txt", "precious");
    // A writer that opened one of these fixed names would write through the link into victim.txt.
    for (const char* name : {"progH.bin.tmp", "progL.bin.tmp", "progbin.txt.tmp"}) {
        fs::create_symlink("victim.txt", dir / name);
    }
    ASSERT_FALSE(writeOutputFiles(machine, assembleSource(" nop"), dir).failure);
    EXPECT_EQ(contents(dir / "victim.txt"), "precious");
    EXPECT_EQ(contents(dir / "progH.bin"), std::string("\x02", 1));
}

/// A machine whose program memory is full of `word`.
std::unique_ptr<Machine> fullOf(Word word) {
    auto machine = std::make_unique<Machine>();
    resetMachine(*machine);
    // This has to follow the reset, which sets all of program memory to the fill word.
    machine->progMem.fill(word);
    return machine;
}

// Turns a refused read into a test failure and gives no words. The empty result equals neither
// program, so the concurrent test counts it as mixed too.
std::vector<Word> wordsOf(const ProgramWords& read) {
    if (const auto* error = std::get_if<Diagnostic>(&read)) {
        ADD_FAILURE() << diagnosticText(*error);
        return {};
    }
    return std::get<std::vector<Word>>(read);
}

/// Two programs that fill program memory, a's set written into the directory.
class TwoPrograms : public ScratchDirectory {
protected:
    TwoPrograms() { EXPECT_FALSE(writeOutputFiles(*a, kProgramWords, dir).failure); }

    const std::unique_ptr<Machine> a = fullOf(0x1111);
    const std::unique_ptr<Machine> b = fullOf(0x2222);
    // The parentheses matter: braces would make a vector of just the two listed values.
    const std::vector<Word> aWords = std::vector<Word>(kProgramWords, 0x1111);
    const std::vector<Word> bWords = std::vector<Word>(kProgramWords, 0x2222);
};

TEST_F(TwoPrograms, ReadersRefuseASetThatAnInterruptedWriteLeftMixed) {
    // A write of b whose second rename fails: progH.bin is b's, the other two still a's.
    const auto interruptWith = [&](const Machine& program) {
        const OutputBytes bytes = outputBytes(program, kProgramWords);
        const std::vector<FileToWrite> files{
            {"progH.bin", bytes.high}, {"progL.bin", bytes.low}, {"progbin.txt", bytes.listing}};
        const std::string low = contents(dir / "progL.bin");
        FileSetWriter writer(dir);
        // This must succeed while progL.bin is still a file. Only then does a directory take its
        // place, so that commit renames progH.bin and fails at the next name. The saved low bytes
        // are put back afterwards, as if that rename had never been tried. A failed ASSERT here
        // leaves only the lambda, not the test.
        ASSERT_FALSE(writer.prepare(files));
        fs::remove(dir / "progL.bin");
        fs::create_directories(dir / "progL.bin" / "held");
        ASSERT_TRUE(writer.commit());
        fs::remove_all(dir / "progL.bin");
        put(dir / "progL.bin", low);
    };
    // b's high byte 0x22 now stands beside a's low byte 0x11; joined unchecked they would give
    // 0x2211, a word of neither program.
    interruptWith(*b);
    const std::string message = "the last write of " + dir.string() +
                                " was interrupted; new: progH.bin; unchanged: progL.bin, "
                                "progbin.txt";
    // progbin.txt is refused as well, though it is still a's complete listing: each name of the
    // set is judged together with the other two.
    for (const char* name : {"progH.bin", "progL.bin", "progbin.txt"}) {
        SCOPED_TRACE(name);
        const ProgramWords read = readAssembledSet(dir / name);
        ASSERT_TRUE(std::holds_alternative<Diagnostic>(read));
        EXPECT_EQ(std::get<Diagnostic>(read).kind, DiagnosticKind::badContent);
        EXPECT_EQ(std::get<Diagnostic>(read).message, message);
    }
    // A listing of another name is no part of the set.
    put(dir / "copy.txt", contents(dir / "progbin.txt"));
    EXPECT_EQ(wordsOf(readAssembledSet(dir / "copy.txt")), aWords);

    // The next assembly says what it found and makes the set whole.
    const OutputWrite mended = writeOutputFiles(*b, kProgramWords, dir);
    EXPECT_FALSE(mended.failure);
    // The write succeeds and still reports the state it found before it.
    EXPECT_EQ(mended.interrupted, message);
    EXPECT_EQ(wordsOf(readAssembledSet(dir / "progL.bin")), bWords);

    // An interrupted write of the same program leaves files that agree: they are read.
    interruptWith(*b);
    // The interruption is still on record here, so it is the agreement of the bytes that lets the
    // reads below succeed.
    EXPECT_TRUE(interruptedWrite(dir));
    EXPECT_EQ(wordsOf(readAssembledSet(dir / "progH.bin")), bWords);
    EXPECT_EQ(wordsOf(readAssembledSet(dir / "progbin.txt")), bWords);
}

TEST_F(TwoPrograms, AReaderNeverMeetsThemMixedWhileAWriterReplacesThem) {
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int n = 0; n < 300; ++n) {
            EXPECT_FALSE(writeOutputFiles(n % 2 == 0 ? *b : *a, kProgramWords, dir).failure);
            // A pause as between two Assembles, so that the reader, which asks for the lock
            // every 10 ms, is not starved by a writer that takes it again at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writing = false;
    });
    int reads = 0;
    int mixed = 0;
    while (writing) {
        for (const char* name : {"progH.bin", "progbin.txt"}) {
            const std::vector<Word> words = wordsOf(readAssembledSet(dir / name));
            mixed += words != aWords && words != bWords ? 1 : 0;
            ++reads;
        }
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
}

} // namespace
} // namespace korin