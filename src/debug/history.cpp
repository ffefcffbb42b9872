#include "debug/history.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace korin {
namespace {

/// Close snapshots a replay leaves before the step it reaches, so that the steps back from
/// there replay at most one close stride each.
constexpr std::uint64_t kCloseSnapshots = 16;
/// The most close snapshots kept: those of the last replay and a few tail ones of the run.
constexpr std::size_t kMaxClose = 24;
/// Close snapshots are never farther apart than this, however wide the coarse spacing.
constexpr std::uint64_t kWidestCloseStride = std::uint64_t{1} << 20;

/// The registers of one bank, the only one words change.
constexpr std::size_t kBankRegisters = 16;

/// Packed state: for every data address in order, whether it was stored to since the start
/// and, if so, its last store's step, word address and value, each as the difference from the
/// address stored before it. Equal differences on neighbouring addresses make a run, written
/// once with its length; an address never stored holds what it held at the start, and a
/// stored one's pixel is the value's low byte, as a store leaves it. The most a packed state
/// takes: per address a run header, a 48-bit step difference, a 16-bit word address and value.
constexpr std::size_t kMostPackedBytes = std::size_t{kDataWords} * (1 + 7 + 3 + 3);

std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

void putNumber(std::uint8_t*& out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
}

std::uint64_t takeNumber(const std::uint8_t*& in) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}

/// One address of packed state, as differences from the address stored before it.
struct Difference {
    bool stored = false;
    std::int64_t step = 0;
    std::int64_t wordAddress = 0;
    std::int64_t value = 0;
    friend bool operator==(const Difference&, const Difference&) = default;
};

void putRun(std::uint8_t*& out, const Difference& run, std::uint64_t count) {
    putNumber(out, count << 1 | (run.stored ? 1 : 0));
    if (run.stored) {
        putNumber(out, zigzag(run.step));
        putNumber(out, zigzag(run.wordAddress));
        putNumber(out, zigzag(run.value));
    }
}

/// Packs into `out`, which has room for kMostPackedBytes; gives the bytes written.
std::size_t pack(const std::vector<Word>& data, const StoreLog& log, std::uint8_t* out) {
    std::uint8_t* const begin = out;
    StoreLog::Store previous{0, 0};
    Word previousValue = 0;
    Difference run;
    std::uint64_t count = 0;
    for (std::size_t a = 0; a < kDataWords; ++a) {
        if (count > 0 && !run.stored) {
            // The addresses never stored before the next stored one join the run at once.
            const std::size_t next = std::min<std::size_t>(log.nextStored(a), kDataWords);
            count += next - a;
            a = next;
            if (a == std::size_t{kDataWords}) {
                break;
            }
        }
        Difference here;
        if (const std::optional<StoreLog::Store> store = log.last(static_cast<Word>(a))) {
            // Differences of 16-bit values wrap, so that each fits in 16 bits.
            here = {true, static_cast<std::int64_t>(store->step - previous.step),
                    store->wordAddress - previous.wordAddress,
                    static_cast<std::int16_t>(static_cast<Word>(data[a] - previousValue))};
            previous = *store;
            previousValue = data[a];
        }
        if (count > 0 && here == run) {
            ++count;
            continue;
        }
        if (count > 0) {
            putRun(out, run, count);
        }
        run = here;
        count = 1;
    }
    putRun(out, run, count);
    return static_cast<std::size_t>(out - begin);
}

