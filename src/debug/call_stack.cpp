#include "debug/call_stack.h"

#include "emulator/word_parts.h"

#include <algorithm>

namespace korin {

namespace {

/// A mark of the frames is left every this many events, so a step is read back quickly.
constexpr std::size_t kMarkEvery = 4096;
/// The words the follower runs on the interpreter after a stop before it takes the default
/// engine.
constexpr std::uint64_t kInterpreted = 4096;

int returnAddress(int call) {
    return (call & ~(kPageSize - 1)) | ((call + 1) & (kPageSize - 1));
}

} // namespace

bool linksWord(Word word) {
    const WordOperation operation = wordParts(word).operation;
    return operation == WordOperation::branchLink || operation == WordOperation::movLink;
}

void CallStack::restart(const History& history, const Machine& program) {
    generation_ = history.generation();
    Machine& machine = follower_.machine();
    machine.progMem = program.progMem;
    ready_ = history.putStart(follower_);
    follower_.clearBreakpoints();
    calls_.reset();
    returns_.reset();
    for (int address = 0; address < kProgramWords; ++address) {
        if (linksWord(program.progMem[static_cast<std::size_t>(address)])) {
            calls_.set(static_cast<std::size_t>(address));
            returns_.set(static_cast<std::size_t>(returnAddress(address)));
            follower_.setBreakpoint(address, true);
            follower_.setBreakpoint(returnAddress(address), true);
        }
    }
    at_ = 0;
    stretch_ = false;
    arrived_ = false;
    jumped_ = false;
    frames_.clear();
    dropped_ = 0;
    logFrom_ = 0;
    logFrames_.clear();
    logDropped_ = 0;
    events_.clear();
    marks_.clear();
}

bool CallStack::update(const History& history, const Machine& program, std::uint64_t words) {
    if (history.generation() != generation_ || !ready_) {
        restart(history, program);
    }
    const std::uint64_t step = history.position();
    if (!ready_) {
        // The first word has not run: no call either.
        shown_.clear();
        shownDropped_ = 0;
        return true;
    }
    if (step < logFrom_) {
        restart(history, program);
    }
    if (step >= at_) {
        follow(step, words);
        if (at_ < step) {
            return false;
        }
        shown_ = frames_;
        shownDropped_ = dropped_;
        return true;
    }
    readBack(step);
    return true;
}

void CallStack::follow(std::uint64_t target, std::uint64_t words) {
    const std::uint64_t end = at_ + std::min(words, target - at_);
    if (calls_.none()) {
        // No linking word: no call ever opens.
        at_ = target;
        return;
    }
    while (at_ < end) {
        arrive();
        const Machine& machine = follower_.machine();
        const int address = machine.pcAddress();
        if (machine.progPage < kPageCount && calls_.test(static_cast<std::size_t>(address))) {
            if (!stepWord()) {
                break;
            }
            continue;
        }
        // The next stop is often near (a loop that calls), where the interpreter, which starts
        // a run at once, is the fastest; a stretch that goes on runs on the default engine.
        RunResult ran{RunEnd::budget, 0};
        if (!stretch_) {
            follower_.setEngine(Engine::interp);
            ran = follower_.run(std::min(end - at_, kInterpreted), RunOptions{});
        }
        if (ran.end == RunEnd::budget && at_ + ran.steps < end) {
            follower_.setEngine(defaultEngine());
            const RunResult more = follower_.run(end - at_ - ran.steps, RunOptions{});
            ran = {more.end, ran.steps + more.steps};
            // A piece that ends within the stretch: the next goes on with it on this engine.
            stretch_ = more.end == RunEnd::budget;
        }
        at_ += ran.steps;
        if (ran.steps > 0) {
            // It stands before a return address, if at all, by a jump: the word before one in
            // its page is a linking word, where the run stops.
            arrived_ = false;
            jumped_ = true;
        }
        if (ran.end == RunEnd::illegal) {
            // The history never goes past an illegal word.
            break;
        }
    }
    arrive();
}

void CallStack::arrive() {
    if (arrived_) {
        return;
    }
    arrived_ = true;
    const Machine& machine = follower_.machine();
    if (!jumped_ || machine.progPage >= kPageCount ||
        !returns_.test(static_cast<std::size_t>(machine.pcAddress()))) {
        return;
    }
    const int address = machine.pcAddress();
    for (std::size_t i = frames_.size(); i-- > 0;) {
        if (frames_[i].back == address) {
            popTo(i);
            return;
        }
    }
}

bool CallStack::stepWord() {
    Machine& machine = follower_.machine();
    const int address = machine.pcAddress();
    const Outcome outcome = follower_.executeInstruction();
    if (outcome == Outcome::illegal) {
        // The history never goes past an illegal word.
        return false;
    }
    follower_.advancePC();
    ++at_;
    arrived_ = false;
    jumped_ = false;
    if (outcome == Outcome::executed) {
        push({.call = address, .entry = machine.pcAddress(), .back = returnAddress(address)});
    }
    return true;
}

void CallStack::push(const CallFrame& frame) {
    Event event{.step = at_, .depth = 0, .frame = frame, .call = true, .kept = 0};
    apply(event, frames_, dropped_);
    event.depth = dropped_ + frames_.size();
    log(event);
}

void CallStack::popTo(std::size_t kept) {
    Event event{.step = at_,
                .depth = 0,
                .frame = {},
                .call = false,
                .kept = static_cast<std::uint32_t>(kept)};
    apply(event, frames_, dropped_);
    event.depth = dropped_ + frames_.size();
    log(event);
}

void CallStack::apply(const Event& event, std::vector<CallFrame>& frames, std::uint64_t& dropped) {
    if (!event.call) {
        frames.resize(event.kept);
        return;
    }
    if (frames.size() == kMostFrames) {
        frames.erase(frames.begin());
        ++dropped;
    }
    frames.push_back(event.frame);
}

void CallStack::log(const Event& event) {
    if (events_.size() == kMostEvents) {
        // The log starts again from the frames after this event.
        events_.clear();
        marks_.clear();
        logFrom_ = event.step;
        logFrames_ = frames_;
        logDropped_ = dropped_;
        return;
    }
    if (events_.size() % kMarkEvery == 0) {
        std::vector<CallFrame> frames = logFrames_;
        std::uint64_t dropped = logDropped_;
        if (!marks_.empty()) {
            frames = marks_.back().frames;
            dropped = marks_.back().dropped;
            for (std::size_t i = marks_.back().event; i < events_.size(); ++i) {
                apply(events_[i], frames, dropped);
            }
        }
        marks_.push_back(
            {.event = events_.size(), .frames = std::move(frames), .dropped = dropped});
    }
    events_.push_back(event);
}

void CallStack::dropOlderHalf() {
    // The log starts again from the frames of its middle mark, as they stood after the event
    // before it.
    const std::size_t half = marks_.size() / 2;
    const std::size_t first = marks_[half].event;
    logFrom_ = events_[first - 1].step;
    logFrames_ = std::move(marks_[half].frames);
    logDropped_ = marks_[half].dropped;
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(first));
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(half));
    for (Mark& mark : marks_) {
        mark.event -= first;
    }
}

