#include "debug/line_counts.h"

#include "emulator/word_parts.h"

#include <algorithm>

namespace korin {
namespace {

/// Words ahead without a stop that make a batch long.
constexpr int kLongBatch = 256;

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
      own_(std::make_unique<Emulator>()), counts_(kAddresses), next_(kAddresses),
      stops_(kAddresses), onPath_(kAddresses, -1) {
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
    // The words run in batches that end before a word whose next address is not known from
    // the word alone: one that writes PC with a condition or a computed value, or halts.
    own_->clearBreakpoints();
    for (std::size_t a = 0; a < kAddresses; ++a) {
        next_[a] = static_cast<std::uint16_t>((a & ~std::size_t{kPageSize - 1}) |
                                              ((a + 1) & (kPageSize - 1)));
    }
    for (int a = 0; a < kProgramWords; ++a) {
        const WordParts parts = wordParts(own_->machine().progMem[static_cast<std::size_t>(a)]);
        const bool fixed =
            parts.operation == WordOperation::branch ||
            parts.operation == WordOperation::branchLink ||
            (parts.second == SecondOperand::imm &&
             (parts.operation == WordOperation::mov || parts.operation == WordOperation::movLink));
        const bool known = fixed && !parts.condition && parts.value != static_cast<Word>(a);
        if (parts.writesPc && known) {
            next_[static_cast<std::size_t>(a)] = parts.value;
        }
        stops_[static_cast<std::size_t>(a)] = parts.writesPc && !known;
        own_->setBreakpoint(a, stops_[static_cast<std::size_t>(a)]);
    }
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
    std::uint64_t* const counts = counts_.data();
    const std::uint16_t* const next = next_.data();
    const std::uint64_t one = add ? 1 : UINT64_MAX; // wraps: one off
    const std::uint64_t end = step_ + words;
    // The next step to leave a checkpoint at; the spacing changes only when one is left.
    const auto nextCheckpoint = [&] {
        return keepCheckpoints ? (step_ / spacing_ + 1) * spacing_ : UINT64_MAX;
    };
    std::uint64_t checkpoint = nextCheckpoint();
    const auto counted = [&](std::uint64_t ran) {
        step_ += ran;
        if (step_ == checkpoint) {
            keep();
            checkpoint = nextCheckpoint();
        }
    };
    while (step_ < end) {
        const std::size_t page = static_cast<std::size_t>(m.progPage) * kPageSize;
        const auto offset = static_cast<std::size_t>(m.pcOffset());
        if (!stops_[page + offset]) {
            // Straight on in a batch up to the next word that writes PC; a loop that no such
            // word ends goes on the fastest engine.
            std::size_t ahead = page + offset;
            int straight = 0;
            while (straight < kLongBatch && !stops_[ahead]) {
                ahead = next[ahead];
                ++straight;
            }
            const bool long_ = straight == kLongBatch;
            own_->setEngine(long_ ? defaultEngine() : Engine::interp);
            const std::uint64_t ran = own_->run(std::min(end, checkpoint) - step_).steps;
            if (long_) {
                walkLong(page + offset, ran, one);
            } else {
                std::size_t address = page + offset;
                for (std::uint64_t i = 0; i < ran; ++i) {
                    counts[address] += one;
                    address = next[address];
                }
            }
            counted(ran);
            continue;
        }
        own_->executeInstruction();
        own_->advancePC();
        counts[page + offset] += one;
        counted(1);
        if (step_ == end || addressOf(m) != page + offset) {
            continue;
        }
        // The word runs again: one that leaves the machine as it found it does so for ever.
        if (own_->run(1, RunOptions{.stopAtHalt = true}).end != RunEnd::halted) {
            counts[page + offset] += one;
            counted(1);
            continue;
        }
        haltStep_ = step_;
        haltAddress_ = page + offset;
        const std::uint64_t rest = end - step_;
        counts[page + offset] += add ? rest : 0 - rest;
        step_ = end;
    }
}

void LineCounter::walkLong(std::size_t from, std::uint64_t words, std::uint64_t one) {
    std::uint64_t* const counts = counts_.data();
    std::size_t address = from;
    for (std::uint64_t left = words; left > 0; --left) {
        if (const std::int32_t seen = onPath_[address]; seen >= 0) {
            // Round the loop from here on: each of its words as often as the rounds take it.
            const auto first = static_cast<std::size_t>(seen);
            const std::size_t length = path_.size() - first;
            const std::uint64_t rounds = left / length;
            const std::uint64_t rest = left % length;
            for (std::size_t i = first; i < path_.size(); ++i) {
                counts[path_[i]] += one * (rounds + (i - first < rest ? 1 : 0));
            }
            break;
        }
        onPath_[address] = static_cast<std::int32_t>(path_.size());
        path_.push_back(address);
        counts[address] += one;
        address = next_[address];
    }
    for (const std::size_t a : path_) {
        onPath_[a] = -1;
    }
    path_.clear();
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
