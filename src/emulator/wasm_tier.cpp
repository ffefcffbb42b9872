#include "emulator/wasm_tier.h"

#include "emulator/operations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <emscripten.h>
#include <optional>
#include <string_view>
#include <vector>

// The generated module's function goes into the indirect function table, so that the tier
// calls it as a function pointer; a module that cannot be compiled or instantiated here (a
// policy that forbids it, a main thread that refuses to compile larger modules synchronously)
// gives -1, and its blocks stay with the block tier.
// clang-format off
EM_JS(int, korin_wasm_instantiate, (const std::uint8_t* bytes, int length), {
    try {
        const module = new WebAssembly.Module(HEAPU8.subarray(bytes, bytes + length));
        const instance = new WebAssembly.Instance(module, {env : {memory : wasmMemory}});
        const free = Module.korinFreeSlots || (Module.korinFreeSlots = []);
        const slot = free.length > 0 ? free.pop() : wasmTable.grow(1);
        wasmTable.set(slot, instance.exports.run);
        return slot;
    } catch (error) {
        return -1;
    }
});

EM_JS(void, korin_wasm_release, (int slot), {
    wasmTable.set(slot, null);
    (Module.korinFreeSlots || (Module.korinFreeSlots = [])).push(slot);
});
// clang-format on

namespace korin::detail {
namespace {

/// Why the code handed the run back, as the generated function returns it.
enum class Exit : std::uint32_t {
    missing, ///< the block of exitIndex has no code in this region's module
    short_,  ///< the block (or stretch) at exitIndex is longer than the budget left
    illegal, ///< the word at exitPc, in the page of exitIndex, is illegal and did not run
    /// The word at exitPc, in the page of exitIndex, may halt the run: it did not run, and the
    /// interpreter runs it.
    haltCheck,
    /// The word at exitPc, in the page of exitIndex, has a breakpoint: the run ends before it.
    breakpoint,
};

/// What the code works on, at the address of its first argument. Outside the code the
/// registers (of which the low 16 bits count), flags, budget and count of stores are here;
/// inside, in locals.
struct WasmState {
    std::array<std::uint32_t, 8> regs{};
    std::uint32_t flagResult = 0;
    /// The page as the last write of a computed value to PC left it: the page that blocks of
    /// fill words run in, since one set of them serves all pages past the last.
    std::uint32_t page = 0;
    std::uint64_t remaining = 0;
    std::uint64_t stores = 0;
    std::uint64_t stepOrigin = 0;
    std::uint32_t exitIndex = 0;
    std::uint32_t exitPc = 0;
};

/// What a region's code is made for, beyond its blocks: the options of the runs it serves,
/// which it then checks for nothing, and the places it stores to, which it addresses directly.
struct Mode {
    bool stopAtHalt = false;
    bool ignoreBreakpoints = false;
    Word* dataMem = nullptr;
    std::uint8_t* pixels = nullptr;
    std::uint64_t* storeLog = nullptr; ///< stores are logged here when set