void unpack(const std::vector<std::uint8_t>& packed, const std::vector<Word>& originData,
            const std::vector<std::uint8_t>& originLcd, std::vector<Word>& data,
            std::vector<std::uint8_t>& pixels, StoreLog& log) {
    log.clear();
    const std::uint8_t* in = packed.data();
    StoreLog::Store store{0, 0};
    Word value = 0;
    std::size_t a = 0;
    while (a < kDataWords) {
        const std::uint64_t header = takeNumber(in);
        const auto count = static_cast<std::size_t>(header >> 1);
        if ((header & 1) == 0) {
            std::copy_n(originData.begin() + static_cast<std::ptrdiff_t>(a), count,
                        data.begin() + static_cast<std::ptrdiff_t>(a));
            std::copy_n(originLcd.begin() + static_cast<std::ptrdiff_t>(a), count,
                        pixels.begin() + static_cast<std::ptrdiff_t>(a));
            a += count;
            continue;
        }
        const auto step = static_cast<std::uint64_t>(unzigzag(takeNumber(in)));
        const auto wordAddress = static_cast<int>(unzigzag(takeNumber(in)));
        const auto difference = static_cast<Word>(unzigzag(takeNumber(in)));
        for (const std::size_t end = a + count; a < end; ++a) {
            store.step += step;
            store.wordAddress += wordAddress;
            value = static_cast<Word>(value + difference);
            log.put(static_cast<Word>(a), store);
            data[a] = value;
            pixels[a] = static_cast<std::uint8_t>(value);
        }
    }
}

} // namespace

/// The state of one step apart from program memory and the line map, which no word changes,
/// and the register banks words do not use.
struct History::Snapshot {
    std::uint64_t step = 0;
    std::array<Word, kBankRegisters> bank{};
    int progPage = 0;
    bool zFlag = false;
    bool cFlag = false;
    std::vector<std::uint8_t> packed; ///< data memory, LCD and store log

    /// With the allocator's bookkeeping and the tier's pointer to it.
    std::size_t bytes() const { return sizeof(Snapshot) + packed.capacity() + 48; }
};

namespace {

/// The first snapshot of a tier, kept in step order, whose step is past `step`.
template <typename Tier> auto firstAfter(Tier& tier, std::uint64_t step) {
    return std::upper_bound(tier.begin(), tier.end(), step,
                            [](std::uint64_t s, const auto& p) { return s < p->step; });
}

} // namespace

/// A travel in progress.
struct History::Travel {
    bool back = false;
    std::uint64_t from = 0;  ///< the step it began at
    std::uint64_t begun = 0; ///< a jump: the step its replay starts from
    Replay replay;
    /// A run back: from `end` on to `from`, no breakpoint word is about to run; the stretch
    /// from `segmentStart` (a snapshot's step) to `end` is being searched.
    std::uint64_t end = 0;
    std::uint64_t segmentStart = 0;
    bool inSegment = false;
    std::unique_ptr<Snapshot> origin; ///< a run back: the state it began at
    std::function<bool()> accept;     ///< a run back: the breakpoint steps that count
    std::uint64_t floor = 0;          ///< a run back goes no further back than this
};

History::History(Emulator& emulator, std::uint64_t firstSpacing)
    : emulator_(emulator), firstSpacing_(std::max(std::bit_ceil(firstSpacing), kCloseSnapshots)),
      spacing_(firstSpacing_), originData_(kDataWords), originLcd_(LcdSurface::kPixelCount),
      packing_(kMostPackedBytes), pixels_(LcdSurface::kPixelCount) {}

History::~History() = default;

void History::restart() {
    travel_.reset();
    coarse_.clear();
    close_.clear();
    coarseBytes_ = 0;
    closeBytes_ = 0;
    log_.clear();
    position_ = 0;
    length_ = 0;
    started_ = false;
    spacing_ = firstSpacing_;
    ++generation_;
}

bool History::putStart(Emulator& into) const {
    if (!started_) {
        return false;
    }
    const Snapshot& start = *coarse_.front();
    Machine& m = into.machine();
    m.regFile = originRegisters_;
    m.regBank = emulator_.machine().regBank;
    m.progPage = start.progPage;
    m.zFlag = start.zFlag;
    m.cFlag = start.cFlag;
    m.dataMem = originData_;
    into.lcd().assign(originLcd_.data());
    return true;
}

