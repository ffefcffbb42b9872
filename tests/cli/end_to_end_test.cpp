// Runs the built korin-cli on the fixture programs and checks what a user or grader sees:
// exit status, standard error, standard output and the files written.

#include "cli_process.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace korin {
namespace {

namespace fs = std::filesystem;

// Runs the failing fixtures through asm and run and expects the same diagnostic form from both:
// the path as given, the line number and the message, with exit status 1.
TEST_F(KorinCli, ReportsAssemblyErrorsAsSourceLineText) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view fixture;
        std::string_view err; ///< after the source path
    };
    const std::vector<Case> cases{
        {{"asm"}, "syntax.txt", ":2: Bad immediate - '#16'\n"},
        {{"run"}, "syntax.txt", ":2: Bad immediate - '#16'\n"},
        {{"asm"}, "reach.txt", ":1: Label 'x'out of reach at position 16 Reach is 0-15\n"},
        {{"asm"}, "unknown-1252.txt", ":1: Unknown instruction - 'f\u00F8o'\n"},
        {{"asm", "--encoding", "utf-8"},
         "unknown-utf8.txt",
         ":1: Unknown instruction - 'f\u00F8o'\n"},
        // Read as Windows-1252, the two UTF-8 bytes of the letter are two characters that the
        // assembler turns into blanks. Without --encoding the message says how to read it.
        {{"asm", "--encoding", "windows-1252"},
         "unknown-utf8.txt",
         ":1: Unknown instruction - 'f'\n"},
        {{"asm"},
         "unknown-utf8.txt",
         ":1: Unknown instruction - 'f' (the file looks like UTF-8, which --encoding utf-8 "
         "reads)\n"},
        {{"run"},
         "unknown-utf8.txt",
         ":1: Unknown instruction - 'f' (the file looks like UTF-8, which --encoding utf-8 "
         "reads)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args[0]) + " " + std::string(c.fixture));
        const std::string source = fixture(c.fixture);
        std::vector<std::string> args(c.args.begin(), c.args.end());
        // The source goes last, after any options, so the first argument stays the command.
        args.push_back(source);
        const Outcome result = cli(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, source + std::string(c.err));
        EXPECT_EQ(result.out, "");
        // Neither command writes a file when the assembly fails.
        EXPECT_EQ(files(), std::vector<std::string>{std::string(c.fixture)});
        // Several rows use the same fixture, and fixture() copies with copy_file, which throws if
        // the target already exists.
        fs::remove(source);
    }
}

TEST_F(KorinCli, RunPrintsTheDisplaysInTheChosenBase) {
    struct Case {
        std::string_view base;
        std::string_view out;
    };
    // The base changes only the register lines. Hexadecimal is padded to 4 digits and binary to
    // 16, while decimal has no padding.
    const std::vector<Case> cases{
        {"dec", "R0  0\nR1  4\nR2  0\nR3  0\nR4  0\nR5  0\nR6  0\nPC  1\n"},
        {"hex", "R0  0000\nR1  0004\nR2  0000\nR3  0000\nR4  0000\nR5  0000\nR6  0000\nPC  0001\n"},
        {"bin", "R0  0000000000000000\nR1  0000000000000100\nR2  0000000000000000\n"
                "R3  0000000000000000\nR4  0000000000000000\nR5  0000000000000000\n"
                "R6  0000000000000000\nPC  0000000000000001\n"},
    };
    // The program adds 1 to R1 and branches back, two steps a round. A million steps therefore
    // make 500000 additions, and 500000 - 7 * 65536 = 41248 is what is left in R1.
    const std::string source = fixture("loop.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // Seven steps: four additions and three branches back, so PC is at the branch.
        const Outcome result = cli({"run", source, "--steps", "7", "--base", std::string(c.base)});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The flags and the last two lines are the same in any base. The last line is the word
        // 1100000000000000 cut into groups of 3, 3, 1, 3, 3 and 3 bits under the heading letters.
        EXPECT_EQ(result.out, std::string(c.out) + " Z = True\n C = False\nooo kcc i bbb aaa ddd\n"
                                                   "110 000 0 000 000 000\n");
    }
    // The default budget of a million steps: 500000 additions, wrapping at 16 bits.
    EXPECT_EQ(cli({"run", source}).out.substr(0, 16), "R0  0\nR1  41248\n");
    // run never writes next to SOURCE.
    EXPECT_EQ(files(), std::vector<std::string>{"loop.txt"});
}

