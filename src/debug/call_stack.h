#pragma once

// The subroutines open at any step of a run, for Step Over, Step Out and the call stack.
//
// A call is a linking word that runs: `bl` (a branch with its link bit) or a `mov` to PC with
// its link bit, both of which put their own offset into r6 and jump. The frame it opens
// returns to the word after the call in the call's page (offset + 1, wrapping within the page
// as straight-line execution does).
//
// A return is a word that writes PC (whatever it computes, so `ret`, a branch or a load into
// PC alike) and lands on the return address of an open frame. The frames are searched from the
// innermost outwards, and the first that matches is closed together with every frame inside
// it, which the program has left without returning. So:
//   - r6 may be saved anywhere (data memory, another register) and brought back, or the return
//     address computed otherwise: only where PC lands counts, not how.
//   - In a recursion every frame of one call site has the same return address; a return closes
//     the innermost of them only.
//   - A frame whose subroutine jumps away for good stays open until a return lands on its
//     address or one outside it; frames past kMostFrames drop the outermost.
//   - Coming to a return address without writing PC (a conditional call skipped, the word
//     before it run straight on) is no return; neither is a call that lands on one.
//   - A return of `add pc r6 #1` from a call on another page than 0 lands on page 0 and is no
//     return of that frame, since the program does not come back to the call.
//
// Nothing is logged by the executor or the history. A follower, an emulator of its own, runs
// the history's run again from its step 0 with a breakpoint on every linking word and every
// return address, so the engines run the stretches between (the interpreter the first few
// thousand words after a stop, since it starts at once, then the default engine) and only the
// linking words run one by one; it logs each call and return with its step. A program without
// a linking word is not followed at all. The frames at a step up
// to the follower's are read back from that log (a step back, a jump on the timeline), later
// ones are followed on to; a restart of the history (Assemble, Reset, inputs by hand) starts
// the follower again from the new step 0, dropping what it had followed.
//
// Following on is done in pieces: update() runs the follower at most about the words it is
// given and says whether it reached the history's step, so that a frontend asks again after
// a long run (billions of words are seconds of following) and stays responsive meanwhile. A
// piece that stops short leaves the follower where a target would have: the next one goes on
// from there at the same speed.

#include "debug/history.h"
#include "emulator/emulator.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace korin {

/// A subroutine call that has not returned.
struct CallFrame {
    int call = 0;  ///< the program address of the calling word
    int entry = 0; ///< where it went: the subroutine's first word
    int back = 0;  ///< its return address, the word after the call

    friend bool operator==(const CallFrame&, const CallFrame&) = default;
};

/// Whether a word is a linking word: `bl` or a `mov` to PC with its link bit, a call when it runs.
bool linksWord(Word word);

class CallStack {
public:
    /// The most frames kept open; a deeper call drops the outermost.
    static constexpr std::size_t kMostFrames = 1024;
    /// The most calls and returns kept in the log; beyond them it starts again from the
    /// follower's step, and earlier steps are followed again from step 0.
    static constexpr std::size_t kMostEvents = std::size_t{1} << 20;
    /// The most words firstAtMost looks ahead of the history's step.
    static constexpr std::uint64_t kMostAhead = kMostEvents / 4;

    CallStack() = default;
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;

    /// The words a piece of following runs between two looks at a frontend's clock.
    static constexpr std::uint64_t kPiece = std::uint64_t{1} << 16;

    /// Brings the frames to the history's current step, `program` being the machine the history
    /// runs (its program memory and line map are read): read back from the log, or followed on
    /// to by at most about `words` words. True once frames() and depth() are of that step.
    bool update(const History& history, const Machine& program, std::uint64_t words);
    /// The frames open at the step of the last complete update, outermost first.
    const std::vector<CallFrame>& frames() const { return shown_; }
    /// How many frames are open there, those dropped past kMostFrames included.
    std::uint64_t depth() const { return shownDropped_ + shown_.size(); }
    /// The first step after `from`, up to `to`, at which at most `most` frames are open (the
    /// return Step Over and Step Out wait for); nothing when none is. `to` may lie past the
    /// history's step: the follower runs on ahead of it, since the run to come is determined.
    /// Asked once an update is complete, with `from` the history's step and `to - from` at most
    /// kMostAhead, it follows the words up to `to` only, and the log keeps every step between.
    std::optional<std::uint64_t> firstAtMost(std::uint64_t most, std::uint64_t from,
                                             std::uint64_t to, const History& history,
                                             const Machine& program);

private:
    struct Event {
        std::uint64_t step = 0;
        std::uint64_t depth = 0; ///< frames open after it
        CallFrame frame;         ///< a call's frame
        bool call = false;       ///< otherwise a return to `kept` frames
        std::uint32_t kept = 0;
    };
    /// The frames as they stood before an event of the log.
    struct Mark {
        std::size_t event = 0;
        std::vector<CallFrame> frames;
        std::uint64_t dropped = 0;
    };

    /// Starts the follower at step 0 of a new run, or again at the start of this one.
    void restart(const History& history, const Machine& program);
    /// Runs the follower on toward step `target` by at most about `words` words, logging its
    /// calls and returns.
    void follow(std::uint64_t target, std::uint64_t words);
    /// The word at the follower's PC is about to run: a return when it was reached by a write
    /// to PC and is the return address of an open frame.
    void arrive();
    /// Runs the linking word at the follower's PC; false when it is illegal.
    bool stepWord();
    void push(const CallFrame& frame);
    void popTo(std::size_t kept);
    void log(const Event& event);
    /// Drops the older half of the log, which then covers fewer steps back.
    void dropOlderHalf();
    /// The frames at a step of the log into shown_.
    void readBack(std::uint64_t step);
    static void apply(const Event& event, std::vector<CallFrame>& frames, std::uint64_t& dropped);

    Emulator follower_;
    bool ready_ = false;
    std::uint64_t generation_ = UINT64_MAX;
    std::bitset<kProgramWords> calls_;   ///< addresses of linking words
    std::bitset<kProgramWords> returns_; ///< return addresses of those words
    std::uint64_t at_ = 0;               ///< the follower's step
    /// The last piece ended within a stretch on the default engine, not at a stop.
    bool stretch_ = false;
    bool arrived_ = false;          ///< the word at the follower's PC was looked at
    bool jumped_ = false;           ///< the follower's last word wrote PC
    std::vector<CallFrame> frames_; ///< open at the follower's step
    std::uint64_t dropped_ = 0;
    /// The log covers steps from logFrom_ on, starting from these frames.
    std::uint64_t logFrom_ = 0;
    std::vector<CallFrame> logFrames_;
    std::uint64_t logDropped_ = 0;
    std::vector<Event> events_;
    std::vector<Mark> marks_; ///< every kMarkEvery events
    std::vector<CallFrame> shown_;
    std::uint64_t shownDropped_ = 0;
};

} // namespace korin
