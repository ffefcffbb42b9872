#include "debug/line_counts.h"

#include <algorithm>

namespace korin {
namespace {

std::size_t addressOf(const Machine& m) {
    return static_cast<std::size_t>(m.progPage) * kPageSize +
           static_cast<std::size_t>(m.pcOffset());
}

} // namespace

std::size_t LineCounter::Checkpoint::bytes() const {
    return sizeof(Checkpoint) + addresses.capacity() * sizeof(std::uint32_t) +
           counts.capacity() * sizeof(std::uint64_t);
}

LineCounter::LineCounter(std::uint64_t spacing)
    : firstSpacing_(std::max<std::uint64_t>(spacing, 1)), spacing_(firstSpacing_),
      own_(std::make_unique<Emulator>()), counts_(kAddresses) {
    own_->setEngine(Engine::interp);
}

LineCounter::~LineCounter() = default;

void LineCounter::startOver(const History& history, const Emulator& live) {
    std::fill(counts_.begin(), counts_.end(), 0);
    step_ = 0;
    haltStep_.reset();
    checkpoints_.clear();
    checkpointBytes_ = 0;
    spacing_ = firstSpacing_;
    own_->machine().program() = live.machine().program();
    if (history.putStart(*own_)) {
        generation_ = history.generation();
        keep();
    } else {
        // Nothing ran yet: step 0 is taken when the first word runs.
        generation_.reset();
    }
}

bool LineCounter::update(const History& history, const Emulator& live, std::uint64_t words) {
    if (generation_ != history.generation()) {
        startOver(history, live);
        if (!generation_) {
            return true;
        }
    }
    const std::uint64_t target = history.position();
    const auto throughHalt = [&] {
        if (haltStep_ && step_ >= *haltStep_ && target >= *haltStep_) {
            counts_[haltAddress_] += target - step_; // wraps as it should when going back
            step_ = target;
        }
        return step_ == target;
    };
    if (throughHalt()) {
        return true;
    }
    const Checkpoint* const next = above(target);
    if (target < step_ || (next && next->step - target < target - step_)) {
        back(live, target);
        return true;
    }
    count(std::min(words, target - step_), true, true);
    if (step_ == target && (checkpoints_.empty() || checkpoints_.back().step < step_)) {
        keep();
    }
    return throughHalt();
}

void LineCounter::count(std::uint64_t words, bool add, bool keepCheckpoints) {
    Machine& m = own_->machine();
    const auto ran = [&](std::size_t address, std::uint64_t times) {
        if (add) {
            counts_[address] += times;
        } else {
            counts_[address] -= times;
        }
        step_ += times;
        if (keepCheckpoints && step_ % spacing_ == 0) {
            keep();
        }
    };
    for (std::uint64_t left = words; left > 0;) {
        const std::size_t address = addressOf(m);
        own_->executeInstruction();
        own_->advancePC();
        ran(address, 1);
        --left;
        if (left == 0 || addressOf(m) != address) {
            continue;
        }
        // The word runs again: one that leaves the machine as it found it does so for ever.
        const RunEnd end = own_->run(1, RunOptions{.stopAtHalt = true}).end;
        ran(address, 1);
        --left;
        if (end == RunEnd::halted) {
            haltStep_ = step_ - 1;
            haltAddress_ = address;
            ran(address, left);
            left = 0;
        }
    }
}

void LineCounter::keep() {
    const auto at =
        std::lower_bound(checkpoints_.begin(), checkpoints_.end(), step_,
                         [](const Checkpoint& c, std::uint64_t s) { return c.step < s; });
    if (at != checkpoints_.end() && at->step == step_) {
        return;
    }
    Checkpoint checkpoint{.step = step_, .addresses = {}, .counts = {}};
    for (std::size_t a = 0; a < kAddresses; ++a) {
        if (counts_[a] != 0) {
            checkpoint.addresses.push_back(static_cast<std::uint32_t>(a));
            checkpoint.counts.push_back(counts_[a]);
        }
    }
    checkpointBytes_ += checkpoint.bytes();
    checkpoints_.insert(at, std::move(checkpoint));
    thin();
}

void LineCounter::thin() {
    while (checkpointBytes_ > kCheckpointBound && checkpoints_.size() > 1) {
        spacing_ *= 2;
        // The start stays: every step has counts at or above it to come back from.
        const auto dropped =
            std::remove_if(checkpoints_.begin() + 1, checkpoints_.end(),
                           [this](const Checkpoint& c) { return c.step % spacing_ != 0; });
        checkpoints_.erase(dropped, checkpoints_.end());
        checkpointBytes_ = 0;
        for (const Checkpoint& c : checkpoints_) {
            checkpointBytes_ += c.bytes();
        }
    }
}

const LineCounter::Checkpoint* LineCounter::above(std::uint64_t step) const {
    const auto at =
        std::lower_bound(checkpoints_.begin(), checkpoints_.end(), step,
                         [](const Checkpoint& c, std::uint64_t s) { return c.step < s; });
    return at == checkpoints_.end() ? nullptr : &*at;
}

void LineCounter::load(const Checkpoint& checkpoint) {
    std::fill(counts_.begin(), counts_.end(), 0);
    for (std::size_t i = 0; i < checkpoint.addresses.size(); ++i) {
        counts_[checkpoint.addresses[i]] = checkpoint.counts[i];
    }
    step_ = checkpoint.step;
}

void LineCounter::back(const Emulator& live, std::uint64_t target) {
    const Checkpoint* const next = above(target);
    if (next && (step_ < target || next->step < step_)) {
        load(*next);
    }
    if (haltStep_ && *haltStep_ >= target && step_ > *haltStep_) {
        counts_[haltAddress_] -= step_ - *haltStep_;
        step_ = *haltStep_;
    }
    // The words from the target up to the counts taken are counted off, from the history's
    // machine at the target.
    const std::uint64_t words = step_ - target;
    copyMachine(live);
    step_ = target;
    count(words, false, false);
    copyMachine(live);
    step_ = target;
}

void LineCounter::copyMachine(const Emulator& live) {
    own_->machine().processor() = live.machine().processor();
    own_->lcd().assign(live.lcd().data());
}

} // namespace korin