// Compares the whole JSON line, so a change in the order of the keys or in the spacing fails here
// too.
TEST_F(KorinCli, JsonGivesTheStateAndHowTheRunEnded) {
    struct Case {
        std::vector<std::string> args;
        std::string_view fixture;
        int status;
        std::string_view out;
        std::string_view err; ///< after the source path
    };
    // The eighth register is PC. An illegal word is not counted as a step and PC stays on it:
    // illegal.txt stops with steps 1 and PC 1. The line is that of the source text which made the
    // word at PC; where there is none it is null, and the diagnostic leaves out the number.
    // Running out of steps is a normal end with status 0, an illegal word gives 2.
    const std::vector<Case> cases{
        {{"--steps", "7"},
         "loop.txt",
         0,
         R"({"registers":[0,4,0,0,0,0,0,1],"z":true,"c":false,"page":0,"steps":7,)"
         R"("outcome":"budget","line":2})",
         ""},
        {{},
         "illegal.txt",
         2,
         R"({"registers":[0,3,0,0,0,0,0,1],"z":true,"c":false,"page":0,"steps":1,)"
         R"("outcome":"illegal","line":3})",
         ":3: Illegal Instruction!\n"},
        // Setting C makes the fill word after the program illegal; no line assembled it.
        {{},
         "carry.txt",
         2,
         R"({"registers":[0,0,0,0,0,0,0,2],"z":true,"c":true,"page":0,"steps":2,)"
         R"("outcome":"illegal","line":null})",
         ": Illegal Instruction!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The rows use different fixtures, so the copies can stay in the directory without
        // colliding.
        const std::string source = fixture(c.fixture);
        std::vector<std::string> args{"run", source, "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome result = cli(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, std::string(c.out) + "\n");
        // An empty err in the table means that nothing at all is printed, not even the source
        // path.
        EXPECT_EQ(result.err, c.err.empty() ? "" : source + std::string(c.err));
    }
}

TEST_F(KorinCli, IllegalWordStillPrintsTheDisplays) {
    const std::string source = fixture("illegal.txt");
    // No step budget is needed, because the illegal word ends the run. The displays go to standard
    // output and the diagnostic to standard error, so the two can be checked apart.
    const Outcome result = cli({"run", source});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, source + ":3: Illegal Instruction!\n");
    EXPECT_EQ(result.out, "R0  0\nR1  3\nR2  0\nR3  0\nR4  0\nR5  0\nR6  0\nPC  1\n"
                          " Z = True\n C = False\nooo kcc i bbb aaa ddd\n111 000 0 111 000 000\n");
}

TEST_F(KorinCli, LcdImageShowsThePixelAStorePainted) {
    const std::string source = fixture("paint.txt");
    const fs::path pgm = dir / "screen.pgm";
    const fs::path png = dir / "screen.png";
    // The same five steps are run twice, once with each image format and once with --json, and
    // both images must show the same pixels.
    EXPECT_EQ(cli({"run", source, "--steps", "5", "--lcd", pgm.string()}).status, 0);
    EXPECT_EQ(cli({"run", source, "--steps", "5", "--json", "--lcd", png.string()}).status, 0);

    constexpr std::string_view kHeader = "P5\n256 256\n255\n";
    const std::string image = contents(pgm);
    // ASSERT stops the test here if the image has the wrong size, because the substr calls and the
    // comparison below rely on the header and 65536 pixel bytes being there.
    ASSERT_EQ(image.size(), kHeader.size() + 65536);
    EXPECT_EQ(image.substr(0, kHeader.size()), kHeader);
    // Pixels that no store has touched are white, 255.
    std::string expected(65536, '\xFF');
    expected[1 * 256 + 2] = 77; // the store wrote 77 to address 0x0102: row 1, column 2
    // The comparison is wrapped in EXPECT_TRUE so that a failure does not print two 64 KiB
    // strings.
    EXPECT_TRUE(image.substr(kHeader.size()) == expected);

    const std::string encoded = contents(png);
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    png_image decoded{};
    decoded.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&decoded, encoded.data(), encoded.size()), 0);
    // The output format has to be chosen between the begin and finish calls. With one grey byte
    // per pixel and a row stride of 0, meaning rows without gaps, a 256 by 256 image fills exactly
    // the 65536 bytes of pixels.
    decoded.format = PNG_FORMAT_GRAY;
    std::string pixels(65536, '\0');
    ASSERT_NE(png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr), 0);
    EXPECT_TRUE(pixels == expected);
}

