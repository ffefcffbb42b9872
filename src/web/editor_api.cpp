#include "web/editor_api.h"

#include "assembler/disassembler.h"
#include "assembler/encoder.h"
#include "assembler/scanner.h"
#include "debug/view_rows.h"
#include "editor/hover_text.h"
#include "editor/syntax_spans.h"
#include "machine/state_text.h"
#include "machine/windows1252.h"
#include "web/js_values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korin::web {
namespace {

// These strings are part of the JavaScript API. The switch has no default, so a compiler can warn
// when a new kind is not handled; the return after it covers ignored.
const char* kindName(SyntaxKind kind) {
    switch (kind) {
    case SyntaxKind::mnemonic:
        return "mnemonic";
    case SyntaxKind::registerName:
        return "register";
    case SyntaxKind::literal:
        return "literal";
    case SyntaxKind::label:
        return "label";
    case SyntaxKind::labelReference:
        return "labelReference";
    case SyntaxKind::ignored:
        break;
    }
    return "ignored";
}

/// The assembly's check that failed: pass one's line, or pass two's reach or label.
const char* errorKindName(DiagnosticKind kind) {
    // Only two kinds have names of their own; every other kind, a newly added one included, is
    // reported as "line".
    switch (kind) {
    case DiagnosticKind::outOfReach:
        return "reach";
    case DiagnosticKind::undefinedLabel:
        return "undefinedLabel";
    default:
        break;
    }
    return "line";
}

// Copies the JavaScript array into module memory and refuses one longer than program memory, so
// the disassembler gets at most kProgramWords words. An empty array is accepted.
std::vector<Word> wordsFromJs(const val& words) {
    std::vector<Word> out = emscripten::convertJSArrayToNumberVector<Word>(words);
    if (out.size() > static_cast<std::size_t>(kProgramWords)) {
        throwRangeError("a program holds at most 3584 words");
    }
    return out;
}

/// Calls `each(line, number)` for every line of a source, its line end (LF or CR LF) taken off.
/// A final line end starts no further line, as in the assembler.
template <class Each> void forEachLine(const std::u16string& source, Each each) {
    std::size_t start = 0;
    for (int number = 1; start < source.size(); ++number) {
        // Without a further line feed find gives npos, which min cuts to the end of the source;
        // start then passes the end and the loop stops.
        const std::size_t end = std::min(source.find(u'\n', start), source.size());
        std::size_t stop = end;
        // A carriage return is dropped only in front of a line feed. One at the very end of the
        // source stays part of its line.
        if (end < source.size() && stop > start && source[stop - 1] == u'\r') {
            --stop;
        }
        each(source.substr(start, stop - start), number);
        start = end + 1;
    }
}

} // namespace

// The core's spans count bytes, the result counts UTF-16 units. The length is the difference of
// the two converted ends, because a byte length need not equal the length in the string.
val classifyLine(const std::u16string& line) {
    const JsLine js(line);
    val spans = val::array();
    for (const SyntaxSpan& span : korin::classifyLine(js.bytes)) {
        val out = val::object();
        const std::size_t start = js.unitOf(span.start);
        out.set("start", start);
        out.set("length", js.unitOf(span.start + span.length) - start);
        out.set("kind", kindName(span.kind));
        spans.call<void>("push", out);
    }
    return spans;
}

// The column is a string position and is turned into a byte position first. The null pointer
// stands for having no assembly result.
std::u16string hoverText(const std::u16string& line, std::size_t column) {
    const JsLine js(line);
    return windows1252::toUtf16(korin::hoverText(js.bytes, js.byteOf(column), nullptr));
}

// The token is cleaned before the lookup, as labelReferences cleans its names.
std::u16string mnemonicHelp(const std::u16string& token) {
    return windows1252::toUtf16(korin::mnemonicHelp(clean(fromJs(token))));
}

val labelReferences(const std::u16string& source) {
    val references = val::array();
    forEachLine(source, [&](const std::u16string& text, int number) {
        const JsLine js(text);
        // Spans are found in the raw bytes but names are cut from the cleaned text at the same
        // offsets, so this relies on clean keeping every byte in its place.
        const std::string cleaned = clean(js.bytes);
        for (const SyntaxSpan& span : korin::classifyLine(js.bytes)) {
            if (span.kind != SyntaxKind::labelReference) {
                continue;
            }
            val out = val::object();
            const std::size_t start = js.unitOf(span.start);
            out.set("name", toJs(cleaned.substr(span.start, span.length)));
            out.set("line", number);
            out.set("start", start);
            out.set("length", js.unitOf(span.start + span.length) - start);
            references.call<void>("push", out);
        }
    });
    return references;
}

// Widens the address to a double for numberOrNull. Address 0 stays the number 0; only text that
// gives no address becomes null.
val parseAddress(const std::u16string& text) {
    const std::optional<Word> address = korin::parseAddress(fromJs(text));
    return numberOrNull(address ? std::optional<double>(*address) : std::nullopt);
}

