#pragma once

#include "emulator/emulator.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace korin {

/// Where a line goes in an edit that replaced `removed` whole lines after line `first` with
/// `inserted` new ones, as Breakpoints::edit moves them; nothing for a removed line.
std::optional<int> movedLine(int line, int first, int removed, int inserted);

/// The breakpoints of the source lines (1-based) and the program addresses they stand for.
/// Lines are the user's; after each assembly map() finds each line's words through the line
/// map, and install() puts their addresses into an Emulator. A line that holds no word (blank,
/// label only, `org`) is hollow: it keeps its breakpoint but is never hit. Edits move the
/// breakpoints and the mapped words with their lines until the next assembly.
class Breakpoints {
public:
    /// Sets or clears the breakpoint of a line.
    void set(int line, bool on);
    /// Flips the breakpoint of a line; returns whether it now has one.
    bool toggle(int line);
    bool has(int line) const { return lines_.contains(line); }
    /// Removes every breakpoint (the one-shot one too).
    void clear();
    /// The lines with a breakpoint, in order.
    const std::set<int>& lines() const { return lines_; }

    /// Moves breakpoints for an edit that replaced `removed` whole lines after line `first`
    /// with `inserted` new ones: the lines after them shift, the removed ones lose their
    /// breakpoints, and `first` itself keeps its own. New lines hold no words until the next
    /// assembly.
    void edit(int first, int removed, int inserted);

    /// Finds the words of every line in the line map of a freshly assembled machine.
    void map(const Machine& machine);
    /// The program addresses of a line's words since the last map(), in address order.
    std::vector<int> addressesOf(int line) const;
    /// The line a program address's word belongs to since the last map(), moved with the
    /// edits since; 0 for an address no line assembled a word to.
    int lineOf(int address) const;
    /// Whether a line with a breakpoint holds no word, so that it is never hit.
    bool hollow(int line) const { return has(line) && addressesOf(line).empty(); }

    /// A breakpoint used for one run (run to cursor), beside those of the lines.
    void setOneShot(int line) { oneShot_ = line; }
    void clearOneShot() { oneShot_.reset(); }
    std::optional<int> oneShot() const { return oneShot_; }
    /// For one travel, the words of this line alone stop it ("back to the last run of a
    /// line"); the others stay set.
    void setOnly(std::optional<int> line) { only_ = line; }

    /// Replaces the emulator's breakpoints with the addresses of every line's words and of the
    /// one-shot line's.
    void install(Emulator& emulator) const;

private:
    std::set<int> lines_;
    std::optional<int> oneShot_;
    std::optional<int> only_;
    std::map<int, std::vector<int>> words_; ///< the addresses of each line with words
};

} // namespace korin