TEST_F(KorinCli, AsmWritesTheThreeFilesBesideSourceOrIntoDir) {
    const std::string source = fixture("words.txt");
    const Outcome beside = cli({"asm", source});
    EXPECT_EQ(beside.status, 0);
    // Joining both streams checks in one step that a successful asm prints nothing.
    EXPECT_EQ(beside.out + beside.err, "");
    EXPECT_EQ(files(),
              (std::vector<std::string>{"progH.bin", "progL.bin", "progbin.txt", "words.txt"}));
    // The length is explicit because the first byte is zero, which would otherwise end the
    // literal.
    EXPECT_EQ(contents(dir / "progH.bin"), std::string("\x00\xAC\xE0", 3));
    EXPECT_EQ(contents(dir / "progL.bin"), "\x99\x41\x11");
    EXPECT_EQ(contents(dir / "progbin.txt"),
              "0000000010011001\r\n1010110001000001\r\n1110000000010001\r\n");

    const fs::path out = dir / "out";
    fs::create_directory(out);
    EXPECT_EQ(cli({"asm", "-o", out.string(), source}).status, 0);
    EXPECT_EQ(contents(out / "progbin.txt"), contents(dir / "progbin.txt"));
    // A directory that has a command's name is a directory all the same.
    Launch inDir;
    // The child starts in dir, so both words.txt and test are relative to it, and test has to be
    // taken as the argument of -o.
    inDir.cwd = dir;
    fs::create_directory(dir / "test");
    const Outcome named = cli({"asm", "words.txt", "-o", "test"}, inDir);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(contents(dir / "test" / "progbin.txt"), contents(dir / "progbin.txt"));

    // A failing assembly leaves the files of the earlier one whole.
    const std::string broken = fixture("syntax.txt");
    // This run targets the folder that already holds the words.txt output, so any write before the
    // error was found would show in progH.bin.
    EXPECT_EQ(cli({"asm", "-o", out.string(), broken}).status, 1);
    EXPECT_EQ(contents(out / "progH.bin"), std::string("\x00\xAC\xE0", 3));

    // A bare file name: the files go into the working directory.
    Launch inOut;
    inOut.cwd = out;
    fs::copy_file(dir / "syntax.txt", out / "syntax.txt");
    fs::copy_file(source, out / "words.txt");
    // Removing progbin.txt makes the last check meaningful: the file can only be back if the
    // assembly with the bare name wrote it here.
    fs::remove(out / "progbin.txt");
    // The diagnostic repeats the path as it was typed, so no directory is put in front of it.
    EXPECT_EQ(cli({"asm", "syntax.txt"}, inOut).err, "syntax.txt:2: Bad immediate - '#16'\n");
    const Outcome bare = cli({"asm", "words.txt"}, inOut);
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.err, "");
    EXPECT_EQ(contents(out / "progbin.txt"), contents(dir / "progbin.txt"));
}

