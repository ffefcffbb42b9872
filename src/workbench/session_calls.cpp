// The session's subroutine commands: Step Over, Step Out and the call stack (call_stack.h).

#include "workbench/session.h"

namespace korin {

bool Session::forASlice(const std::function<bool()>& piece) {
    const Clock::time_point begun = clock_();
    bool done = false;
    do {
        done = piece();
    } while (!done && clock_() - begun < RunPacer::kSlice);
    return done;
}

bool Session::followCalls() {
    return forASlice([this] {
        return calls_.update(workbench_.history(), workbench_.machine(), CallStack::kPiece);
    });
}

std::optional<std::string> Session::stepOver() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    return runToGoal({.generation = 0,
                      .plain = !linksWord(workbench_.machine().wordAtPC()),
                      .out = false,
                      .depth = std::nullopt});
}

std::optional<std::string> Session::stepOut() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    return runToGoal({.generation = 0, .plain = false, .out = true, .depth = std::nullopt});
}

std::optional<std::string> Session::runToGoal(StepGoal goal) {
    goal.generation = workbench_.history().generation();
    if (!goal.plain && followCalls()) {
        const std::uint64_t depth = calls_.depth();
        if (goal.out && depth == 0) {
            return session_text::kNoSubroutine;
        }
        goal.depth = goal.out ? depth - 1 : depth;
    }
    if (std::optional<std::string> refused =
            run({.toLine = 0, .stopAtHalt = true, .maxSteps = goal.plain ? 1 : UINT64_MAX})) {
        return refused;
    }
    goal_ = goal;
    return std::nullopt;
}

std::optional<Slice> Session::catchUp() {
    if (!goal_ || goal_->plain || goal_->depth) {
        return std::nullopt;
    }
    if (workbench_.history().generation() != goal_->generation) {
        // A Reset while following closed every call.
        return finish(StopCause::stepped);
    }
    if (!followCalls()) {
        const Clock::time_point now = clock_();
        const bool redraw = now - lastFrame_ >= WordPace::kFrame;
        if (redraw) {
            lastFrame_ = now;
        }
        return Slice{.active = true, .next = now, .redraw = redraw, .stop = std::nullopt};
    }
    const std::uint64_t depth = calls_.depth();
    if (goal_->out && depth == 0) {
        Slice ended = finish(StopCause::stepped);
        ended.stop->description = session_text::kNoSubroutine;
        return ended;
    }
    goal_->depth = goal_->out ? depth - 1 : depth;
    // The run's pace starts now, not when the following began.
    beginChunks();
    return std::nullopt;
}

std::uint64_t Session::untilReturn(std::uint64_t words) {
    if (!goal_ || goal_->plain) {
        return words;
    }
    const std::uint64_t since = workbench_.position();
    const std::uint64_t ahead = std::min(words, CallStack::kMostAhead);
    const std::optional<std::uint64_t> returned = calls_.firstAtMost(
        *goal_->depth, since, since + ahead, workbench_.history(), workbench_.machine());
    return returned ? *returned - since : ahead;
}

bool Session::returnedSince(std::uint64_t since) {
    if (!goal_) {
        return false;
    }
    const History& history = workbench_.history();
    // A Reset on the way closed every call. Otherwise the chunk ended at the return, if it
    // reached it (untilReturn).
    return goal_->plain || history.generation() != goal_->generation ||
           calls_.firstAtMost(*goal_->depth, since, workbench_.position(), history,
                              workbench_.machine());
}

std::optional<std::string> Session::carryOn() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    if (!carried_ || carried_->generation != workbench_.history().generation() ||
        carried_->step != workbench_.position()) {
        return session_text::kNothingToCarryOn;
    }
    const Carried carried = *carried_;
    if (std::optional<std::string> refused = run(carried.request)) {
        return refused;
    }
    goal_ = carried.goal;
    return std::nullopt;
}

CallStackAnswer Session::callStack() {
    const Machine& machine = workbench_.machine();
    int address = machine.pcAddress();
    int line = machine.lineAtPC();
    if (!followCalls()) {
        return {.complete = false,
                .frames = {{.name = session_text::kFollowing, .address = address, .line = line}}};
    }
    const std::vector<CallFrame>& frames = calls_.frames();
    const auto lineAt = [&machine](int at) {
        return machine.lineMap[static_cast<std::size_t>(at)];
    };
    const auto name = [this](int entry) {
        std::string label = workbench_.labels() ? workbench_.labels()(entry) : std::string();
        return label.empty() ? std::to_string(entry) : label;
    };
    CallStackAnswer answer;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        answer.frames.push_back({.name = name(frame->entry), .address = address, .line = line});
        address = frame->call;
        line = lineAt(address);
    }
    answer.frames.push_back(
        {.name = session_text::kProgramFrame, .address = address, .line = line});
    return answer;
}

} // namespace korin
