#include "machine/diagnostic.h"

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
    std::size_t cut = kQuotedTokenLength;
    // Back to the start of a UTF-8 sequence: continuation bytes are 10xxxxxx.
    for (int n = 0; n < 3 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80; ++n) {
        --cut;
    }
    return std::string(token.substr(0, cut)).append("...");
}

std::string inQuotes(std::string_view text) {
    // Appended piece by piece: GCC 12 warns falsely about a literal + string (-Wrestrict).
    return std::string("'").append(printableName(tokenInMessage(text))).append("'");
}

std::string printableName(std::string_view name) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string result;
    result.reserve(name.size());
    const auto escape = [&result](unsigned char byte) {
        result += "\\x";
        result += kHex[byte / 16u];
        result += kHex[byte % 16u];
    };
    for (std::size_t n = 0; n < name.size(); ++n) {
        const auto byte = static_cast<unsigned char>(name[n]);
        const unsigned char next =
            n + 1 < name.size() ? static_cast<unsigned char>(name[n + 1]) : 0;
        if (byte == '\n') {
            result += "\\n";
        } else if (byte == '\t') {
            result += "\\t";
        } else if (byte == '\r') {
            result += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            // U+0080 to U+009F in UTF-8: the C1 controls, which some terminals obey too.
            escape(byte);
            escape(next);
            ++n;
        } else {
            result += static_cast<char>(byte);
        }
    }
    return result;
}

std::string diagnosticText(const Diagnostic& diagnostic) {
    const std::string message = replaceLineEnds(diagnostic.message, " ");
    if (isFileFault(diagnostic.kind) && diagnostic.line == 0) {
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