void CallStack::readBack(std::uint64_t step) {
    // The events up to `step` are those before the first one past it.
    const auto end = std::upper_bound(events_.begin(), events_.end(), step,
                                      [](std::uint64_t s, const Event& e) { return s < e.step; });
    const auto upTo = static_cast<std::size_t>(end - events_.begin());
    shown_ = logFrames_;
    shownDropped_ = logDropped_;
    std::size_t from = 0;
    const auto mark = std::upper_bound(marks_.begin(), marks_.end(), upTo,
                                       [](std::size_t e, const Mark& m) { return e < m.event; });
    if (mark != marks_.begin()) {
        shown_ = std::prev(mark)->frames;
        shownDropped_ = std::prev(mark)->dropped;
        from = std::prev(mark)->event;
    }
    for (std::size_t i = from; i < upTo; ++i) {
        apply(events_[i], shown_, shownDropped_);
    }
}

std::optional<std::uint64_t> CallStack::firstAtMost(std::uint64_t most, std::uint64_t from,
                                                    std::uint64_t to, const History& history,
                                                    const Machine& program) {
    if (to <= from) {
        return std::nullopt;
    }
    update(history, program, UINT64_MAX);
    if (ready_ && to > at_) {
        // Ahead of the history: the run to come is the follower's too. Its calls and returns
        // all stay in the log, which would start again on the way, not just before `from`.
        if (events_.size() + (to - at_) > kMostEvents) {
            dropOlderHalf();
        }
        follow(to, to - at_);
    }
    // The depth changes only at events: the first step is one, then each event after it.
    const std::uint64_t first = std::max(from + 1, logFrom_);
    auto event = std::upper_bound(events_.begin(), events_.end(), first,
                                  [](std::uint64_t s, const Event& e) { return s < e.step; });
    std::uint64_t depth = logDropped_ + logFrames_.size();
    if (event != events_.begin()) {
        depth = std::prev(event)->depth;
    }
    if (depth <= most) {
        return first;
    }
    for (; event != events_.end() && event->step <= to; ++event) {
        if (event->depth <= most) {
            return event->step;
        }
    }
    return std::nullopt;
}

} // namespace korin