TEST_F(KorinCli, AssembliesIntoOneDirectoryAtOnceNeverMixTheirFiles) {
    const std::array<std::string, 2> sources{fixture("words.txt"), fixture("loop.txt")};
    // The set each program gives on its own.
    std::array<std::string, 2> alone;
    for (std::size_t n = 0; n < sources.size(); ++n) {
        ASSERT_EQ(cli({"asm", sources[n]}).status, 0);
        alone[n] = contents(dir / "progH.bin") + "|" + contents(dir / "progL.bin") + "|" +
                   contents(dir / "progbin.txt");
    }
    const fs::path out = dir / "out";
    fs::create_directory(out);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        std::array<Launch, 4> launches;
        std::array<pid_t, 4> runs{};
        for (std::size_t n = 0; n < runs.size(); ++n) {
            launches[n].tag = std::to_string(n);
            runs[n] = start({"asm", sources[n % 2], "-o", out.string()}, launches[n]);
        }
        for (std::size_t n = 0; n < runs.size(); ++n) {
            const Outcome result = finish(runs[n], launches[n]);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
        }
        const std::string set = contents(out / "progH.bin") + "|" + contents(out / "progL.bin") +
                                "|" + contents(out / "progbin.txt");
        EXPECT_TRUE(set == alone[0] || set == alone[1]) << set;
        // The three files and the folder's lock file.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
    }
}

TEST_F(KorinCli, ASignalDuringATraceLeavesNoPartialTraceBehind) {
    const std::string source = fixture("loop.txt");
    // The trace has an earlier version, so the test can tell an untouched file from one that was
    // truncated or replaced.
    file("old.jsonl", "the trace of an earlier run\n");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The program loops for ever and the budget is huge, so the run is still busy when the
        // signal comes.
        const pid_t run = start(
            {"run", source, "--steps", "100000000000", "--trace", (dir / "old.jsonl").string()});
        // Until the first chunk of the trace is on its way into the hidden temporary file.
        const auto hasTemporary = [&] {
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                const std::string name = entry.path().filename().string();
                // The temporary file's name is built from the target's name. Waiting until it has
                // some bytes means that the signal arrives with a partial trace on disk, not just
                // before the file is made.
                if (name.starts_with(".old.jsonl.korin-") && fs::file_size(entry.path()) > 0) {
                    return true;
                }
            }
            return false;
        };
        while (!hasTemporary()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(::kill(run, signal), 0);
        const Outcome killed = finish(run);
        // finish reports a signal only if the process was really ended by it. A tool that cleaned
        // up and then called exit would have signal 0 here.
        EXPECT_EQ(killed.signal, signal); // the conventional end: the shell sees 128 + signal
        // The temporary file must be gone as well. The captured stdout and stderr files are not
        // listed because finish has already removed them.
        EXPECT_EQ(files(), (std::vector<std::string>{"loop.txt", "old.jsonl"}));
        EXPECT_EQ(contents(dir / "old.jsonl"), "the trace of an earlier run\n");
    }
}

TEST_F(KorinCli, AFolderLockedByAnotherProcessIsGivenUpOnWithExit75) {
    const std::string source = fixture("loop.txt");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(cli({"asm", source, "-o", out.string()}).status, 0);
    const int held = ::open((out / ".korin-lock").c_str(), O_RDWR);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // A writer and a reader, side by side: each waits a few seconds, then names the folder.
    Launch reader;
    reader.tag = "reader";
    const pid_t writing = start({"asm", source, "-o", out.string()});
    const pid_t reading = start({"disasm", (out / "progH.bin").string()}, reader);
    const Outcome wrote = finish(writing);
    const Outcome read = finish(reading, reader);
    ::close(held);
    const std::string lockMessage =
        "cannot lock " + out.string() + ": another process has held it for 3 seconds; try again\n";
    EXPECT_EQ(wrote.status, 75);
    EXPECT_EQ(wrote.err, source + ": " + lockMessage);
    EXPECT_EQ(read.status, 75);
    EXPECT_EQ(read.err, "korin-cli: " + lockMessage);
    EXPECT_EQ(read.out, "");
    // Once the folder is free, both go on.
    EXPECT_EQ(cli({"asm", source, "-o", out.string()}).status, 0);
    EXPECT_EQ(cli({"disasm", (out / "progH.bin").string()}).status, 0);
}