    /// The mode's set of regions, one for each combination of the options.
    std::size_t number() const {
        return (stopAtHalt ? 1U : 0U) | (ignoreBreakpoints ? 2U : 0U) | (storeLog ? 4U : 0U);
    }
    friend bool operator==(const Mode&, const Mode&) = default;
};
constexpr std::size_t kModes = 8;

/// The address of a host pointer in the module's memory, as the generated code uses it.
template <typename T> std::uint32_t addressOf(T* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

/// The generated function: (state, slot of the block to enter) -> Exit.
using RegionCode = std::uint32_t (*)(WasmState*, std::uint32_t);

/// The offset of a member of WasmState, as the code addresses it from its first argument.
#define KORIN_AT(member) static_cast<std::uint32_t>(offsetof(WasmState, member))

/// Regions of block indexes: the pages of the program, then the page of fill words.
constexpr std::size_t kRegions = kPageCount + 1;
/// No block of the region has code at this offset.
constexpr std::int16_t kNoSlot = -1;

// Compiling a module costs far more per word than running it once, so code is made on credit:
// kFreeCodeBytes to begin with, and a byte more for every kWordsPerCodeByte words run, up to
// kMostCredit. Without credit, blocks run in the block tier kWithoutCreditWords at a time.
constexpr std::int64_t kFreeCodeBytes = std::int64_t{256} << 10;
constexpr std::uint64_t kWordsPerCodeByte = 32;
constexpr std::int64_t kMostCredit = std::int64_t{8} << 20;
constexpr std::uint64_t kWithoutCreditWords = 16384;
/// The times a run has to reach a block without code before its region's module is made again
/// with it: once is the start of a run, or the end of a stretch that ran short of budget.
constexpr std::uint8_t kMissesBeforeCode = 2;
/// The most words a loop's budget check takes for the rounds of it that run unchecked after it.
constexpr std::uint32_t kMostRoundWords = 32;
constexpr std::uint32_t kMostRounds = 4;
/// The most words one call of the code runs, so that the engine can swap in its optimized
/// compilation of a function between calls.
constexpr std::uint64_t kWordsPerCall = std::uint64_t{1} << 20;

/// WebAssembly's binary encoding: the opcodes the tier uses.
enum class Op8 : std::uint8_t {
    block = 0x02,
    loop = 0x03,
    if_ = 0x04,
    end = 0x0B,
    br = 0x0C,
    brTable = 0x0E,
    localGet = 0x20,
    localSet = 0x21,
    localTee = 0x22,
    i32Load = 0x28,
    i64Load = 0x29,
    i32Load8U = 0x2D,
    i32Load16S = 0x2E,
    i32Store = 0x36,
    i64Store = 0x37,
    i32Store8 = 0x3A,
    i32Store16 = 0x3B,
    i32Const = 0x41,
    i64Const = 0x42,
    i32Eqz = 0x45,
    i32Eq = 0x46,
    i32LtU = 0x49,
    i32GeS = 0x4E,
    i64LtU = 0x54,
    i64GeU = 0x5A,
    i32Add = 0x6A,
    i32Sub = 0x6B,
    i32Mul = 0x6C,
    i32And = 0x71,
    i32Or = 0x72,
    i32Xor = 0x73,
    i32Shl = 0x74,
    i32ShrU = 0x76,
    i64Add = 0x7C,
    i64Sub = 0x7D,
    i64Or = 0x84,
    i64Shl = 0x86,
    i64ExtendI32U = 0xAD,
};

constexpr std::uint8_t kVoid = 0x40;
constexpr std::uint8_t kI32 = 0x7F;
constexpr std::uint8_t kI64 = 0x7E;

/// The function's locals: its two arguments, then its own.
enum Local : std::uint32_t {
    kState,
    kNext, ///< the slot the dispatch goes to (the entry slot to begin with)
    kR0,   ///< r0-r6 follow in order
    kFlags = kR0 + kPC,
    kScratch,
    kIndex,
    kExit,
    kRemaining, ///< the first i64
    kStores,
    kOrigin, ///< state.stepOrigin
    kLocalCount,
};
constexpr std::uint32_t kI32Locals = kRemaining - kR0;
constexpr std::uint32_t kI64Locals = kLocalCount - kRemaining;

/// A register or an immediate operand of a word. A register read of r7 is of the word's offset,
/// known when the code is made.
struct Source {
    bool immediate;
    std::uint32_t value; ///< the immediate, or the register number
};

/// Whether nothing follows the step in its block.
bool endsBlock(const Step& step) {
    const Kind kind = step.e.kind;
    if (kind == Kind::fallthrough || kind == Kind::jump || kind == Kind::illegal) {
        return true;
    }
    return kind < Kind::ifNe && writesPc(tailOf(kind));
}

/// The block index a step goes on to when its target is in it, none (the other steps).
std::optional<std::uint32_t> staticTarget(const Step& step) {
    const Kind kind = step.e.kind;
    const Kind inner = kind >= Kind::ifNe && kind <= Kind::ifCs ? step.e.inner : kind;
    const bool goesOn =
        kind == Kind::fallthrough || kind == Kind::jump ||
        (kind >= Kind::jumpNe && kind <= Kind::jumpCs) ||
        fusedParts(kind).operation != Kind::stop ||
        (inner < Kind::ifNe && writesPc(tailOf(inner)) && formOf(inner) == Form::none);
    return goesOn ? std::optional{std::uint32_t{step.target}} : std::nullopt;
}

/// The bytes of a WebAssembly module being written.
class Bytes {
public:
    void byte(std::uint8_t b) { bytes_.push_back(b); }
    void op(Op8 op) { byte(static_cast<std::uint8_t>(op)); }
    void unsignedNumber(std::uint64_t value) {
        do {
            const auto low = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
            byte(value != 0 ? low | 0x80 : low);
        } while (value != 0);
    }
    void signedNumber(std::int64_t value) {
        for (;;) {
            const auto low = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0x7F);
            value >>= 7; // arithmetic: the sign stays
            const bool done = (value == 0 && (low & 0x40) == 0) || (value == -1 && (low & 0x40));
            byte(done ? low : low | 0x80);
            if (done) {
                return;
            }
        }
    }
    void name(std::string_view text) {
        unsignedNumber(text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    /// A section: its id, its length, its contents.
    void section(std::uint8_t id, const Bytes& contents) {
        byte(id);
        unsignedNumber(contents.bytes_.size());
        bytes_.insert(bytes_.end(), contents.bytes_.begin(), contents.bytes_.end());
    }
    const std::vector<std::uint8_t>& data() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

/// The code of one region's module: a dispatch loop over its blocks by slot, each block's code
/// after the end of its own `block`, so that a branch to a later block is a plain br and one
/// to an earlier block goes through the dispatch; a block that goes on at its own start loops.
class Generator {
public:
    Generator(const std::vector<std::uint32_t>& indexes, std::size_t region,
              const std::int16_t* slots, const Mode& mode, BlockCache& blocks)
        : indexes_(indexes), region_(static_cast<std::uint32_t>(region)), slots_(slots),
          mode_(mode), blocks_(blocks) {}

    /// The module's bytes.
    std::vector<std::uint8_t> module() {
        prologue();
        open(kOut);
        c_.op(Op8::loop);
        c_.byte(kVoid);
        labels_.push_back(kDispatch);
        const auto count = static_cast<std::int32_t>(indexes_.size());
        for (std::int32_t k = count - 1; k >= 0; --k) {
            open(k);
        }
        local(Op8::localGet, kNext);
        c_.op(Op8::brTable);
        c_.unsignedNumber(indexes_.size());
        for (std::int32_t k = 0; k < count; ++k) {
            c_.unsignedNumber(depthOf(k));
        }
        c_.unsignedNumber(depthOf(0));
        for (std::int32_t k = 0; k < count; ++k) {
            close(); // the `block` of slot k: its code follows
            block(k);
        }
        close(); // the dispatch loop, which every block's code leaves by a branch
        close(); // kOut: the code left the run
        epilogue();
        return wrap();
    }

private:
    // Labels other than the slots' blocks (their slot numbers) and loops (kLoop + slot).
    static constexpr std::int32_t kOut = -1;
    static constexpr std::int32_t kDispatch = -2;
    static constexpr std::int32_t kInner = -3; ///< an `if` no branch targets
    static constexpr std::int32_t kLoop = 1 << 16;
    static constexpr std::int32_t kRound = 1 << 17; ///< + n: the end of the nth round

    void open(std::int32_t label, Op8 kind = Op8::block) {
        c_.op(kind);
        c_.byte(kVoid);
        labels_.push_back(label);
    }
    void close() {
        c_.op(Op8::end);
        labels_.pop_back();
    }
    std::uint32_t depthOf(std::int32_t label) const {
        const auto at = std::find(labels_.rbegin(), labels_.rend(), label);
        return static_cast<std::uint32_t>(at - labels_.rbegin());
    }
    void br(std::int32_t label) {
        c_.op(Op8::br);
        c_.unsignedNumber(depthOf(label));
    }

    void local(Op8 op, std::uint32_t index) {
        c_.op(op);
        c_.unsignedNumber(index);
    }
    void i32(std::uint32_t value) {
        c_.op(Op8::i32Const);
        c_.signedNumber(static_cast<std::int32_t>(value));
    }
    void i64(std::uint64_t value) {
        c_.op(Op8::i64Const);
        c_.signedNumber(static_cast<std::int64_t>(value));
    }
    /// A load or store of this op with an alignment of 2^align bytes at `offset`.
    void memory(Op8 op, std::uint32_t align, std::uint32_t offset) {
        c_.op(op);
        c_.unsignedNumber(align);
        c_.unsignedNumber(offset);
    }
    /// state.member := the value of `push`.
    template <typename Push> void setState(std::uint32_t offset, Push push, bool wide = false) {
        local(Op8::localGet, kState);
        push();
        memory(wide ? Op8::i64Store : Op8::i32Store, wide ? 3 : 2, offset);
    }
    void getState(std::uint32_t offset, bool wide = false) {
        local(Op8::localGet, kState);
        memory(wide ? Op8::i64Load : Op8::i32Load, wide ? 3 : 2, offset);
    }

    void prologue() {
        for (std::uint32_t r = 0; r < kPC; ++r) {
            getState(KORIN_AT(regs) + 4 * r);
            local(Op8::localSet, kR0 + r);
        }
        getState(KORIN_AT(flagResult));
        local(Op8::localSet, kFlags);
        getState(KORIN_AT(stepOrigin), true);
        local(Op8::localSet, kOrigin);
        getState(KORIN_AT(remaining), true);
        local(Op8::localSet, kRemaining);
        getState(KORIN_AT(stores), true);
        local(Op8::localSet, kStores);
    }

    void epilogue() {
        for (std::uint32_t r = 0; r < kPC; ++r) {
            setState(KORIN_AT(regs) + 4 * r, [&] { local(Op8::localGet, kR0 + r); });
        }
        setState(KORIN_AT(flagResult), [&] { local(Op8::localGet, kFlags); });
        setState(
            KORIN_AT(remaining), [&] { local(Op8::localGet, kRemaining); }, true);
        setState(
            KORIN_AT(stores), [&] { local(Op8::localGet, kStores); }, true);
        local(Op8::localGet, kExit);
    }

    /// The whole module around the function's code.
    std::vector<std::uint8_t> wrap() const {
        Bytes module;
        constexpr std::uint8_t kHeader[] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
        for (const std::uint8_t b : kHeader) {
            module.byte(b);
        }
        Bytes types; // (i32, i32) -> i32
        constexpr std::uint8_t kType[] = {0x01, 0x60, 0x02, kI32, kI32, 0x01, kI32};
        for (const std::uint8_t b : kType) {
            types.byte(b);
        }
        module.section(1, types);
        Bytes imports; // env.memory, at least 0 pages
        imports.unsignedNumber(1);
        imports.name("env");
        imports.name("memory");
        constexpr std::uint8_t kMemory[] = {0x02, 0x00, 0x00}; // a memory, no maximum
        for (const std::uint8_t b : kMemory) {
            imports.byte(b);
        }
        module.section(2, imports);
        Bytes functions;
        functions.byte(1);
        functions.byte(0);
        module.section(3, functions);
        Bytes exports;
        exports.unsignedNumber(1);
        exports.name("run");
        exports.byte(0x00);
        exports.byte(0);
        module.section(7, exports);
        Bytes body;
        body.unsignedNumber(2);
        body.unsignedNumber(kI32Locals);
        body.byte(kI32);
        body.unsignedNumber(kI64Locals);
        body.byte(kI64);
        Bytes code;
        code.unsignedNumber(1);
        std::vector<std::uint8_t> all = body.data();
        all.insert(all.end(), c_.data().begin(), c_.data().end());
        all.push_back(static_cast<std::uint8_t>(Op8::end));
        code.unsignedNumber(all.size());
        for (const std::uint8_t b : all) {
            code.byte(b);
        }
        module.section(10, code);
        return module.data();
    }

    /// The program address of the step's word.
    std::uint32_t ownAddress(const Step& step) const { return page_ * kPageSize + step.offset; }

    /// The code of the block of slot k, in a loop that its branches to its own start take.
    void block(std::int32_t k) {
        index_ = indexes_[static_cast<std::size_t>(k)];
        slot_ = k;
        const Block& block = blocks_.at(index_);
        dirty_.fill(true); // as the block before may have left them
        // A loop only for a block that goes on at its own start: the engine checks for
        // interrupts at every loop's head.
        const bool looped = goesOnAt(block, index_);
        open(kLoop + k, looped ? Op8::loop : Op8::block);
        // The budget is taken a stretch at a time: the words up to the first conditional
        // branch that words of the block follow, then those up to the next, so that a branch
        // taken needs to give nothing back.
        const std::uint32_t first =
            static_cast<std::uint32_t>(block.length) - wordsAfterStretch(block.steps);
        // A block that loops to its own start from its first stretch takes the budget of
        // several rounds at once when it has it, and runs them one after the other.
        const std::uint32_t rounds =
            loops(block) && first > 0 ? std::min(kMostRounds, kMostRoundWords / first) : 1;
        if (rounds > 1) {
            local(Op8::localGet, kRemaining);
            i64(std::uint64_t{rounds} * first);
            c_.op(Op8::i64GeU);
            open(kInner, Op8::if_);
            local(Op8::localGet, kRemaining);
            i64(std::uint64_t{rounds} * first);
            c_.op(Op8::i64Sub);
            local(Op8::localSet, kRemaining);
            for (std::uint32_t round = 1; round <= rounds; ++round) {
                round_ = round < rounds ? static_cast<std::int32_t>(round) : 0;
                extra_ = (rounds - round) * first;
                if (round_ != 0) {
                    open(kRound + round_);
                }
                steps(block);
                if (round_ != 0) {
                    close(); // the next round follows
                }
            }
            close();
            round_ = 0;
            extra_ = 0;
            dirty_.fill(true);
        }
        takeBudget(first, index_);
        steps(block);
        close();
    }

    /// The code of the block's steps, its budget taken.
    void steps(const Block& block) {
        page_ = index_ / kPageSize;
        dirty_.fill(true);
        rest_ = wordsAfterStretch(block.steps);
        const Step* step = block.steps;
        while (this->step(*step)) {
            ++step;
        }
    }

    /// Whether a step of the block goes on to the block of this index.
    static bool goesOnAt(const Block& block, std::uint32_t index) {
        for (const Step* step = block.steps;; ++step) {
            if (staticTarget(*step) == index) {
                return true;
            }
            if (endsBlock(*step)) {
                return false;
            }
        }
    }

    /// Whether a step of the block's first stretch goes on at the block's own start.
    bool loops(const Block& block) const {
        for (const Step* step = block.steps;; ++step) {
            const Kind kind = step->e.kind;
            const bool branch = (kind >= Kind::jumpNe && kind <= Kind::jumpCs) ||
                                fusedParts(kind).operation != Kind::stop;
            if ((branch || kind == Kind::fallthrough || kind == Kind::jump) &&
                step->target == index_) {
                return true;
            }
            if (endsBlock(*step) || (branch && step->fromEnd > (kind <= Kind::jumpCs ? 1 : 2))) {
                return false;
            }
        }
    }

    /// Gives back the budget taken for the rounds after this one, before the code leaves them.
    void giveBackRounds() {
        if (extra_ > 0) {
            local(Op8::localGet, kRemaining);
            i64(extra_);
            c_.op(Op8::i64Add);
            local(Op8::localSet, kRemaining);
        }
    }

    /// Leaves at the block or stretch of `at` unless the budget holds `words` more, which it
    /// then gives.
    void takeBudget(std::uint32_t words, std::uint32_t at) {
        local(Op8::localGet, kRemaining);
        i64(words);
        c_.op(Op8::i64LtU);
        open(kInner, Op8::if_);
        exitAt(Exit::short_, at);
        close();
        local(Op8::localGet, kRemaining);
        i64(words);
        c_.op(Op8::i64Sub);
        local(Op8::localSet, kRemaining);
    }

    /// Leaves the code with this exit, at the block index or program address `at`.
    void exitAt(Exit why, std::uint32_t at) {
        setState(KORIN_AT(exitIndex), [&] { i32(at); });
        i32(static_cast<std::uint32_t>(why));
        local(Op8::localSet, kExit);
        br(kOut);
    }

    /// Leaves the code before the step's word, at program address `at` (of the fill page past
    /// the last ones for those pages), giving back the budget of the `back` words not run.
    void leave(const Step& step, Exit why, std::uint32_t at, std::uint32_t back) {
        if (back > 0) {
            local(Op8::localGet, kRemaining);
            i64(back);
            c_.op(Op8::i64Add);
            local(Op8::localSet, kRemaining);
        }
        setState(KORIN_AT(exitPc), [&] { i32(step.offset); });
        exitAt(why, at);
    }

    /// Makes the code of one step; false after the step that ends the block.
    bool step(const Step& step) {
        const Kind kind = step.e.kind;
        if (kind < Kind::ifNe) {
            operation(step, kind);
        } else if (kind <= Kind::ifCs) {
            // Words of one condition in a row share its test: conditional words set no flags.
            if (!inCondition_) {
                before_ = dirty_;
                holds(static_cast<Condition>(number(kind) - number(Kind::ifNe)));
                open(kInner, Op8::if_);
                inCondition_ = true;
            }
            const bool straightOn =
                step.e.inner != Kind::illegal && !writesPc(tailOf(step.e.inner));
            if (step.e.inner == Kind::illegal) {
                leave(step, Exit::illegal, ownAddress(step), notRun(step));
            } else {
                operation(step, step.e.inner);
            }
            if (!straightOn || (&step + 1)->e.kind != kind) {
                close();
                inCondition_ = false;
                for (std::uint32_t r = 0; r < kPC; ++r) {
                    dirty_[r] = dirty_[r] || before_[r]; // masked in the words alone, or not
                }
            }
        } else if (kind == Kind::skips) {
            holds(static_cast<Condition>(step.e.value));
            open(kInner, Op8::if_);
            leave(step, Exit::illegal, ownAddress(step), notRun(step));
            close();
        } else if (kind == Kind::illegal) {
            leave(step, Exit::illegal, ownAddress(step), notRun(step));
        } else if (kind == Kind::breakpoint) {
            if (!mode_.ignoreBreakpoints) {
                leave(step, Exit::breakpoint, ownAddress(step), notRun(step));
            }
        } else if (kind == Kind::page) {
            page_ = step.e.value; // the code knows its page as it knows its offsets
        } else if (kind == Kind::fallthrough || kind == Kind::jump) {
            chain(step.target);
        } else if (kind >= Kind::jumpNe && kind <= Kind::jumpCs) {
            branch(step, static_cast<Condition>(number(kind) - number(Kind::jumpNe)), 1);
        } else if (const FusedParts fused = fusedParts(kind); fused.operation != Kind::stop) {
            straight(step, fused.operation);
            branch(step, fused.condition, 2);
        }
        // Kind::setPc needs no code: every read of r7 is of the word's offset, known here.
        return !endsBlock(step);
    }

    /// Pushes whether the condition holds (not 0 when it does). Z is the low 16 bits of the
    /// flag result being 0, C its bit 16.
    void holds(Condition condition) {
        local(Op8::localGet, kFlags);
        const bool zero = condition == Condition::ne || condition == Condition::eq;
        i32(zero ? 0xFFFF : pattern::kBit16);
        c_.op(Op8::i32And);
        if (condition == Condition::eq || condition == Condition::cc) {
            c_.op(Op8::i32Eqz);
        }
    }

    /// A branch to the step's target on the condition, the last of the step's `words`; the
    /// steps after it go on otherwise, the next stretch taken from the budget when it ends one.
    void branch(const Step& step, Condition condition, std::uint32_t words) {
        holds(condition);
        open(kInner, Op8::if_);
        chain(step.target);
        close();
        if (step.fromEnd == words + rest_ && rest_ > 0) {
            giveBackRounds();
            extra_ = 0;
            const std::uint32_t left = rest_;
            rest_ = wordsAfterStretch(&step + 1);
            std::uint32_t next = step.offset;
            for (std::uint32_t n = 0; n < words; ++n) {
                next = nextOffset(next);
            }
            takeBudget(left - rest_, page_ * kPageSize + next);
        }
    }

    /// The words of the block after the stretch that starts at this step: after its first
    /// conditional branch that words follow, 0 when there is none.
    static std::uint32_t wordsAfterStretch(const Step* step) {
        for (;; ++step) {
            const Kind kind = step->e.kind;
            std::uint32_t words = 0;
            if (kind >= Kind::jumpNe && kind <= Kind::jumpCs) {
                words = 1;
            } else if (fusedParts(kind).operation != Kind::stop) {
                words = 2;
            }
            if (words > 0 && step->fromEnd > words) {
                return step->fromEnd - words;
            }
            if (endsBlock(*step)) {
                return 0;
            }
        }
    }

    /// The words taken from the budget that do not run when the run leaves before the step's
    /// word: those to the end of its stretch.
    std::uint32_t notRun(const Step& step) const { return step.fromEnd - rest_ + extra_; }

    /// On to the block of this index: a branch to its code when the module has some.
    void chain(std::uint32_t target) {
        const std::int16_t slot =
            target / kPageSize == region_ ? slots_[target % kPageSize] : kNoSlot;
        if (slot == slot_ && round_ != 0 && extra_ > 0) {
            br(kRound + round_); // on to the next round, its budget taken
            return;
        }
        giveBackRounds();
        if (slot == kNoSlot) {
            exitAt(Exit::missing, target);
        } else if (slot == slot_) {
            br(kLoop + slot);
        } else if (slot > slot_) {
            br(slot);
        } else {
            i32(static_cast<std::uint32_t>(slot));
            local(Op8::localSet, kNext);
            br(kDispatch);
        }
    }

    /// On to the block of the 16-bit value in kScratch, written to PC: through the dispatch
    /// when the module has its code, else out of the code.
    void chainComputed() {
        giveBackRounds();
        setState(KORIN_AT(page), [&] {
            local(Op8::localGet, kScratch);
            i32(8);
            c_.op(Op8::i32ShrU);
        });
        // The index: the address in the pages of the program, else one in the fill page.
        local(Op8::localGet, kScratch);
        i32(kProgramWords);
        c_.op(Op8::i32LtU);
        open(kInner, Op8::if_);
        local(Op8::localGet, kScratch);
        local(Op8::localSet, kIndex);
        close();
        local(Op8::localGet, kScratch);
        i32(kProgramWords);
        c_.op(Op8::i32LtU);
        c_.op(Op8::i32Eqz);
        open(kInner, Op8::if_);
        local(Op8::localGet, kScratch);
        i32(kPageSize - 1);
        c_.op(Op8::i32And);
        i32(kProgramWords);
        c_.op(Op8::i32Add);
        local(Op8::localSet, kIndex);
        close();
        // In this region, the slot of the offset, kNoSlot where it has no code.
        local(Op8::localGet, kIndex);
        i32(8);
        c_.op(Op8::i32ShrU);
        i32(region_);
        c_.op(Op8::i32Eq);
        open(kInner, Op8::if_);
        local(Op8::localGet, kIndex);
        i32(kPageSize - 1);
        c_.op(Op8::i32And);
        i32(1);
        c_.op(Op8::i32Shl);
        memory(Op8::i32Load16S, 1,
               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slots_)));
        local(Op8::localTee, kNext);
        i32(0);
        c_.op(Op8::i32GeS);
        open(kInner, Op8::if_);
        br(kDispatch);
        close();
        close();
        setState(KORIN_AT(exitIndex), [&] { local(Op8::localGet, kIndex); });
        i32(static_cast<std::uint32_t>(Exit::missing));
        local(Op8::localSet, kExit);
        br(kOut);
    }

    /// Leaves for the interpreter's halting check when the value pushed is not 0.
    void haltCheckIf(const Step& step) {
        open(kInner, Op8::if_);
        leave(step, Exit::haltCheck, ownAddress(step), notRun(step));
        close();
    }

    Source first(const Step& step) const {
        return step.e.b == kPC ? Source{true, step.offset} : Source{false, step.e.b};
    }
    Source second(const Step& step, Form form) const {
        if (form == Form::imm) {
            return {true, step.e.value};
        }
        return step.e.value == kPC ? Source{true, step.offset} : Source{false, step.e.value};
    }
    /// Pushes an operand; with `clean`, without the bits above the low 16 that a register may
    /// have. The register keeps them: masked in place, a sum that a loop carries would wait for
    /// the mask every round.
    void push(Source from, bool clean) {
        if (from.immediate) {
            i32(from.value);
            return;
        }
        local(Op8::localGet, kR0 + from.value);
        if (clean && dirty_[from.value]) {
            i32(0xFFFF);
            c_.op(Op8::i32And);
        }
    }

    // A register's local may hold bits above the low 16 where nothing reads them yet, also from
    // one block to the next and in the state between calls (the machine takes the low 16): the
    // results of additions, subtractions and shifts are masked where a word needs the 16 bits
    // alone (an address, a shift, the flags), so every block's code takes its registers as
    // possibly holding more.

    /// Whether the operand is a register that may hold bits above the low 16.
    bool dirty(Source from) const { return !from.immediate && dirty_[from.value]; }
    /// Pushes the index of the element `at` of the array at `base`, of 2^shift bytes each;
    /// returns the offset the access adds.
    std::uint32_t element(std::uint32_t base, Source at, std::uint32_t shift) {
        if (at.immediate) {
            i32(0);
            return base + (at.value << shift);
        }
        push(at, true);
        if (shift > 0) {
            i32(shift);
            c_.op(Op8::i32Shl);
        }
        return base;
    }

    /// A word of this operation kind: straight on, or a write to PC that ends the block.
    void operation(const Step& step, Kind kind) {
        const Op op = opOf(kind);
        const Form form = formOf(kind);
        const Tail tail = tailOf(kind);
        if (!writesPc(tail)) {
            straight(step, kind);
            return;
        }
        const bool mayHalt = step.mayHalt && mode_.stopAtHalt;
        if (mayHalt && (form == Form::none || op == Op::str)) {
            // A target in the word, or a store's effects: the interpreter checks before.
            leave(step, Exit::haltCheck, ownAddress(step), notRun(step));
            return;
        }
        if (op == Op::movLink || op == Op::branchLink) {
            i32(step.offset);
            local(Op8::localSet, kR0 + kLinkRegister);
            dirty_[kLinkRegister] = false;
        }
        if (form == Form::none) {
            chain(step.target);
            return;
        }
        compute(step, op, form, true);
        local(Op8::localSet, kScratch);
        if (mayHalt) {
            // A write to its own address may halt the run: the interpreter does the word again.
            local(Op8::localGet, kScratch);
            i32(0xFFFF);
            c_.op(Op8::i32And);
            i32(ownAddress(step));
            c_.op(Op8::i32Eq);
            haltCheckIf(step);
        }
        if (tail == Tail::pcFlags) {
            local(Op8::localGet, kScratch);
            local(Op8::localSet, kFlags);
        }
        local(Op8::localGet, kScratch);
        i32(0xFFFF);
        c_.op(Op8::i32And);
        local(Op8::localSet, kScratch);
        chainComputed();
    }

    /// A word of this kind that leaves PC alone.
    void straight(const Step& step, Kind kind) {
        const Op op = opOf(kind);
        const std::uint32_t d = step.e.d;
        if (op == Op::mov) {
            i32(step.e.value);
            local(Op8::localSet, kR0 + d);
            dirty_[d] = false;
            return;
        }
        const bool flags = tailOf(kind) == Tail::flags;
        const Source a = first(step);
        const Source b = second(step, formOf(kind));
        const bool dirtyOperands = dirty(a) || dirty(b);
        compute(step, op, formOf(kind), flags || d == kDiscard);
        if (op == Op::str) {
            if (flags) {
                local(Op8::localSet, kFlags); // a store writes no register, only the flags
            } else {
                local(Op8::localSet, kScratch);
            }
            return;
        }
        if (flags) {
            local(Op8::localTee, kFlags);
        }
        if (d == kDiscard) {
            local(Op8::localSet, kScratch); // a compare: the flags alone
            return;
        }
        local(Op8::localSet, kR0 + d);
        // and, orr and eor of 16-bit operands, and the other operations that stay in 16 bits
        dirty_[d] = !sixteenBits(op) || (op <= Op::eor && !flags && dirtyOperands);
    }

    /// Whether the operation's result has no bits above the low 16, so needs no masking.
    static bool sixteenBits(Op op) {
        return op == Op::and_ || op == Op::orr || op == Op::eor || op == Op::ldr || op == Op::swm;
    }

    /// Pushes the operation's result, before masking; a store stores and pushes the value.
    /// With `wide`, the result's bits above the low 16 count (for the flags or PC), so the
    /// operands are taken without theirs.
    void compute(const Step& step, Op op, Form form, bool wide) {
        const Source a = first(step);
        const Source b = second(step, form);
        const auto two = [&](Op8 code, Source x, Source y) {
            push(x, wide);
            push(y, wide);
            c_.op(code);
        };
        switch (op) {
        case Op::add:
            two(Op8::i32Add, a, b);
            return;
        case Op::sub:
            two(Op8::i32Sub, b, a); // the second operand minus the first
            return;
        case Op::and_:
            two(Op8::i32And, a, b);
            return;
        case Op::orr:
            two(Op8::i32Or, a, b);
            return;
        case Op::eor:
            two(Op8::i32Xor, a, b);
            return;
        case Op::ldr:
            memory(Op8::i32Load8U, 0, element(addressOf(mode_.pixels), b, 0));
            return;
        case Op::str:
            store(step, b, wide);
            return;
        case Op::lsr:
        case Op::ror:
            // (b >> 1) | (b & 1) << 16, ror's bit 15 too: bit 16 keeps the bit shifted out
            push(b, true);
            i32(1);
            c_.op(Op8::i32ShrU);
            i32(0);
            push(b, true);
            i32(1);
            c_.op(Op8::i32And);
            c_.op(Op8::i32Sub); // 0 or all ones
            i32(op == Op::lsr ? 0x10000 : 0x18000);
            c_.op(Op8::i32And);
            c_.op(Op8::i32Or);
            return;
        case Op::swp:
            // b * 0x10001 >> 8: the high byte, then the low one above it, in the low 16 bits;
            // the bits above them are masked where the flags or PC need the 16 alone
            push(b, true);
            i32(0x10001);
            c_.op(Op8::i32Mul);
            i32(8);
            c_.op(Op8::i32ShrU);
            if (wide) {
                i32(0xFFFF);
                c_.op(Op8::i32And);
            }
            return;
        case Op::swm:
            push(b, true);
            i32(8);
            c_.op(Op8::i32ShrU);
            return;
        case Op::mov:
        case Op::movLink:
        case Op::branch:
        case Op::branchLink:
        case Op::illegal:
            return; // words whose target is in them, or that never get here: nothing to compute
        }
    }

    /// A store of the step's register at the data address `at`, counted and, when the run
    /// logs stores, logged; pushes the stored value.
    void store(const Step& step, Source at, bool wide) {
        const Source value = step.e.d == kPC ? Source{true, step.offset} : Source{false, step.e.d};
        std::uint32_t offset = element(addressOf(mode_.dataMem), at, 1);
        push(value, false); // the stores keep the low 16 bits and the low 8
        memory(Op8::i32Store16, 1, offset);
        offset = element(addressOf(mode_.pixels), at, 0);
        push(value, false);
        memory(Op8::i32Store8, 0, offset);
        local(Op8::localGet, kStores);
        i64(1);
        c_.op(Op8::i64Add);
        local(Op8::localSet, kStores);
        if (mode_.storeLog != nullptr) {
            // storeLog[at] := (stepOrigin - remaining - notRun) << 16 | word address, as
            // ((stepOrigin - remaining) << 16) - ((notRun << 16) - word address), whose first
            // part the stores of a block share
            offset = element(addressOf(mode_.storeLog), at, 3);
            local(Op8::localGet, kOrigin);
            local(Op8::localGet, kRemaining);
            c_.op(Op8::i64Sub);
            i64(16);
            c_.op(Op8::i64Shl);
            i64((std::uint64_t{notRun(step)} << 16) - ownAddress(step));
            c_.op(Op8::i64Sub);
            memory(Op8::i64Store, 3, offset);
        }
        push(value, wide);
    }

    const std::vector<std::uint32_t>& indexes_;
    std::uint32_t region_;
    const std::int16_t* slots_;
    Mode mode_;
    BlockCache& blocks_;
    Bytes c_; ///< the function's instructions
    std::vector<std::int32_t> labels_;
    std::uint32_t index_ = 0;
    std::int32_t slot_ = 0;
    std::uint32_t page_ = 0; ///< of the step being made (the fill page past the last ones)
    std::uint32_t rest_ = 0; ///< the block's words after the stretch being made
    /// Of a block that runs rounds of its loop at once: the round being made, 0 for the last
    /// or for a block's code that takes its budget a round at a time, and the budget taken for
    /// the rounds after it, which every way out of this one gives back.
    std::int32_t round_ = 0;
    std::uint32_t extra_ = 0;
    std::array<bool, kPC> dirty_{}; ///< the registers that may have bits above the low 16
    /// Inside the test of a row of conditional words, and the registers' state before it.
    bool inCondition_ = false;
    std::array<bool, kPC> before_{};
};

/// One region's module: the blocks it has code for, by slot, and where to call it.
struct Region {
    int code = -1; ///< the function's place in the table, -1 while there is none
    bool failed = false;
    std::array<std::int16_t, kPageSize> slots{};
    std::vector<std::uint32_t> indexes; ///< the block indexes of the slots
    std::array<std::uint8_t, kPageSize> misses{};

    Region() { slots.fill(kNoSlot); }
};

/// The regions' code of one mode.
struct ModeCode {
    Mode mode;
    std::array<Region, kRegions> regions;

    /// Throws the code away.
    void forget() {
        for (Region& region : regions) {
            if (region.code >= 0) {
                korin_wasm_release(region.code);
            }
            region = Region{};
        }
    }
};

/// The modules of every emulator so far.
WasmModuleCounts& counts() {
    static WasmModuleCounts all;
    return all;
}

} // namespace

WasmModuleCounts wasmModuleCounts() {
    return counts();
}

struct WasmCode::Impl {
    WasmState state;
    std::array<ModeCode, kModes> modes;
    std::uint64_t epoch = 0;
    std::int64_t credit = kFreeCodeBytes;
    std::uint64_t wordsRun = 0;
    std::uint64_t wordsCounted = 0; ///< the words run when the credit was last brought up to date