std::unique_ptr<History::Snapshot> History::capture() const {
    auto snapshot = std::make_unique<Snapshot>();
    const Machine& m = emulator_.machine();
    snapshot->step = position_;
    const auto bank = m.regFile.begin() + m.regBank * static_cast<std::ptrdiff_t>(kBankRegisters);
    std::copy_n(bank, kBankRegisters, snapshot->bank.begin());
    snapshot->progPage = m.progPage;
    snapshot->zFlag = m.zFlag;
    snapshot->cFlag = m.cFlag;
    const std::size_t size = pack(m.dataMem, log_, packing_.data());
    snapshot->packed.assign(packing_.begin(), packing_.begin() + static_cast<std::ptrdiff_t>(size));
    return snapshot;
}

void History::restore(const Snapshot& snapshot) {
    Machine& m = emulator_.machine();
    m.regFile = originRegisters_;
    std::copy(snapshot.bank.begin(), snapshot.bank.end(),
              m.regFile.begin() + m.regBank * static_cast<std::ptrdiff_t>(kBankRegisters));
    m.progPage = snapshot.progPage;
    m.zFlag = snapshot.zFlag;
    m.cFlag = snapshot.cFlag;
    unpack(snapshot.packed, originData_, originLcd_, m.dataMem, pixels_, log_);
    emulator_.lcd().assign(pixels_.data());
    position_ = snapshot.step;
}

void History::takeOrigin() {
    started_ = true;
    const Machine& m = emulator_.machine();
    originData_ = m.dataMem;
    std::copy_n(emulator_.lcd().data(), LcdSurface::kPixelCount, originLcd_.begin());
    originRegisters_ = m.regFile;
    coarse_.push_back(capture());
    coarseBytes_ += coarse_.back()->bytes();
}

std::size_t History::coarseBudget() const {
    const std::size_t fixed = originData_.capacity() * sizeof(Word) + originLcd_.capacity() +
                              pixels_.capacity() + kMostPackedBytes +
                              sizeof(std::uint64_t) * kDataWords; // the store log
    return kMemoryBound - fixed - kMaxClose * (sizeof(Snapshot) + kMostPackedBytes + 48);
}

std::uint64_t History::closeStride() const {
    return std::min(spacing_ / kCloseSnapshots, kWidestCloseStride);
}

void History::record() {
    if (position_ % spacing_ == 0) {
        if (position_ > coarse_.back()->step) {
            coarse_.push_back(capture());
            coarseBytes_ += coarse_.back()->bytes();
            if (coarseBytes_ > coarseBudget()) {
                thin();
            }
        }
    } else if (position_ % kTailStride == 0 && !hasClose(position_)) {
        keepClose(position_);
    }
}

bool History::hasClose(std::uint64_t step) const {
    const auto after = firstAfter(close_, step);
    return after != close_.begin() && (*std::prev(after))->step == step;
}

void History::keepClose(std::uint64_t near) {
    std::unique_ptr<Snapshot> snapshot = capture();
    closeBytes_ += snapshot->bytes();
    const std::uint64_t step = snapshot->step;
    close_.insert(firstAfter(close_, step), std::move(snapshot));
    if (close_.size() > kMaxClose) {
        const auto distance = [near](const auto& s) {
            return s->step > near ? s->step - near : near - s->step;
        };
        const auto farthest =
            std::max_element(close_.begin(), close_.end(), [&](const auto& a, const auto& b) {
                return distance(a) < distance(b);
            });
        closeBytes_ -= (*farthest)->bytes();
        close_.erase(farthest);
    }
}

void History::thin() {
    // Drops, oldest first, only as many of the snapshots a doubled spacing would not keep as
    // the bound asks, so the snapshots keep filling it: the start of the run at twice the
    // spacing of the rest. The spacing doubles once none is left to drop.
    while (coarseBytes_ > coarseBudget() && coarse_.size() > 1) {
        const auto dropped =
            std::find_if(coarse_.begin() + 1, coarse_.end(),
                         [this](const auto& s) { return s->step % (2 * spacing_) != 0; });
        if (dropped == coarse_.end()) {
            spacing_ *= 2;
            continue;
        }
        coarseBytes_ -= (*dropped)->bytes();
        coarse_.erase(dropped);
    }
    coarse_.shrink_to_fit();
}

