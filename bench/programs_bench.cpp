// Six programs unlike the other benchmarks' loops, each on every engine and as its scalar C++
// twin, which leaves the same registers and LCD after the same words: painting the LCD, a
// multiply by shifts and adds, a copy of pixels, a bubble sort, a loop of data-dependent
// branches and one that changes program page every few words. Each twin is first checked
// against the interpreter, then all run in turns in the one process, and the table gives
// words per second and each engine's ratio to the twin (and the block tier's to the
// interpreter).
#include "assembler/assembled_program.h"
#include "emulator/emulator.h"
#include "scalar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace korin {
namespace {

/// What a twin works on: r0-r6, data memory and the pixels, as the machine after a reset.
struct Twin {
    std::array<std::uint32_t, 7> r{};
    std::vector<Word> data = std::vector<Word>(kDataWords);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kDataWords, 255);
    bool started = false; ///< the words before the loop have run
};

/// A twin's memory as its loop holds it: in locals, which a store to a pixel cannot change.
struct Cells {
    Word* data;
    std::uint8_t* pixels;

    explicit Cells(Twin& t) : data(t.data.data()), pixels(t.pixels.data()) {}
    void store(std::uint32_t value, std::uint32_t address) const {
        data[address] = static_cast<Word>(value);
        pixels[address] = static_cast<std::uint8_t>(value);
    }
};

/// The words before a program's loop, the first time its twin runs: they set one register.
std::uint64_t setUp(Twin& t, std::size_t r, std::uint32_t value, std::uint64_t words) {
    if (t.started) {
        return 0;
    }
    t.started = true;
    t.r[r] = value;
    return words;
}

/// A twin runs `rounds` rounds of its program's loop and gives the words they take.
using TwinLoop = std::uint64_t (*)(Twin&, std::uint64_t rounds);

constexpr std::uint32_t k16 = 0xFFFF;

constexpr std::string_view kPaint = "        mov r2 #1          ' the step of the colour\n"
                                    "loop    str r1 r5\n"
                                    "        add r1 r1 r2\n"
                                    "        adds r5 r5 #1\n"
                                    "        bne loop\n"
                                    "        add r2 r2 #1       ' another step each frame\n"
                                    "        b loop\n";

KORIN_SCALAR std::uint64_t paintTwin(Twin& t, std::uint64_t rounds) {
    const Cells m(t);
    std::uint64_t words = setUp(t, 2, 1, 1);
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        m.store(r[1], r[5]);
        r[1] = (r[1] + r[2]) & k16;
        r[5] = (r[5] + 1) & k16;
        words += 4;
        if (r[5] == 0) {
            r[2] = (r[2] + 1) & k16;
            words += 2;
        }
    }
    t.r = r;
    return words;
}

constexpr std::string_view kMultiply = "pixel   swm r1 r5          ' r1: the row, the multiplier\n"
                                       "        swp r2 r5\n"
                                       "        swm r2 r2\n"
                                       "        add r2 r2 r6       ' the column plus the frame\n"
                                       "        mov r3 #0\n"
                                       "bit     lsrs r1 r1\n"
                                       "        addcs r3 r3 r2\n"
                                       "        add r2 r2 r2\n"
                                       "        bne bit\n"
                                       "        str r3 r5\n"
                                       "        adds r5 r5 #1\n"
                                       "        bne pixel\n"
                                       "        add r6 r6 #1\n"
                                       "        b pixel\n";

KORIN_SCALAR std::uint64_t multiplyTwin(Twin& t, std::uint64_t rounds) {
    const Cells m(t);
    std::uint64_t words = 0;
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        r[1] = r[5] >> 8;
        r[2] = ((r[5] & 255) + r[6]) & k16;
        r[3] = 0;
        words += 5;
        do {
            const bool carry = (r[1] & 1) != 0;
            r[1] >>= 1;
            if (carry) {
                r[3] = (r[3] + r[2]) & k16;
            }
            r[2] = (r[2] + r[2]) & k16;
            words += 4;
        } while (r[1] != 0);
        m.store(r[3], r[5]);
        r[5] = (r[5] + 1) & k16;
        words += 3;
        if (r[5] == 0) {
            r[6] = (r[6] + 1) & k16;
            words += 2;
        }
    }
    t.r = r;
    return words;
}

constexpr std::string_view kCopy = "        mov r4 #&80\n"
                                   "        swp r4 r4          ' r4 = &8000, half the LCD on\n"
                                   "loop    ldr r1 r5\n"
                                   "        add r1 r1 #1\n"
                                   "        add r6 r5 r4\n"
                                   "        str r1 r6\n"
                                   "        adds r5 r5 #1\n"
                                   "        bne loop\n"
                                   "        b loop\n";

KORIN_SCALAR std::uint64_t copyTwin(Twin& t, std::uint64_t rounds) {
    const Cells m(t);
    std::uint64_t words = setUp(t, 4, 0x8000, 2);
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        r[1] = m.pixels[r[5]] + 1U;
        r[6] = (r[5] + r[4]) & k16;
        m.store(r[1], r[6]);
        r[5] = (r[5] + 1) & k16;
        words += 6;
        if (r[5] == 0) {
            words += 1;
        }
    }
    t.r = r;
    return words;
}

