#include "debug/history.h"

#include <algorithm>
#include <bit>

namespace korin {
namespace {

/// When there are more coarse snapshots than this, every other one goes and the spacing
/// doubles; 10^9 words still fit at the first spacing.
constexpr std::size_t kMaxCoarse = 160;
/// Close snapshots per coarse span, so that a step back replays at most spacing / 32 words.
constexpr std::uint64_t kCloseSnapshots = 32;

} // namespace

/// The state of a step as one value: the processor state, the LCD picture and the store log.
/// Program memory and the line map, which no word changes, are not part of it.
struct History::Snapshot {
    /// Taken with a copy of the log; capture fills in the rest.
    explicit Snapshot(const StoreLog& stores) : log(stores) {}

    std::uint64_t step = 0;
    ProcessorState processor;
    LcdSurface::Pixels lcd;
    StoreLog log;

    static constexpr std::size_t kBytes = sizeof(Word) * kDataWords + LcdSurface::kPixelCount +
                                          sizeof(std::uint64_t) * kDataWords + 1024;
};

namespace {

/// The first snapshot of a tier, kept in step order, whose step is past `step`.
template <typename Tier> auto firstAfter(Tier& tier, std::uint64_t step) {
    return std::upper_bound(tier.begin(), tier.end(), step,
                            [](std::uint64_t s, const auto& p) { return s < p->step; });
}

} // namespace

History::History(Emulator& emulator, std::uint64_t firstSpacing)
    : emulator_(emulator), firstSpacing_(std::max(std::bit_ceil(firstSpacing), kCloseSnapshots)),
      spacing_(firstSpacing_) {}

History::~History() = default;

void History::restart() {
    retire(coarse_);
    retire(close_);
    log_.clear();
    position_ = 0;
    length_ = 0;
    started_ = false;
    spacing_ = firstSpacing_;
    closeSpan_ = 0;
}

void History::retire(Tier& tier) {
    for (auto& snapshot : tier) {
        spare_.push_back(std::move(snapshot));
    }
    tier.clear();
}

std::unique_ptr<History::Snapshot> History::fresh() {
    if (spare_.empty()) {
        return std::make_unique<Snapshot>(log_);
    }
    std::unique_ptr<Snapshot> snapshot = std::move(spare_.back());
    spare_.pop_back();
    snapshot->log = log_;
    return snapshot;
}

History::Snapshot& History::capture(std::uint64_t step) {
    std::unique_ptr<Snapshot> snapshot = fresh();
    snapshot->step = step;
    snapshot->processor = emulator_.machine().processor();
    snapshot->lcd = emulator_.lcd().pixels();
    auto& tier = step % spacing_ == 0 ? coarse_ : close_;
    return **tier.insert(firstAfter(tier, step), std::move(snapshot));
}

void History::restore(const Snapshot& snapshot) {
    emulator_.machine().processor() = snapshot.processor;
    emulator_.lcd().assign(snapshot.lcd);
    log_ = snapshot.log;
    position_ = snapshot.step;
}

void History::takeOrigin() {
    started_ = true;
    capture(0);
}

void History::record() {
    if (position_ % spacing_ != 0 || position_ <= coarse_.back()->step) {
        return;
    }
    capture(position_);
    if (coarse_.size() > kMaxCoarse) {
        thin();
    }
}

void History::thin() {
    spacing_ *= 2;
    Tier kept;
    for (auto& snapshot : coarse_) {
        (snapshot->step % spacing_ == 0 ? kept : spare_).push_back(std::move(snapshot));
    }
    coarse_ = std::move(kept);
    retire(close_); // the close spacing follows the coarse one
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
        // Runs in stretches that end where the next coarse snapshot is due, advanced there.
        const std::uint64_t due = (position_ / spacing_ + 1) * spacing_;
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

std::optional<std::uint64_t> History::replay(std::uint64_t n, bool findBreakpoints) {
    const std::uint64_t span = n / spacing_ * spacing_;
    if (closeSpan_ != span) {
        retire(close_);
        closeSpan_ = span;
    }
    const std::uint64_t closeSpacing = spacing_ / kCloseSnapshots;
    std::optional<std::uint64_t> found;
    if (findBreakpoints && emulator_.atBreakpoint()) {
        found = position_;
    }
    while (position_ < n) {
        const std::uint64_t next = std::min(n, (position_ / closeSpacing + 1) * closeSpacing);
        const RunOptions options{
            .ignoreBreakpoints = !findBreakpoints, .storeLog = &log_, .stepsBefore = position_};
        const RunResult ran = emulator_.run(next - position_, options);
        position_ += ran.steps;
        if (ran.end == RunEnd::breakpoint) {
            found = position_;
            continue;
        }
        if (findBreakpoints && emulator_.atBreakpoint()) {
            found = position_;
        }
        const bool inSpan = position_ > span && position_ < span + spacing_;
        if (position_ < n && inSpan && position_ % closeSpacing == 0 &&
            std::none_of(close_.begin(), close_.end(),
                         [this](const auto& s) { return s->step == position_; })) {
            capture(position_);
        }
    }
    return found;
}

bool History::goTo(std::uint64_t n) {
    if (n > length_) {
        return false;
    }
    if (!started_ || n == position_) {
        return true;
    }
    const Snapshot* from = nearest(n);
    if (position_ > n || position_ < from->step) {
        restore(*from);
    }
    replay(n, false);
    return true;
}

bool History::stepBack() {
    return position_ > 0 && goTo(position_ - 1);
}

std::uint64_t History::runBack() {
    if (!started_ || position_ == 0) {
        return position_;
    }
    std::uint64_t end = position_;
    for (;;) {
        const Snapshot* from = nearest(end - 1);
        const std::uint64_t start = from->step;
        restore(*from);
        if (const std::optional<std::uint64_t> found = replay(end - 1, true)) {
            goTo(*found);
            return *found;
        }
        if (start == 0) {
            goTo(0);
            return 0;
        }
        end = start;
    }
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
    return (coarse_.size() + close_.size() + spare_.size()) * Snapshot::kBytes;
}

} // namespace korin