    ~Impl() { forget(); }

    /// Throws all code away.
    void forget() {
        for (ModeCode& code : modes) {
            code.forget();
        }
    }

    /// Makes the region's module again with the block of `index` too, and the blocks in the
    /// region its blocks go on to, as far as they lead. False when it has no code for it.
    bool make(Region& region, const Mode& mode, std::size_t index, BlockCache& blocks) {
        const std::size_t first = index / kPageSize * kPageSize;
        std::vector<std::uint32_t> wanted = region.indexes;
        wanted.push_back(static_cast<std::uint32_t>(index));
        std::array<bool, kPageSize> taken{};
        for (const std::uint32_t at : wanted) {
            taken[at - first] = true;
        }
        for (std::size_t n = 0; n < wanted.size(); ++n) {
            const Block& block = blocks.at(wanted[n]);
            for (const Step* step = block.steps;; ++step) {
                const std::optional<std::uint32_t> target = staticTarget(*step);
                if (target && *target / kPageSize == first / kPageSize && !taken[*target - first]) {
                    taken[*target - first] = true;
                    wanted.push_back(*target);
                }
                if (endsBlock(*step)) {
                    break;
                }
            }
        }
        std::sort(wanted.begin(), wanted.end());
        std::array<std::int16_t, kPageSize> slots{};
        slots.fill(kNoSlot);
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            slots[wanted[k] - first] = static_cast<std::int16_t>(k);
        }
        // The module reads the slots where they will be kept: the region's own.
        if (region.code >= 0) {
            korin_wasm_release(region.code);
            region.code = -1;
        }
        region.slots = slots;
        region.indexes = wanted;
        Generator generator(wanted, index / kPageSize, region.slots.data(), mode, blocks);
        const std::vector<std::uint8_t> bytes = generator.module();
        credit -= static_cast<std::int64_t>(bytes.size());
        region.code = korin_wasm_instantiate(bytes.data(), static_cast<int>(bytes.size()));
        ++(region.code < 0 ? counts().refused : counts().made);
        if (region.code < 0) {
            region = Region{};
            region.failed = true;
            return false;
        }
        return true;
    }

