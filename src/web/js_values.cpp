/*
 * Carries text, bytes, words and numbers between the core and JavaScript. Text passes through the
 * Windows-1252 conversion, and JsLine also keeps a table that maps positions both ways.
 */
#include "web/js_values.h"

#include "machine/windows1252.h"

#include <algorithm>

namespace korin::web {

std::string fromJs(const std::u16string& text) {
    return windows1252::fromUtf16(text);
}

// The conversion fills units_ with the string position of each byte.
JsLine::JsLine(const std::u16string& text) {
    bytes = windows1252::fromUtf16(text, &units_);
}

// The byte is capped at bytes.size(), so units_ needs an entry there too, holding the end of the
// string.
std::size_t JsLine::unitOf(std::size_t byte) const {
    return units_[std::min(byte, bytes.size())];
}

// With units_ 0, 1, 3, unit 2 finds the entry 3 at index 2 and gives byte 1.
std::size_t JsLine::byteOf(std::size_t unit) const {
    // units_ rises with the bytes; the last byte whose unit is not past `unit` holds it.
    const auto after = std::upper_bound(units_.begin(), units_.end(), unit);
    return static_cast<std::size_t>(after - units_.begin()) - 1;
}

val toJs(std::string_view text) {
    return val(windows1252::toUtf16(text));
}

// The typed array constructor copies the view at once, so the span need only live for this call.
val bytesToJs(std::span<const std::uint8_t> bytes) {
    return val::global("Uint8Array")
        .new_(val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
}

val bytesToJs(std::string_view bytes) {
    return bytesToJs(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

val wordsToJs(std::span<const Word> words) {
    return val::global("Uint16Array")
        .new_(val(emscripten::typed_memory_view(words.size(), words.data())));
}

val numberOrNull(std::optional<double> number) {
    return number ? val(*number) : val::null();
}

Base baseFromJs(const std::string& name) {
    if (name == "dec") {
        return Base::decimal;
    }
    if (name == "hex") {
        return Base::hexadecimal;
    }
    if (name == "bin") {
        return Base::binary;
    }
    throwRangeError("base must be \"dec\", \"hex\" or \"bin\", not \"" + name + "\"");
}

void throwRangeError(const std::string& message) {
    val::global("RangeError").new_(val(message)).throw_();
}

} // namespace korin::web