RunResult History::run(std::uint64_t maxSteps, RunOptions options) {
    if (!started_) {
        takeOrigin();
    }
    const LastAdvance wanted = options.last;
    options.storeLog = &log_;
    std::uint64_t total = 0;
    for (;;) {
        const std::uint64_t left = maxSteps - total;
        // Runs in stretches that end where the next snapshot is due, advanced there.
        const std::uint64_t stride = std::min(spacing_, kTailStride);
        const std::uint64_t due = (position_ / stride + 1) * stride;
        const std::uint64_t chunk = std::min(left, due - position_);
        options.last = chunk < left || position_ + chunk == due ? LastAdvance::advance : wanted;
        options.stepsBefore = position_;
        const RunResult ran = emulator_.run(chunk, options);
        position_ += ran.steps;
        total += ran.steps;
        length_ = std::max(length_, position_);
        if (ran.end == RunEnd::illegal) {
            return {ran.end, total};
        }
        record();
        if (ran.end != RunEnd::budget || total == maxSteps) {
            if (options.last != wanted) {
                emulator_.machine().reg(kPC) =
                    static_cast<Word>((emulator_.machine().pc() - 1) & (kPageSize - 1));
            }
            return {ran.end, total};
        }
    }
}

const History::Snapshot* History::nearest(std::uint64_t n) const {
    const auto before = [n](const auto& tier) -> const Snapshot* {
        const auto after = firstAfter(tier, n);
        return after == tier.begin() ? nullptr : std::prev(after)->get();
    };
    const Snapshot* coarse = before(coarse_);
    const Snapshot* close = before(close_);
    return close != nullptr && close->step > coarse->step ? close : coarse;
}

History::Replay History::startReplay(std::uint64_t n, bool findBreakpoints) const {
    const std::uint64_t stride = closeStride();
    Replay replay{.target = n,
                  .findBreakpoints = findBreakpoints,
                  .stride = stride,
                  .keepFrom = n > kCloseSnapshots * stride ? n - kCloseSnapshots * stride : 0,
                  .found = std::nullopt,
                  .accept = {}};
    return replay;
}

bool History::replayFor(Replay& replay, std::uint64_t& budget) {
    const std::uint64_t stride = replay.stride;
    while (position_ < replay.target && budget > 0) {
        // Far from the target in one stretch; near it in strides, leaving close snapshots.
        const std::uint64_t next =
            std::min(position_ < replay.keepFrom
                         ? replay.keepFrom
                         : std::min(replay.target, (position_ / stride + 1) * stride),
                     position_ + std::min(budget, replay.target - position_));
        const RunOptions options{.ignoreBreakpoints = !replay.findBreakpoints,
                                 .storeLog = &log_,
                                 .stepsBefore = position_};
        const RunResult ran = emulator_.run(next - position_, options);
        position_ += ran.steps;
        budget -= std::min(budget, ran.steps);
        if (ran.end == RunEnd::breakpoint) {
            noteBreakpoint(replay);
            continue;
        }
        if (replay.findBreakpoints && emulator_.atBreakpoint()) {
            noteBreakpoint(replay);
        }
        if (position_ < replay.target && position_ >= replay.keepFrom && position_ % stride == 0 &&
            position_ % spacing_ != 0 && !hasClose(position_)) {
            keepClose(replay.target);
        }
    }
    return position_ >= replay.target;
}

void History::noteBreakpoint(Replay& replay) const {
    if (!replay.accept || replay.accept()) {
        replay.found = position_;
    }
}

std::optional<std::uint64_t> History::replay(std::uint64_t n, bool findBreakpoints) {
    Replay replay = startReplay(n, findBreakpoints);
    if (findBreakpoints && emulator_.atBreakpoint()) {
        noteBreakpoint(replay);
    }
    std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
    replayFor(replay, budget);
    return replay.found;
}

bool History::goTo(std::uint64_t n) {
    if (!beginGoTo(n)) {
        return false;
    }
    while (!continueTravel(std::numeric_limits<std::uint64_t>::max())) {
    }
    return true;
}

bool History::stepBack() {
    return position_ > 0 && goTo(position_ - 1);
}