    /// The region's function and the slot of the block of this index in it, made when a run
    /// has missed it often enough while there is credit (`words` have run by now).
    std::optional<std::pair<RegionCode, std::uint32_t>>
    code(ModeCode& made, std::size_t index, std::uint64_t words, BlockCache& blocks) {
        Region& region = made.regions[index / kPageSize];
        const std::size_t offset = index % kPageSize;
        if (region.slots[offset] == kNoSlot) {
            if (region.failed || ++region.misses[offset] < kMissesBeforeCode) {
                return std::nullopt;
            }
            credit =
                std::min(kMostCredit, credit + static_cast<std::int64_t>((words - wordsCounted) /
                                                                         kWordsPerCodeByte));
            wordsCounted = words - (words - wordsCounted) % kWordsPerCodeByte;
            if (credit <= 0 || !make(region, made.mode, index, blocks)) {
                return std::nullopt;
            }
        }
        const auto function =
            reinterpret_cast<RegionCode>(static_cast<std::uintptr_t>(region.code));
        return std::pair{function, static_cast<std::uint32_t>(region.slots[offset])};
    }

    Stop run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks);
};

WasmCode::WasmCode() : impl_(std::make_unique<Impl>()) {}

WasmCode::~WasmCode() = default;

Stop WasmCode::run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    const Stop stop = impl_->run(m, job, stopAtHalt, blocks);
    impl_->wordsRun += stop.steps;
    return stop;
}

