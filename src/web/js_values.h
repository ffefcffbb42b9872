#pragma once

#include "machine/instruction.h"
#include "machine/state_text.h"

#include <cstddef>
#include <cstdint>
#include <emscripten/val.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The conversions between the core's values and JavaScript's. Texts cross as UTF-16 JavaScript
// strings, Windows-1252 inside; byte and word arrays cross as copies, never as views of the
// module's memory, which moves when it grows.
namespace korin::web {

using emscripten::val;

/// A JavaScript string as Windows-1252, each character the code page lacks written as "?", as
/// the window reads its pane.
std::string fromJs(const std::u16string& text);

/// A line of a JavaScript editor as Windows-1252, with the way back from positions in the bytes
/// to positions in the string (UTF-16 units, as editors count them).
struct JsLine {
    explicit JsLine(const std::u16string& text);
    std::string bytes;
    /// The string position of a byte position; the end of the string for one at or past the end.
    std::size_t unitOf(std::size_t byte) const;
    /// The byte position of a string position: the byte made from the unit there.
    std::size_t byteOf(std::size_t unit) const;

private:
    std::vector<std::size_t> units_;
};

/// Windows-1252 text as a JavaScript string.
val toJs(std::string_view text);

/// A copy of the bytes as a Uint8Array.
val bytesToJs(std::span<const std::uint8_t> bytes);
/// A copy of the text's bytes as a Uint8Array: the contents of a file.
val bytesToJs(std::string_view bytes);
/// A copy of the words as a Uint16Array.
val wordsToJs(std::span<const Word> words);

/// Places of the program, each with a `name`, an `address` and a `line` (labels, call stack
/// frames), as an array of {name, address, line}.
template <typename Place> val placesToJs(const std::vector<Place>& places) {
    val out = val::array();
    for (const Place& place : places) {
        val entry = val::object();
        entry.set("name", toJs(place.name));
        entry.set("address", place.address);
        entry.set("line", place.line);
        out.call<void>("push", entry);
    }
    return out;
}

/// The number, or null.
val numberOrNull(std::optional<double> number);

/// A base named "dec", "hex" or "bin"; throws a JavaScript RangeError for any other name.
Base baseFromJs(const std::string& name);

/// Throws a JavaScript RangeError with the message: for arguments the core cannot take. Call it
/// before anything that needs destruction is made, since C++ unwinding does not run.
[[noreturn]] void throwRangeError(const std::string& message);

} // namespace korin::web
