// The session's subroutine commands: Step Over, Step Out and the call stack (call_stack.h).

#include "workbench/session.h"

namespace korin {

std::optional<std::string> Session::stepOver() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    const std::uint64_t depth = calls_.depth(workbench_.history(), workbench_.machine());
    return runToDepth(depth, linksWord(workbench_.machine().wordAtPC()) ? UINT64_MAX : 1);
}

std::optional<std::string> Session::stepOut() {
    if (std::optional<std::string> refused = refusal()) {
        return refused;
    }
    const std::uint64_t depth = calls_.depth(workbench_.history(), workbench_.machine());
    if (depth == 0) {
        return session_text::kNoSubroutine;
    }
    return runToDepth(depth - 1, UINT64_MAX);
}

std::optional<std::string> Session::runToDepth(std::uint64_t depth, std::uint64_t maxSteps) {
    if (std::optional<std::string> refused =
            run({.toLine = 0, .stopAtHalt = true, .maxSteps = maxSteps})) {
        return refused;
    }
    depthGoal_ = depth;
    goalGeneration_ = workbench_.history().generation();
    return std::nullopt;
}

std::uint64_t Session::untilReturn(std::uint64_t words) {
    if (!depthGoal_) {
        return words;
    }
    const std::uint64_t since = workbench_.position();
    const std::optional<std::uint64_t> returned = calls_.firstAtMost(
        *depthGoal_, since, since + words, workbench_.history(), workbench_.machine());
    return returned ? *returned - since : words;
}

bool Session::returnedSince(std::uint64_t since) {
    if (!depthGoal_) {
        return false;
    }
    const History& history = workbench_.history();
    // A Reset on the way closed every call. Otherwise the chunk ended at the return, if it
    // reached it (untilReturn).
    return history.generation() != goalGeneration_ ||
           calls_.firstAtMost(*depthGoal_, since, workbench_.position(), history,
                              workbench_.machine());
}

std::vector<StackFrame> Session::callStack() {
    const Machine& machine = workbench_.machine();
    const std::vector<CallFrame>& frames = calls_.frames(workbench_.history(), machine);
    const auto lineAt = [&machine](int address) {
        return machine.lineMap[static_cast<std::size_t>(address)];
    };
    const auto name = [this](int entry) {
        std::string label = workbench_.labels() ? workbench_.labels()(entry) : std::string();
        return label.empty() ? std::to_string(entry) : label;
    };
    std::vector<StackFrame> stack;
    int address = machine.pcAddress();
    int line = machine.lineAtPC();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        stack.push_back({.name = name(frame->entry), .address = address, .line = line});
        address = frame->call;
        line = lineAt(address);
    }
    stack.push_back({.name = session_text::kProgramFrame, .address = address, .line = line});
    return stack;
}

} // namespace korin