TEST_F(KorinCli, AnInterruptedSetIsRefusedByReadersAndMendedByTheNextAssembly) {
    const std::string source = fixture("loop.txt");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(cli({"asm", source, "-o", out.string()}).status, 0);
    // What a writer killed after its first rename leaves: a new progH.bin, the other two old,
    // and the marker that tells the new file by its device, inode, size and time of change.
    file("out/progH.bin.new", std::string("\xA0\xC0", 2));
    // Renaming a newly written file over the old one gives progH.bin another inode, as a real
    // replacement does. Writing into the old file would keep the inode.
    fs::rename(out / "progH.bin.new", out / "progH.bin");
    struct stat status {};
    // The values are read after the rename, from the file as it now stands, because the marker has
    // to match it exactly.
    ASSERT_EQ(::stat((out / "progH.bin").c_str(), &status), 0);
    // After the heading, the marker has one line per file: device, inode, size, seconds and
    // nanoseconds of the modification time, and name. The line for progH.bin matches the file on
    // disk, so it counts as new. The values 1 1 1 1 1 do not match the other two, so these count
    // as unchanged.
    file("out/.korin-set-being-replaced",
         "korin file set being replaced\n" + std::to_string(status.st_dev) + " " +
             std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " " +
             std::to_string(status.st_mtim.tv_sec) + " " + std::to_string(status.st_mtim.tv_nsec) +
             " progH.bin\n1 1 1 1 1 progL.bin\n1 1 1 1 1 progbin.txt\n");
    const std::string interrupted = "the last write of " + out.string() +
                                    " was interrupted; new: progH.bin; unchanged: progL.bin, "
                                    "progbin.txt";
    // progbin.txt itself is unchanged, but it is refused all the same: the state of the set
    // decides, not that of the one file asked for.
    const Outcome read = cli({"disasm", (out / "progbin.txt").string()});
    EXPECT_EQ(read.status, 65);
    EXPECT_EQ(read.err, (out / "progbin.txt").string() + ": " + interrupted + "\n");
    // Running an assembled program reads the same set, so it is refused with the same status.
    const Outcome ran = cli({"run", (out / "progH.bin").string(), "--assembled"});
    EXPECT_EQ(ran.status, 65);

    // The next assembly succeeds and still mentions the interruption on standard error. The final
    // asm prints nothing, which shows that the marker went away with the mending.
    const Outcome mended = cli({"asm", source, "-o", out.string()});
    EXPECT_EQ(mended.status, 0);
    EXPECT_EQ(mended.err,
              source + ": " + interrupted + "; this assembly replaced all three files\n");
    EXPECT_EQ(cli({"disasm", (out / "progbin.txt").string()}).status, 0);
    EXPECT_EQ(cli({"asm", source, "-o", out.string()}).err, "");
}

TEST_F(KorinCli, WriteFailuresExitWith73) {
    const std::string source = fixture("loop.txt");
    // Permission bits do not stop root, but no file can be made below a regular file.
    const fs::path blocked = fs::path(source) / "sub";

    const Outcome asmResult = cli({"asm", source, "-o", blocked.string()});
    EXPECT_EQ(asmResult.status, 73);
    // rfind with position 0 tests for a prefix. The path is checked up to the slash only, so the
    // test does not depend on which file failed first.
    EXPECT_EQ(asmResult.err.rfind(source + ": cannot write " + blocked.string() + "/", 0), 0U)
        << asmResult.err;
    // One newline means one diagnostic, not one for each of the three files.
    EXPECT_EQ(std::count(asmResult.err.begin(), asmResult.err.end(), '\n'), 1);

    const fs::path lcd = blocked / "screen.pgm";
    const Outcome lcdResult = cli({"run", source, "--lcd", lcd.string()});
    EXPECT_EQ(lcdResult.status, 73);
    EXPECT_EQ(lcdResult.err, source + ": cannot write " + lcd.string() + ": Not a directory\n");

    Launch toFull;
    // On Linux, /dev/full can be opened but fails writes as if the disk were full. The program
    // itself runs well, so the status comes from the output alone.
    toFull.stdoutFile = "/dev/full";
    const Outcome full = cli({"run", source}, toFull);
    EXPECT_EQ(full.status, 73);
    EXPECT_EQ(full.err, "korin-cli: cannot write standard output\n");

    // A reader that has gone is a failed write too, not death by SIGPIPE.
    Launch closed;
    // start gives the child the default SIGPIPE action, which would kill it at the first write.
    // The tool has to deal with the signal itself; otherwise finish would report status -1 instead
    // of 73.
    closed.closedPipe = true;
    const Outcome gone = cli({"run", source}, closed);
    EXPECT_EQ(gone.status, 73);
    EXPECT_EQ(gone.err, "korin-cli: cannot write standard output\n");
}

