#include "machine/diagnostic.h"

#include <algorithm>
#include <utility>

namespace korin {

std::string readRefusal(bool regular, std::uintmax_t size, std::uintmax_t limit) {
    if (!regular) {
        return "Not a regular file";
    }
    if (size > limit) {
        return "File too large (the limit is " + std::to_string(limit >> 20) + " MiB)";
    }
    return {};
}

std::string replaceLineEnds(std::string_view text, std::string_view separator) {
    std::string result;
    for (std::size_t n = 0; n < text.size(); ++n) {
        // Only the pair counts: in CR CR LF the first CR is kept and the other two become one
        // separator.
        if (text[n] == '\r' && n + 1 < text.size() && text[n + 1] == '\n') {
            result += separator;
            ++n;
        } else {
            result += text[n];
        }
    }
    return result;
}

std::string tokenInMessage(std::string_view token) {
    if (token.size() <= kQuotedTokenLength) {
        return std::string(token);
    }
    // token[cut] is the first byte left out, and it exists because the token is longer. If a
    // three-byte character fills bytes 63 to 65, byte 64 is a continuation, so the cut moves to 63
    // and the character is dropped whole. Three steps suffice for UTF-8 and bound the loss in
    // other encodings.
    std::size_t cut = kQuotedTokenLength;
    // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
    for (int n = 0; n < 3 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80; ++n) {
        --cut;
    }
    return std::string(token.substr(0, cut)).append("...");
}

// The cut comes before the escaping, so no escape is split; the quoted text can therefore be
// longer than the limit.
std::string inQuotes(std::string_view text) {
    // Appended piece by piece: GCC 12 warns falsely about a literal + string (-Wrestrict).
    return std::string("'").append(printableName(tokenInMessage(text))).append("'");
}

namespace {

/// The length of the well-formed UTF-8 sequence at `text[n]` and the code point it holds, or a
/// length of 0 where the bytes there are no such sequence (a stray continuation byte, an overlong
/// or cut-off sequence, a surrogate, a code point above U+10FFFF).
std::pair<std::size_t, char32_t> utf8Sequence(std::string_view text, std::size_t n) {
    const auto byte = [&text](std::size_t at) {
        return static_cast<unsigned char>(text[at]);
    };
    const unsigned char lead = byte(n);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || n + length > text.size()) {
        return {0, 0};
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(n + k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        code = (code << 6) | (byte(n + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) {
        return {0, 0};
    }
    return {length, code};
}

/// Characters that are not controls but still steer a terminal's or an editor's display: the
/// line and paragraph separators, the marks and overrides of the writing direction, invisible
/// joiners and the byte order mark; and the two that no XML document may hold.
bool steersDisplay(char32_t code) {
    return code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) ||
           code == 0xFEFF || code == 0xFFFE || code == 0xFFFF;
}

std::string escapedName(std::string_view name, bool backslash) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string result;
    result.reserve(name.size());
    const auto escape = [&result](unsigned char byte) {
        result += "\\x";
        result += kHex[byte / 16u];
        result += kHex[byte % 16u];
    };
    for (std::size_t n = 0; n < name.size();) {
        const auto byte = static_cast<unsigned char>(name[n]);
        const auto [length, code] = utf8Sequence(name, n);
        if (byte == '\n') {
            result += "\\n";
        } else if (byte == '\t') {
            result += "\\t";
        } else if (byte == '\r') {
            result += "\\r";
        } else if (byte == '\\' && backslash) {
            result += "\\\\";
        } else if (length == 0 || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            // Controls, also the C1 controls some terminals obey, and bytes that are no UTF-8.
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
                escape(static_cast<unsigned char>(name[n + k]));
            }
        } else if (steersDisplay(code)) {
            result += "\\u{";
            for (int shift = 12; shift >= 0; shift -= 4) {
                result += kHex[(code >> shift) & 15];
            }
            result += '}';
        } else {
            result.append(name, n, length);
        }
        n += std::max<std::size_t>(length, 1);
    }
    return result;
}

} // namespace

std::string printableName(std::string_view name) {
    return escapedName(name, false);
}

std::string distinctName(std::string_view name) {
    return escapedName(name, true);
}

std::string diagnosticText(const Diagnostic& diagnostic) {
    const std::string message = replaceLineEnds(diagnostic.message, " ");
    // A file fault that does carry a line takes the FILE:LINE form below instead.
    if (isFileFault(diagnostic.kind) && diagnostic.line == 0) {
        // Missing, unreadable and too large files share the last wording; the message tells them
        // apart.
        const char* const action = diagnostic.kind == DiagnosticKind::unwritable ? "cannot write "
                                   : diagnostic.kind == DiagnosticKind::busy     ? "cannot lock "
                                                                                 : "cannot read ";
        return std::string(action)
            .append(printableName(diagnostic.file))
            .append(": ")
            .append(message);
    }
    if (diagnostic.file.empty()) {
        return message;
    }
    std::string text = printableName(diagnostic.file);
    if (diagnostic.line > 0) {
        text += ':';
        text += std::to_string(diagnostic.line);
    }
    return text.append(": ").append(message);
}

std::string diagnosticLine(std::string_view who, const Diagnostic& diagnostic) {
    std::string line = who.empty() ? std::string() : printableName(who).append(": ");
    return line.append(diagnosticText(diagnostic)).append("\n");
}

} // namespace korin
