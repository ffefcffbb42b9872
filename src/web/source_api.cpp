#include "web/source_api.h"

#include "grading/inputs.h"
#include "machine/diagnostic.h"
#include "machine/source_encoding.h"
#include "machine/windows1252.h"
#include "web/js_values.h"

#include <string_view>
#include <variant>

namespace korin::web {
namespace {

/// A value of `given` as text: a string as it is, anything else as JSON writes it (256, true).
std::string givenText(const val& value) {
    if (value.isString()) {
        return fromJs(value.as<std::u16string>());
    }
    const val json = val::global("JSON").call<val>("stringify", value);
    return fromJs((json.isString() ? json : val::global("String")(value)).as<std::u16string>());
}

} // namespace

namespace {

/// The bytes of a Uint8Array; anything else throws a RangeError.
std::string bytesFromJs(const val& bytes) {
    if (!bytes.instanceof (val::global("Uint8Array"))) {
        throwRangeError("a source file's bytes must be a Uint8Array");
    }
    std::string raw(bytes["length"].as<std::size_t>(), '\0');
    // Straight into the string's bytes: the view is not kept past the copy.
    val(emscripten::typed_memory_view(raw.size(), reinterpret_cast<std::uint8_t*>(raw.data())))
        .call<void>("set", bytes);
    return raw;
}

} // namespace

std::u16string sourceFromBytes(const val& bytes, const std::string& encoding) {
    const std::optional<SourceEncoding> read = sourceEncodingNamed(encoding);
    if (!read) {
        throwRangeError("an encoding is \"windows-1252\" or \"utf-8\", not \"" + encoding + "\"");
    }
    const std::string raw = sourceText(bytesFromJs(bytes), *read);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t n = 0; n < raw.size(); ++n) {
        if (raw[n] == '\r') {
            text += '\n';
            if (n + 1 < raw.size() && raw[n + 1] == '\n') {
                ++n;
            }
        } else {
            text += raw[n];
        }
    }
    return windows1252::toUtf16(text);
}

std::u16string sourceFromWindows1252(const val& bytes) {
    return sourceFromBytes(bytes, "windows-1252");
}

val encodingHint(const val& bytes) {
    const std::string raw = bytesFromJs(bytes);
    if (looksLikeUtf16(raw)) {
        return val("utf-16");
    }
    return looksLikeUtf8(raw) ? val("utf-8") : val::null();
}

val sourceToBytes(const std::u16string& text) {
    const std::string bytes = fromJs(text);
    std::string crlf;
    crlf.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return bytesToJs(std::string_view(crlf));
}

val parseGiven(const val& given) {
    val inputs = val::array();
    const bool none = given.isNull() || given.isUndefined();
    const val entries = none ? val::array() : val::global("Object").call<val>("entries", given);
    const auto count = entries["length"].as<std::size_t>();
    for (std::size_t n = 0; n < count; ++n) {
        const std::string name = fromJs(entries[n][0].as<std::u16string>());
        const std::string value = givenText(entries[n][1]);
        const auto parsed = parseAssignment(name, value);
        if (const std::string* error = std::get_if<std::string>(&parsed)) {
            val failed = val::object();
            failed.set("ok", false);
            failed.set("message", toJs(inQuotes(name + "=" + value) + ": " + *error));
            return failed;
        }
        const Assignment& assignment = std::get<Assignment>(parsed);
        val input = val::object();
        input.set("name", std::string(inputName(assignment.name)));
        input.set("value", assignment.value);
        inputs.call<void>("push", input);
    }
    val result = val::object();
    result.set("ok", true);
    result.set("inputs", inputs);
    return result;
}

} // namespace korin::web