TEST_F(KorinCli, AnLcdImageReplacesOnlyARegularFileAndNeverFollowsALink) {
    const std::string source = fixture("paint.txt");
    std::ofstream(dir / "victim.txt") << "precious";
    fs::create_symlink("victim.txt", dir / "link.pgm");
    // Opening a FIFO for writing can block until a reader appears, so a tool that did not look at
    // the file type first could hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo.pgm").c_str(), 0644), 0);
    std::ofstream(dir / "locked.pgm") << "kept";
    // Renaming over a file needs permission on the directory only, not on the file. The refusal
    // expected for a read-only target is therefore a check of its own.
    fs::permissions(dir / "locked.pgm", fs::perms(0444));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"link.pgm", "Is a symbolic link"},
        {"fifo.pgm", "Not a regular file"},
        {"locked.pgm", "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lcd = (dir / c.name).string();
        const Outcome result = cli({"run", source, "--steps", "5", "--lcd", lcd});
        EXPECT_EQ(result.status, 73);
        EXPECT_EQ(result.err, source + ": cannot write " + lcd + ": " + c.reason + "\n");
    }
    EXPECT_EQ(contents(dir / "victim.txt"), "precious");
    // Replacing by rename would leave victim.txt intact but turn the link or the FIFO into a
    // regular file, so the types are checked as well as the contents.
    EXPECT_TRUE(fs::is_symlink(dir / "link.pgm"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.pgm"));
    EXPECT_EQ(contents(dir / "locked.pgm"), "kept");

    // An earlier image is replaced whole.
    std::ofstream(dir / "screen.pgm") << "earlier image";
    EXPECT_EQ(cli({"run", source, "--lcd", (dir / "screen.pgm").string()}).status, 0);
    // The PGM header is 3 + 8 + 4 = 15 bytes long, so the earlier text must be gone from the very
    // start of the file.
    EXPECT_EQ(contents(dir / "screen.pgm").substr(0, 15), "P5\n256 256\n255\n");
}

TEST_F(KorinCli, SourcesThatAreNoRegularFileOrTooLargeAreRefused) {
    const fs::path fifo = dir / "fifo.txt";
    // Nobody ever opens the other end, so a plain blocking open for reading would wait for ever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path zero = dir / "zero.txt";
    // The link leads to a device that never ends. What counts is the type of the link's target,
    // and it has to be checked before reading.
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = dir / "huge.txt";
    { std::ofstream(huge, std::ios::binary) << " nop\r\n"; }
    // One byte over the limit: 64 * 1048576 + 1 = 67108865.
    fs::resize_file(huge, (std::uintmax_t{64} << 20) + 1); // sparse: no disk space taken
    // The status tells the two kinds apart: 66 for a source that cannot be read, 65 for one that
    // is readable but cannot be used.
    const struct {
        fs::path source;
        int status;
        std::string reason;
    } cases[] = {
        {fifo, 66, "Not a regular file"},
        {zero, 66, "Not a regular file"},
        {huge, 65, "File too large (the limit is 64 MiB)"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"asm", "run"}) {
            SCOPED_TRACE(c.source.string() + " " + command);
            const Outcome result = cli({command, c.source.string(), "--encoding", "utf-8"});
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.err,
                      "korin-cli: cannot read " + c.source.string() + ": " + c.reason + "\n");
        }
    }
}