constexpr std::string_view kSort = "        mov r0 #31         ' the last of 32 pixels\n"
                                   "fill    mov r5 #0\n"
                                   "refill  add r3 r4 r4       ' r4 := 5 r4 + 7\n"
                                   "        add r3 r3 r3\n"
                                   "        add r4 r4 r3\n"
                                   "        add r4 r4 #7\n"
                                   "        str r4 r5\n"
                                   "        cmp r5 r0\n"
                                   "        add r5 r5 #1\n"
                                   "        bne refill\n"
                                   "sort    mov r3 #0          ' no pair swapped yet\n"
                                   "        mov r5 #0\n"
                                   "pair    ldr r1 r5\n"
                                   "        add r6 r5 #1\n"
                                   "        ldr r2 r6\n"
                                   "        cmp r1 r2          ' C when r1 > r2\n"
                                   "        strcs r2 r5\n"
                                   "        strcs r1 r6\n"
                                   "        movcs r3 #1\n"
                                   "        cmp r6 r0\n"
                                   "        add r5 r5 #1\n"
                                   "        bne pair\n"
                                   "        adds r3 r3 #0\n"
                                   "        bne sort\n"
                                   "        b fill\n";

KORIN_SCALAR std::uint64_t sortTwin(Twin& t, std::uint64_t rounds) {
    const Cells m(t);
    std::uint64_t words = setUp(t, 0, 31, 1);
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        words += 1;
        for (r[5] = 0; r[5] < 32; ++r[5]) {
            r[3] = (r[4] * 4) & k16;
            r[4] = (r[4] + r[3] + 7) & k16;
            m.store(r[4], r[5]);
            words += 8;
        }
        do {
            r[3] = 0;
            words += 2;
            for (r[5] = 0; r[5] < 31; ++r[5]) {
                r[1] = m.pixels[r[5]];
                r[6] = r[5] + 1;
                r[2] = m.pixels[r[6]];
                if (r[1] > r[2]) {
                    m.store(r[2], r[5]);
                    m.store(r[1], r[6]);
                    r[3] = 1;
                }
                words += 10;
            }
            words += 2;
        } while (r[3] != 0);
        words += 1;
    }
    t.r = r;
    return words;
}

constexpr std::string_view kBranchy = "        mov r2 #&9E\n"
                                      "        swp r2 r2\n"
                                      "        add r2 r2 #13      ' r2 = &9E0D, carries at random\n"
                                      "loop    adds r1 r1 r2\n"
                                      "        bcs carried\n"
                                      "        eor r3 r3 r1\n"
                                      "        b join\n"
                                      "carried add r3 r3 #1\n"
                                      "join    lsrs r4 r1\n"
                                      "        bcc even\n"
                                      "        add r5 r5 #1\n"
                                      "even    adds r6 r6 #1\n"
                                      "        bne loop\n"
                                      "        add r2 r2 #3\n"
                                      "        b loop\n";

KORIN_SCALAR std::uint64_t branchyTwin(Twin& t, std::uint64_t rounds) {
    std::uint64_t words = setUp(t, 2, 0x9E0D, 3);
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        const std::uint32_t sum = r[1] + r[2];
        r[1] = sum & k16;
        if (sum > k16) {
            r[3] = (r[3] + 1) & k16;
            words += 3;
        } else {
            r[3] ^= r[1];
            words += 4;
        }
        r[4] = r[1] >> 1;
        if ((r[1] & 1) != 0) {
            r[5] = (r[5] + 1) & k16;
            words += 1;
        }
        r[6] = (r[6] + 1) & k16;
        words += 4;
        if (r[6] == 0) {
            r[2] = (r[2] + 3) & k16;
            words += 2;
        }
    }
    t.r = r;
    return words;
}

constexpr std::string_view kPages = "a       add r1 r1 #1       ' page 0\n"
                                    "        b b\n"
                                    "c       add r3 r3 r2\n"
                                    "        b d\n"
                                    "        org #255\n"
                                    "        nop\n"
                                    "b       eor r2 r2 r1       ' page 1\n"
                                    "        b c\n"
                                    "d       swp r4 r3\n"
                                    "        add r5 r5 r4\n"
                                    "        b a\n";

KORIN_SCALAR std::uint64_t pagesTwin(Twin& t, std::uint64_t rounds) {
    std::array<std::uint32_t, 7> r = t.r;
    KORIN_SCALAR_LOOP
    for (std::uint64_t n = 0; n < rounds; ++n) {
        r[1] = (r[1] + 1) & k16;
        r[2] ^= r[1];
        r[3] = (r[3] + r[2]) & k16;
        r[4] = ((r[3] & 255) << 8) | (r[3] >> 8);
        r[5] = (r[5] + r[4]) & k16;
    }
    t.r = r;
    return rounds * 9;
}