Stop WasmCode::Impl::run(Machine& m, const Job& job, bool stopAtHalt, BlockCache& blocks) {
    blocks.check(m, job.breakpoints);
    if (epoch != blocks.epoch()) {
        forget();
        epoch = blocks.epoch();
    }
    WasmState& s = state;
    for (int r = 0; r < kPC; ++r) {
        s.regs[static_cast<std::size_t>(r)] = m.reg(r);
    }
    s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
    s.remaining = job.budget;
    s.stores = 0;
    s.stepOrigin = job.stepsBefore + job.budget + 1;
    const Mode mode{stopAtHalt, job.ignoreBreakpoints, m.dataMem.data(), job.pixels, job.storeLog};
    ModeCode& made = modes[mode.number()];
    if (made.mode != mode) {
        made.forget();
        made.mode = mode;
    }

    std::uint32_t pc = static_cast<std::uint32_t>(m.pcOffset());
    int page = m.progPage;
    // Puts the state into the machine, for the other tiers and at the end.
    const auto settle = [&](std::uint32_t at) {
        for (int r = 0; r < kPC; ++r) {
            m.reg(r) = static_cast<Word>(s.regs[static_cast<std::size_t>(r)]);
        }
        m.reg(kPC) = static_cast<Word>(at);
        m.zFlag = (s.flagResult & 0xFFFF) == 0;
        m.cFlag = (s.flagResult & pattern::kBit16) != 0;
        m.progPage = page;
    };
    // Takes the state back from the machine after another tier ran, its last word advanced.
    const auto resume = [&] {
        for (int r = 0; r < kPC; ++r) {
            s.regs[static_cast<std::size_t>(r)] = m.reg(r);
        }
        s.flagResult = (m.zFlag ? 0U : 1U) | (m.cFlag ? std::uint32_t{pattern::kBit16} : 0U);
        pc = nextOffset(static_cast<std::uint32_t>(m.pcOffset()));
        page = m.progPage;
    };
    // Another tier's run of `budget` words from here; the run ends unless it ran them all.
    const auto elsewhere = [&](std::uint64_t budget, bool blockTier) -> std::optional<Stop> {
        settle(pc);
        Job part = job;
        part.budget = budget;
        part.stepsBefore = job.stepsBefore + (job.budget - s.remaining);
        const Stop ran =
            blockTier ? runBlocks(m, part, stopAtHalt, blocks) : execute(m, part, stopAtHalt);
        s.remaining -= ran.steps;
        s.stores += ran.stores;
        if (ran.end != RunEnd::budget || s.remaining == 0) {
            return Stop{ran.last, ran.end, job.budget - s.remaining, s.stores};
        }
        resume();
        return std::nullopt;
    };

    bool first = true;
    for (;;) {
        const std::size_t index = BlockCache::indexOf(page, pc);
        const Block& block = blocks.at(index);
        if (s.remaining == 0) {
            settle(previousOffset(pc));
            return {Outcome::executed, RunEnd::budget, job.budget, s.stores};
        }
        const bool marked = startsAtBreakpoint(block);
        if (!first && marked && !job.ignoreBreakpoints) {
            settle(previousOffset(pc));
            return {Outcome::executed, RunEnd::breakpoint, job.budget - s.remaining, s.stores};
        }
        const bool starting = first;
        first = false;
        if (s.remaining < block.length || (starting && marked)) {
            // The rest of the run, or the word a run starts on past its breakpoint.
            if (auto ended = elsewhere(starting && marked ? 1 : s.remaining, false)) {
                return *ended;
            }
            continue;
        }
        const auto code = this->code(made, index, wordsRun + job.budget - s.remaining, blocks);
        if (!code) {
            const std::uint64_t words = !made.regions[index / kPageSize].failed && credit > 0
                                            ? block.length // until the next block, with code
                                            : std::min(s.remaining, kWithoutCreditWords);
            if (auto ended = elsewhere(words, true)) {
                return *ended;
            }
            continue;
        }
        s.page = static_cast<std::uint32_t>(page);
        const std::uint64_t held = s.remaining > kWordsPerCall ? s.remaining - kWordsPerCall : 0;
        s.remaining -= held;
        const auto exit = static_cast<Exit>(code->first(&s, code->second));
        s.remaining += held;
        const std::uint32_t at = s.exitIndex;
        const int exitPage =
            at < kProgramWords ? static_cast<int>(at / kPageSize) : static_cast<int>(s.page);
        switch (exit) {
        case Exit::missing:
        case Exit::short_:
            page = exitPage;
            pc = at % kPageSize;
            break;
        case Exit::illegal:
            page = exitPage;
            settle(s.exitPc);
            return {Outcome::illegal, RunEnd::illegal, job.budget - s.remaining, s.stores};
        case Exit::breakpoint:
            page = exitPage;
            settle(previousOffset(s.exitPc));
            return {Outcome::executed, RunEnd::breakpoint, job.budget - s.remaining, s.stores};
        case Exit::haltCheck:
            page = exitPage;
            pc = s.exitPc;
            if (auto ended = elsewhere(1, false)) {
                return *ended;
            }
            break;
        }
    }
}

} // namespace korin::detail