std::uint64_t History::runBack() {
    beginRunBack();
    while (!continueTravel(std::numeric_limits<std::uint64_t>::max())) {
    }
    return travelEnd_.step;
}

bool History::beginGoTo(std::uint64_t n) {
    if (n > length_) {
        return false;
    }
    travel_ = std::make_unique<Travel>();
    travel_->from = position_;
    if (started_ && n != position_) {
        const Snapshot* from = nearest(n);
        if (position_ > n || position_ < from->step) {
            restore(*from);
        }
    }
    travel_->begun = position_;
    travel_->replay = startReplay(started_ ? n : position_, false);
    return true;
}

void History::beginRunBack(std::function<bool()> accept, std::uint64_t floor) {
    travel_ = std::make_unique<Travel>();
    travel_->back = true;
    travel_->accept = std::move(accept);
    travel_->floor = floor;
    travel_->from = position_;
    travel_->end = position_;
    if (started_ && position_ > 0) {
        travel_->origin = capture();
    }
}

bool History::continueTravel(std::uint64_t words) {
    if (!travel_) {
        return true;
    }
    Travel& travel = *travel_;
    if (!travel.back) {
        if (!replayFor(travel.replay, words)) {
            return false;
        }
        finishTravel(position_, false);
        return true;
    }
    while (started_ && travel.end > travel.floor) {
        if (!travel.inSegment) {
            const Snapshot* from = nearest(travel.end - 1);
            travel.segmentStart = from->step;
            restore(*from);
            travel.replay = startReplay(travel.end - 1, true);
            travel.replay.accept = travel.accept;
            if (emulator_.atBreakpoint()) {
                noteBreakpoint(travel.replay);
            }
            travel.inSegment = true;
        }
        if (!replayFor(travel.replay, words)) {
            return false;
        }
        travel.inSegment = false;
        if (const std::optional<std::uint64_t> found = travel.replay.found;
            found && *found >= travel.floor) {
            travel_.reset();
            goTo(*found);
            finishTravel(*found, true);
            return true;
        }
        travel.end = std::max(travel.segmentStart, travel.floor);
    }
    const std::uint64_t floor = travel.floor;
    const bool moved = started_ && travel.from > floor;
    travel_.reset();
    if (moved) {
        goTo(floor);
    }
    finishTravel(position_, false, floor > 0);
    return true;
}

void History::endTravel() {
    if (!travel_) {
        return;
    }
    std::unique_ptr<Travel> travel = std::move(travel_);
    if (travel->back) {
        if (travel->end == travel->from) {
            if (travel->origin) {
                restore(*travel->origin);
            }
        } else {
            goTo(travel->end);
        }
    }
    finishTravel(position_, false);
}

void History::finishTravel(std::uint64_t step, bool atBreakpoint, bool atFloor) {
    travel_.reset();
    travelEnd_ = {.step = step, .atBreakpoint = atBreakpoint, .atFloor = atFloor};
}

History::TravelProgress History::travelProgress() const {
    if (!travel_) {
        return {};
    }
    const Travel& travel = *travel_;
    if (!travel.back) {
        return {.done = position_ - travel.begun, .total = travel.replay.target - travel.begun};
    }
    const std::uint64_t searched =
        (travel.from - travel.end) +
        (travel.inSegment && position_ > travel.segmentStart ? position_ - travel.segmentStart : 0);
    return {.done = std::min(searched, travel.from), .total = travel.from};
}

std::optional<std::uint64_t> History::beforeLastStore(Word address) const {
    if (const std::optional<StoreLog::Store> store = log_.last(address)) {
        return store->step - 1;
    }
    return std::nullopt;
}

std::optional<Word> History::lastWordStore() const {
    return position_ == 0 ? std::nullopt : log_.storedAt(position_);
}

std::size_t History::memoryBytes() const {
    return originData_.capacity() * sizeof(Word) + originLcd_.capacity() + pixels_.capacity() +
           packing_.capacity() + sizeof(std::uint64_t) * kDataWords + coarseBytes_ + closeBytes_ +
           (coarse_.capacity() + close_.capacity()) * sizeof(void*);
}

} // namespace korin