val labelNameProblem(const std::u16string& name) {
    const std::optional<std::string> problem = korin::labelNameProblem(fromJs(name));
    return problem ? toJs(*problem) : val::null();
}

val valueText(double value, const std::string& form) {
    static const std::map<std::string, ValueForm, std::less<>> kForms{
        {"dec", ValueForm::decimal}, {"hex", ValueForm::hexadecimal},
        {"bin", ValueForm::binary},  {"signed", ValueForm::signedDecimal},
        {"grey", ValueForm::grey},
    };
    const auto found = kForms.find(form);
    if (found == kForms.end() || !(value >= 0 && value <= 65535) || std::floor(value) != value) {
        return val::null();
    }
    return toJs(valueFormText(static_cast<Word>(value), found->second));
}

val disassemble(const val& words) {
    val lines = val::array();
    for (const DisassemblyLine& line : disassembleProgram(wordsFromJs(words))) {
        val out = val::object();
        out.set("address", line.address);
        out.set("word", line.word);
        out.set("label", toJs(line.label));
        out.set("instruction", toJs(line.instruction));
        lines.call<void>("push", out);
    }
    return lines;
}

std::u16string disassemblySource(const val& words) {
    return windows1252::toUtf16(korin::disassemblySource(disassembleProgram(wordsFromJs(words))));
}

// The clamp keeps the slice inside program memory: a negative count gives an empty array and one
// that is too large gives the whole memory.
val programWords(const Machine& machine, int wordCount) {
    const auto count = static_cast<std::size_t>(std::clamp(wordCount, 0, kProgramWords));
    return wordsToJs(std::span(machine.progMem).first(count));
}

// Callers that add properties to the result must know that there is an error, since null takes
// none.
val errorToJs(const AssemblyResult& result) {
    if (!result.error) {
        return val::null();
    }
    val error = val::object();
    error.set("line", result.error->line);
    error.set("kind", errorKindName(result.error->kind));
    error.set("title", val(std::string(assemblyErrorTitle(result.error->kind))));
    // The message goes through val as it is, not through toJs, which would read its bytes as
    // Windows-1252.
    error.set("message", val(result.error->message)); // UTF-8
    return error;
}

val labelsToJs(const AssemblyResult& result) {
    return placesToJs(result.labels);
}

namespace {

/// Every error with its span in the string's units (UTF-16) of its line. One walk over the source
/// finds the lines that have errors.
val errorsToJs(const std::vector<Diagnostic>& errors, const std::u16string& source) {
    std::vector<std::int32_t> wanted;
    for (const Diagnostic& error : errors) {
        wanted.push_back(error.line);
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::unordered_map<std::int32_t, JsLine> lines;
    std::size_t start = 0;
    std::int32_t number = 1;
    for (const std::int32_t line : wanted) {
        for (; number < line && start < source.size(); ++number) {
            start = std::min(source.find(u'\n', start), source.size()) + 1;
        }
        std::size_t end = std::min(source.find(u'\n', start), source.size());
        if (end > start && source[end - 1] == u'\r') {
            --end;
        }
        lines.emplace(line, JsLine(start < source.size() ? source.substr(start, end - start)
                                                         : std::u16string()));
    }
    val out = val::array();
    for (const Diagnostic& error : errors) {
        val item = val::object();
        item.set("line", error.line);
        item.set("kind", errorKindName(error.kind));
        item.set("title", val(std::string(assemblyErrorTitle(error.kind))));
        item.set("message", val(error.message)); // UTF-8
        const TextSpan span = error.span.value_or(TextSpan{});
        const JsLine& js = lines.at(error.line);
        const std::size_t from = js.unitOf(static_cast<std::size_t>(span.column));
        item.set("start", from);
        item.set("length", js.unitOf(static_cast<std::size_t>(span.column + span.length)) - from);
        out.call<void>("push", item);
    }
    return out;
}

} // namespace

val LiveCheck::check(const std::u16string& source) {
    LiveStatus status = checker_.check(fromJs(source));
    val out = val::object();
    out.set("errorLine", status.errorLine);
    out.set("status", toJs(status.text));
    out.set("error", errorToJs(status.result));
    out.set("errors", errorsToJs(status.errors, source));
    out.set("wordCount", status.result.wordCount);
    out.set("words",
            programWords(checker_.scratch(), status.result.error ? 0 : status.result.wordCount));
    out.set("labels", labelsToJs(status.result));
    last_ = std::move(status.result);
    return out;
}

std::u16string LiveCheck::hoverText(const std::u16string& line, std::size_t column) const {
    // Before the first check last_ is empty and the core gets a null pointer, as in the free
    // hoverText.
    const JsLine js(line);
    return windows1252::toUtf16(
        korin::hoverText(js.bytes, js.byteOf(column), last_ ? &*last_ : nullptr));
}

} // namespace korin::web
