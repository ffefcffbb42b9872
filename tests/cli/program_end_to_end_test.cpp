// korin-cli on the way a program ends and what it is given: halting, the inputs, traces,
// assembled programs and their disassembly.

#include "cli_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <random>
#include <vector>

namespace korin {
namespace {

using Json = nlohmann::json;

/// The JSON object that `run --json` printed.
Json runJson(const Outcome& result) {
    EXPECT_TRUE(result.out.ends_with("}\n")) << result.out;
    return Json::parse(result.out);
}

TEST_F(KorinCli, RunEndsWhereAProgramHalts) {
    struct Case {
        std::string_view fixture;
        std::uint64_t steps; ///< the words run, the halting one included
        std::vector<int> registers;
        int line;
    };
    const std::vector<Case> cases{
        {"halt-end.txt", 2, {0, 5, 0, 0, 0, 0, 0, 1}, 2},    // the end loop `end b end`
        {"halt-branch.txt", 3, {0, 0, 7, 0, 0, 0, 0, 2}, 3}, // a branch to itself taken
        // A store of PC to itself halts once the cell and its pixel already hold PC.
        {"halt-store.txt", 3, {0, 3, 0, 0, 0, 0, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = fixture(c.fixture);
        const Outcome result = cli({"run", source, "--json"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const Json json = runJson(result);
        EXPECT_EQ(json["outcome"], "halted");
        EXPECT_EQ(json["steps"], c.steps);
        EXPECT_EQ(json["registers"], Json(c.registers));
        EXPECT_EQ(json["line"], c.line);
    }
    // The displays show the halted state: PC at the end loop, whose word is the one shown.
    const Outcome shown = cli({"run", (dir / "halt-end.txt").string()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.out.ends_with("PC  1\n Z = True\n C = False\nooo kcc i bbb aaa ddd\n"
                                    "110 000 0 000 000 001\n"))
        << shown.out;

    // A two-word loop changes R1 on every round, so it runs the whole budget.
    const Json loop = runJson(cli({"run", fixture("loop.txt"), "--json", "--steps", "1001"}));
    EXPECT_EQ(loop["outcome"], "budget");
    EXPECT_EQ(loop["steps"], 1001);
}

TEST_F(KorinCli, EveryEngineGivesTheSameRun) {
    for (const std::string_view program :
         {"paint.txt", "loop.txt", "halt-store.txt", "illegal.txt", "forms.txt", "carry.txt"}) {
        SCOPED_TRACE(program);
        const std::string source = fixture(program);
        std::string first;
        std::string firstLcd;
        for (const std::string engine : {"interp", "block", "native"}) {
            SCOPED_TRACE(engine);
            const std::string lcd = (dir / (engine + ".pgm")).string();
            const Outcome result = cli(
                {"run", source, "--engine", engine, "--json", "--steps", "300000", "--lcd", lcd});
            if (engine == "native" && result.err.find("bad value") != std::string::npos) {
                continue; // a build without the native engine
            }
            const std::string shown = std::to_string(result.status) + result.out + result.err;
            if (first.empty()) {
                first = shown;
                firstLcd = contents(lcd);
            } else {
                EXPECT_EQ(shown, first);
                EXPECT_EQ(contents(lcd), firstLcd);
            }
        }
    }
    const Outcome unknown = cli({"run", (dir / "loop.txt").string(), "--engine", "turbo"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_TRUE(
        unknown.err.starts_with("korin-cli: bad value for --engine: 'turbo' (interp, block"))
        << unknown.err;
}

/// Writes a 256 x 256 image with every pixel `grey` except (row, column) = `spot`: an 8-bit
/// grey binary PGM, or an RGB PNG whose channels all hold the grey level.
void writeImage(const fs::path& file, int width, std::uint8_t spot, bool png) {
    const auto size = static_cast<std::size_t>(width) * 256;
    if (!png) {
        std::string pixels(size, '\xFF');
        pixels[256] = static_cast<char>(spot);
        std::ofstream(file, std::ios::binary) << "P5\n" << width << " 256\n255\n" << pixels;
        return;
    }
    std::vector<std::uint8_t> rgb(size * 3, 255);
    std::fill_n(rgb.begin() + 256 * 3, 3, spot);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = 256;
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr), 0);
}

TEST_F(KorinCli, InputsGoInPlaceBeforeTheFirstWord) {
    // The program loads the pixel of address R1 into R3 and adds R2 to it into R4.
    const std::string source = fixture("inputs.txt");
    writeImage(dir / "row.pgm", 256, 200, false);
    writeImage(dir / "row.png", 256, 90, true);
    struct Case {
        std::vector<std::string> args;
        int r3;
        bool c;
    };
    const std::vector<Case> cases{
        {{"--set", "r1=0x0100", "--set", "r2=1000", "--pixel", "0x0100=17"}, 17, false},
        {{"--set", "r1=256", "--set=r2=1000", "--lcd-in", (dir / "row.pgm").string()}, 200, false},
        {{"--set", "r1=256", "--set", "r2=1000", "--lcd-in", (dir / "row.png").string(), "--set",
          "c=true"},
         90,
         true},
        // The pixels go on the image; a later --set of the same name wins.
        {{"--set", "r1=7", "--set", "r1=256", "--set", "r2=1000", "--lcd-in",
          (dir / "row.pgm").string(), "--pixel", "256=3", "--set", "z=0", "--set", "c=1"},
         3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"run", source, "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome result = cli(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        const Json json = runJson(result);
        EXPECT_EQ(json["registers"], Json({0, 256, 1000, c.r3, 1000 + c.r3, 0, 0, 2}));
        EXPECT_EQ(json["c"], c.c);
    }
    // PC may start elsewhere: at the end loop the program halts at once.
    const Json moved = runJson(cli({"run", source, "--json", "--set", "pc=2"}));
    EXPECT_EQ(moved["steps"], 1);
    EXPECT_EQ(moved["registers"], Json({0, 0, 0, 0, 0, 0, 0, 2}));
}

TEST_F(KorinCli, BadInputsAreRefusedBeforeAnythingRuns) {
    const std::string source = fixture("inputs.txt");
    writeImage(dir / "narrow.pgm", 255, 0, false);
    writeImage(dir / "narrow.png", 255, 0, true);
    file("text.png", "no image at all");
    const std::string missing = (dir / "missing.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string named; ///< what the one line must name
    };
    const std::vector<Case> cases{
        {{"--set", "r7=1"}, 64, "r7"},
        {{"--set", "r1"}, 64, "r1"},
        {{"--set", "r1=65536"}, 64, "65536"},
        {{"--set", "r1=0x1g"}, 64, "0x1g"},
        {{"--set", "z=2"}, 64, "z=2"},
        {{"--set", "c=yes"}, 64, "yes"},
        {{"--pixel", "65536=1"}, 64, "65536"},
        {{"--pixel", "1=256"}, 64, "256"},
        {{"--pixel", "1"}, 64, "--pixel"},
        {{"--set", "r\x1b[2J=1"}, 64, "[2J"},
        {{"--lcd-in", (dir / "narrow.pgm").string()}, 65, "narrow.pgm"},
        {{"--lcd-in", (dir / "narrow.png").string()}, 65, "narrow.png"},
        {{"--lcd-in", (dir / "text.png").string()}, 65, "text.png"},
        {{"--lcd-in", missing}, 66, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"run", source, "--trace", (dir / "trace.jsonl").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome result = cli(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("korin-cli: ", 0), 0U) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));
    }
}

/// The lines of a JSON Lines file.
std::vector<Json> jsonLines(const fs::path& file) {
    std::vector<Json> lines;
    std::istringstream text(contents(file));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(Json::parse(line));
    }
    return lines;
}

TEST_F(KorinCli, TraceAgreesWithRunsOfEveryLength) {
    // Three rounds of count, store, compare and branch, a skipped word, then an illegal word.
    const std::string source = fixture("trace.txt");
    const fs::path trace = dir / "trace.jsonl";
    const Outcome traced = cli({"run", source, "--json", "--trace", trace.string()});
    EXPECT_EQ(traced.status, 2);
    EXPECT_EQ(traced.err, source + ":6: Illegal Instruction!\n");
    // The displays are those of the run without a trace.
    EXPECT_EQ(traced.out, cli({"run", source, "--json"}).out);
    const std::vector<Json> lines = jsonLines(trace);
    ASSERT_EQ(lines.size(), 14U);

    Json before = {{"registers", {0, 0, 0, 0, 0, 0, 0, 0}}, {"page", 0}};
    for (std::size_t n = 0; n < lines.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const Json& line = lines[n];
        // A run of n + 1 steps ends where line n + 1 leaves the machine; an illegal word
        // leaves it as it was.
        const Json after =
            runJson(cli({"run", source, "--json", "--steps", std::to_string(n + 1)}));
        EXPECT_EQ(line["step"], n + 1);
        EXPECT_EQ(line["page"], before["page"]);
        EXPECT_EQ(line["pc"], before["registers"][7]);
        EXPECT_EQ(line["r"], after["registers"]);
        EXPECT_EQ(line["z"], after["z"]);
        EXPECT_EQ(line["c"], after["c"]);
        EXPECT_EQ(line["line"], before["registers"][7].get<int>() + 1);
        const std::string outcome = line["outcome"];
        EXPECT_EQ(outcome, n == 13 ? "illegal" : n == 12 || n == 11 ? "skipped" : "executed");
        // Every second word of a round stores the count at its own address.
        const bool stores = n < 12 && n % 4 == 1;
        EXPECT_EQ(line.contains("store"), stores) << line.dump();
        if (stores) {
            EXPECT_EQ(line["store"], Json({{"address", n / 4 + 1}, {"value", n / 4 + 1}}));
        }
        before = after;
    }
    // The word is the one the listing holds at that address.
    ASSERT_EQ(cli({"asm", source}).status, 0);
    std::istringstream listing(contents(dir / "progbin.txt"));
    std::vector<int> words;
    for (std::string word; std::getline(listing, word);) {
        words.push_back(std::stoi(word, nullptr, 2));
    }
    for (const Json& line : lines) {
        EXPECT_EQ(line["word"], words.at(line["pc"].get<std::size_t>()));
    }

    // A halting program's trace ends with the halting word; a budget with the last word run.
    ASSERT_EQ(cli({"run", fixture("halt-end.txt"), "--trace", trace.string()}).status, 0);
    EXPECT_EQ(jsonLines(trace).size(), 2U);
    ASSERT_EQ(cli({"run", fixture("loop.txt"), "--trace", trace.string(), "--steps", "5"}).status,
              0);
    EXPECT_EQ(jsonLines(trace).back()["step"], 5);
    EXPECT_EQ(jsonLines(trace).back()["line"], 1);
}

TEST_F(KorinCli, TraceDashIsStandardOutputBeforeTheDisplays) {
    const std::string source = fixture("trace.txt");
    const fs::path trace = dir / "trace.jsonl";
    ASSERT_EQ(cli({"run", source, "--json", "--trace", trace.string()}).status, 2);
    const Outcome piped = cli({"run", source, "--json", "--trace", "-"});
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.err, source + ":6: Illegal Instruction!\n");
    EXPECT_EQ(piped.out, contents(trace) + cli({"run", source, "--json"}).out);
    EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST_F(KorinCli, TraceFileIsWrittenAsSafelyAsTheOthers) {
    const std::string source = fixture("loop.txt");
    file("victim.txt", "precious");
    fs::create_symlink("victim.txt", dir / "link.jsonl");
    const std::string link = (dir / "link.jsonl").string();
    const Outcome linked = cli({"run", source, "--trace", link});
    EXPECT_EQ(linked.status, 73);
    EXPECT_EQ(linked.err, source + ": cannot write " + link + ": Is a symbolic link\n");
    EXPECT_EQ(linked.out, "");
    EXPECT_EQ(contents(dir / "victim.txt"), "precious");

    // A device is no file to replace.
    const Outcome full = cli({"run", source, "--trace", "/dev/full"});
    EXPECT_EQ(full.status, 73);
    EXPECT_EQ(full.err, source + ": cannot write /dev/full: Not a regular file\n");
}

TEST_F(KorinCli, AssembledProgramsRunAsTheirSourceDoes) {
    const std::string source = fixture("trace.txt");
    ASSERT_EQ(cli({"asm", source}).status, 0);
    const Json fromSource = runJson(cli({"run", source, "--json", "--steps", "9"}));
    for (const char* name : {"progbin.txt", "progH.bin", "progL.bin"}) {
        SCOPED_TRACE(name);
        const Outcome result =
            cli({"run", (dir / name).string(), "--assembled", "--json", "--steps", "9"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        Json json = runJson(result);
        EXPECT_EQ(json["line"], nullptr); // no source lines are known
        json["line"] = fromSource["line"];
        EXPECT_EQ(json, fromSource);
    }
    // A listing with LF line ends and no last line end reads the same.
    std::string listing = contents(dir / "progbin.txt");
    listing.erase(std::remove(listing.begin(), listing.end(), '\r'), listing.end());
    listing.pop_back();
    const std::string lf = file("lf.txt", listing);
    Json json = runJson(cli({"run", lf, "--assembled", "--json", "--steps", "9"}));
    json["line"] = fromSource["line"];
    EXPECT_EQ(json, fromSource);
    // The illegal word has no line to name.
    EXPECT_EQ(cli({"run", lf, "--assembled"}).err, lf + ": Illegal Instruction!\n");
}

TEST_F(KorinCli, AssembledProgramsAreKnownByNameInAnyCase) {
    const std::string source = fixture("trace.txt");
    ASSERT_EQ(cli({"asm", source}).status, 0);
    const std::string expected =
        runJson(cli({"run", source, "--json", "--steps", "9"}))["registers"].dump();
    fs::copy_file(dir / "progH.bin", dir / "PROGH.BIN");
    fs::copy_file(dir / "progL.bin", dir / "PROGL.BIN");
    fs::copy_file(dir / "progH.bin", dir / "ProgH.Bin");
    fs::copy_file(dir / "progL.bin", dir / "ProgL.Bin");
    // A listing may end with blank lines, as an editor leaves them.
    const std::string listing = file("blank-end.txt", contents(dir / "progbin.txt") + "\r\n \n\n");
    for (const std::string name : {"PROGH.BIN", "PROGL.BIN", "ProgL.Bin", "blank-end.txt"}) {
        SCOPED_TRACE(name);
        const Outcome result =
            cli({"run", (dir / name).string(), "--assembled", "--json", "--steps", "9"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(runJson(result)["registers"].dump(), expected);
        EXPECT_EQ(cli({"disasm", (dir / name).string()}).out,
                  cli({"disasm", (dir / "progbin.txt").string()}).out);
    }
}

TEST_F(KorinCli, UnusableAssembledProgramsNameFileAndLine) {
    std::string tooLong;
    for (int n = 0; n < 3585; ++n) {
        tooLong += "0000000000000000\r\n";
    }
    const std::string listing = file("progbin.txt", "0000000000000000\r\n101\r\n");
    const std::string digits = file("digits.txt", "0000000000000000\n000000000000000x\n");
    const std::string huge = file("huge.txt", tooLong);
    const std::string high = file("pairH.bin", std::string("\x01\x02", 2));
    file("pairL.bin", std::string("\x03", 1));
    const std::string lonely = file("lonelyL.bin", "x");
    struct Case {
        std::string file;
        int status;
        std::string err;
    };
    const std::vector<Case> cases{
        {listing, 65, listing + ":2: not a word of 16 binary digits\n"},
        {digits, 65, digits + ":2: not a word of 16 binary digits\n"},
        {huge, 65, huge + ":3585: more than 3584 words\n"},
        {high, 65, high + ": 2 bytes, but " + (dir / "pairL.bin").string() + " has 1\n"},
        {lonely, 66,
         "korin-cli: cannot read " + (dir / "lonelyH.bin").string() +
             ": No such file or directory\n"},
        // A .bin file is a byte file, whatever the case of its name; it needs its partner.
        {file("PROG.BIN", "\x01\x02"), 65,
         (dir / "PROG.BIN").string() +
             ": a byte file's name ends in H or L before .bin (progH.bin, progL.bin)\n"},
        {file("blank-inside.txt", "0000000000000000\r\n\r\n0000000000000000\r\n"), 65,
         (dir / "blank-inside.txt").string() + ":2: not a word of 16 binary digits\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* command : {"run", "disasm"}) {
            const Outcome result = cli({command, c.file, "--assembled"});
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(result.out, "");
        }
    }
}

TEST_F(KorinCli, DisassemblyAssemblesBackToTheSameWords) {
    // One of each instruction form with labels, and a spread of arbitrary words.
    std::string words;
    std::mt19937 random(7);
    for (int n = 0; n < 3000; ++n) {
        words += " equ #&" + std::to_string(random() % 10) + "abc"[n % 3] +
                 std::to_string(random() % 10) + "def"[n % 3] + "\n";
    }
    for (const std::string& source : {fixture("forms.txt"), file("words.txt", words)}) {
        SCOPED_TRACE(source);
        const fs::path original = dir / "original";
        const fs::path again = dir / "again";
        fs::create_directories(original);
        fs::create_directories(again);
        ASSERT_EQ(cli({"asm", source, "-o", original.string()}).status, 0);
        for (const char* name : {"progbin.txt", "progL.bin"}) {
            const Outcome disassembled = cli({"disasm", (original / name).string()});
            EXPECT_EQ(disassembled.status, 0);
            EXPECT_EQ(disassembled.err, "");
            const std::string text = file("disassembled.txt", disassembled.out);
            const Outcome assembled = cli({"asm", text, "-o", again.string()});
            ASSERT_EQ(assembled.status, 0) << assembled.err;
            EXPECT_EQ(contents(again / "progbin.txt"), contents(original / "progbin.txt"));
            EXPECT_EQ(contents(again / "progH.bin"), contents(original / "progH.bin"));
            fs::remove(text);
        }
    }
    // Each line ends with its address and word in hexadecimal, at one column.
    ASSERT_EQ(cli({"asm", (dir / "forms.txt").string()}).status, 0);
    const Outcome forms = cli({"disasm", (dir / "progbin.txt").string()});
    std::istringstream lines(forms.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_TRUE(first.ends_with("'000/AC41")) << first;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find('\''), first.find('\'')) << line;
    }
}

} // namespace
} // namespace korin