TEST_F(KorinCli, FileNamesInDiagnosticsShowControlCharactersEscaped) {
    // Printed raw, the newline would split the diagnostic in two and the escape sequence would
    // change the terminal's colour. The hex escape stops at the bracket, which is not a hex digit.
    const fs::path odd = dir / "a\nb\x1b[31m.txt";
    fs::copy_file(fs::path(KORIN_CLI_FIXTURES) / "syntax.txt", odd);
    // The expected text has real backslashes: a newline appears as \n, and a control character
    // without a short form as \x and two hex digits.
    const std::string shown = (dir / "a\\nb\\x1b[31m.txt").string();
    EXPECT_EQ(cli({"asm", odd.string()}).err, shown + ":2: Bad immediate - '#16'\n");
    EXPECT_EQ(cli({"run", (dir / "no\tsuch").string()}).err, "korin-cli: cannot read " +
                                                                 (dir / "no\\tsuch").string() +
                                                                 ": No such file or directory\n");
    const std::string source = fixture("loop.txt");
    // The folder does not exist, so the failure names progH.bin. Only the part of the path with
    // the carriage return is escaped.
    const Outcome unwritable = cli({"asm", source, "-o", (dir / "x\ry").string()});
    EXPECT_EQ(unwritable.err, source + ": cannot write " + (dir / "x\\ry" / "progH.bin").string() +
                                  ": No such file or directory\n");
}

TEST_F(KorinCli, UnreadableSourceAndBadUsageNameTheCulprit) {
    const std::string source = fixture("loop.txt");
    const std::string missing = (dir / "missing.txt").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Unreadable sources give 66 and bad usage gives 64. Usage errors start with the tool's name
    // even where a source was given, and quote the offending option or value. The last row passes
    // no arguments at all.
    const std::vector<Case> cases{
        {{"run", missing},
         66,
         "korin-cli: cannot read " + missing + ": No such file or directory\n"},
        {{"asm", dir.string()},
         66,
         "korin-cli: cannot read " + dir.string() + ": Is a directory\n"},
        {{"run", source, "--steps", "many"}, 64, "korin-cli: bad number for --steps: 'many'\n"},
        {{"run", source, "--fast"}, 64, "korin-cli: unknown option '--fast'\n"},
        {{"run", source, "--base"}, 64, "korin-cli: option '--base' needs an argument\n"},
        {{}, 64, "korin-cli: missing command (try 'korin-cli --help')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome result = cli(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(KorinCli, HelpAndVersion) {
    const Outcome help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: korin-cli asm SOURCE", 0), 0U);
    EXPECT_EQ(help.err, "");
    // Every status the tool can exit with, and no other.
    const std::string_view exitTable =
        "\nExit status:\n"
        "  0   success; run: also a program that halted; test: every case passed\n"
        "  1   the assembly failed; test: a case failed\n"
        "  2   the run stopped at an illegal instruction\n"
        "  64  usage error: unknown option, missing argument or bad value\n"
        "  65  a file cannot be used: SOURCE larger than 64 MiB, a bad image, assembled\n"
        "      program or test file\n"
        "  66  a file cannot be read (missing, not a regular file, no permission)\n"
        "  73  an output file or standard output cannot be written\n"
        "  75  another process kept the output folder locked, or test: the machine was\n"
        "      too busy to grade a case: try again\n"
        "test exits with the first of 73, 66, 65, 75 and 1 that applies, whatever the\n"
        "order of the sources.\n";
    EXPECT_TRUE(help.out.ends_with(exitTable)) << help.out;
    const Outcome version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "korin-cli " KORIN_VERSION "\n");
}

} // namespace
} // namespace korin