struct Bench {
    const char* name;
    std::string_view source;
    TwinLoop twin;
    std::uint64_t rounds; ///< of the twin per timed turn: about ten million words
};

constexpr Bench kPrograms[] = {
    {"paint", kPaint, paintTwin, 2500000},       {"mul", kMultiply, multiplyTwin, 250000},
    {"copy", kCopy, copyTwin, 1700000},          {"sort", kSort, sortTwin, 1250},
    {"branchy", kBranchy, branchyTwin, 1250000}, {"pages", kPages, pagesTwin, 1100000},
};

void load(Emulator& emulator, Engine engine, std::string_view source) {
    emulator.setEngine(engine);
    emulator.resetMachine();
    if (std::holds_alternative<Diagnostic>(
            loadProgram(std::string(source), "bench", emulator.machine()))) {
        std::fprintf(stderr, "the benchmark's program does not assemble\n");
        std::exit(1);
    }
}

/// The twin leaves the interpreter's registers, data memory and LCD after its words.
void checkTwin(const Bench& program) {
    Emulator emulator;
    load(emulator, Engine::interp, program.source);
    Twin twin;
    const std::uint64_t words = program.twin(twin, program.rounds / 10 + 1);
    emulator.run(words);
    const Machine& m = emulator.machine();
    bool same = std::equal(twin.data.begin(), twin.data.end(), m.dataMem.begin()) &&
                std::equal(twin.pixels.begin(), twin.pixels.end(), emulator.lcd().data());
    for (int r = 0; r < kPC; ++r) {
        same = same && m.reg(r) == twin.r[static_cast<std::size_t>(r)];
    }
    if (!same) {
        std::fprintf(stderr, "the C++ twin of %s differs from the program\n", program.name);
        std::exit(1);
    }
}

/// The programs' sources as one JSON object by name, for the benchmarks of the WebAssembly
/// build (bench/wasm_speed.mjs, web/bench.mjs), which run the same programs.
void printSources() {
    std::printf("{");
    const char* comma = "";
    for (const Bench& program : kPrograms) {
        std::printf("%s\"%s\": \"", comma, program.name);
        for (const char c : program.source) {
            if (c == '\n') {
                std::printf("\\n");
            } else if (c == '"' || c == '\\') {
                std::printf("\\%c", c);
            } else {
                std::printf("%c", c);
            }
        }
        std::printf("\"");
        comma = ", ";
    }
    std::printf("}\n");
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// Words and seconds of one column of the table.
struct Tally {
    std::uint64_t words = 0;
    double time = 0;
    double rate() const { return static_cast<double>(words) / time / 1e6; }
};

} // namespace
} // namespace korin

int main(int argc, char** argv) {
    using namespace korin;
    if (argc > 1 && std::string_view(argv[1]) == "--sources") {
        printSources();
        return 0;
    }
    // Turns of every column in rotation; more smooth the noise of a shared machine. Names after
    // the count choose programs, as for looking at the code of one.
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const std::vector<std::string_view> chosen(argv + std::min(argc, 2), argv + argc);
    const std::span<const Engine> engines = availableEngines();
    std::printf("%-8s", "program");
    for (const Engine engine : engines) {
        std::printf(" %9s", std::string(engineName(engine)).c_str());
    }
    std::printf(" %9s", "C twin");
    for (const Engine engine : engines) {
        std::printf(" %9s", (std::string(engineName(engine)) + "/C").c_str());
    }
    std::printf(" %12s\n", "block/interp");
    for (const Bench& program : kPrograms) {
        if (!chosen.empty() &&
            std::find(chosen.begin(), chosen.end(), program.name) == chosen.end()) {
            continue;
        }
        checkTwin(program);
        std::vector<Emulator> emulators(engines.size());
        for (std::size_t e = 0; e < engines.size(); ++e) {
            load(emulators[e], engines[e], program.source);
        }
        Twin twin;
        std::vector<Tally> tallies(engines.size() + 1);
        for (int turn = 0; turn < turns; ++turn) {
            auto start = std::chrono::steady_clock::now();
            const std::uint64_t words = program.twin(twin, program.rounds);
            tallies.back().time += seconds(std::chrono::steady_clock::now() - start);
            tallies.back().words += words;
            for (std::size_t e = 0; e < engines.size(); ++e) {
                start = std::chrono::steady_clock::now();
                tallies[e].words += emulators[e].run(words).steps;
                tallies[e].time += seconds(std::chrono::steady_clock::now() - start);
            }
        }
        std::printf("%-8s", program.name);
        for (const Tally& tally : tallies) {
            std::printf(" %9.0f", tally.rate());
        }
        const double c = tallies.back().rate();
        for (std::size_t e = 0; e < engines.size(); ++e) {
            std::printf(" %9.2f", tallies[e].rate() / c);
        }
        std::printf(" %12.2f\n", tallies[1].rate() / tallies[0].rate());
    }
    std::printf("(M words/s; ratios of one run)\n");
    return 0;
}
