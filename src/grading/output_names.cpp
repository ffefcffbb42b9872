#include "grading/output_names.h"

#include <cstdint>
#include <utility>

namespace korin {
namespace {

constexpr std::size_t kLongestExtension = 9; // the "." included

bool needsEscape(unsigned char c) {
    // "%" is escaped too, so that an escape can't be mistaken for source text: "a:b" gives
    // "a%3Ab", while "a%3Ab" gives "a%253Ab".
    return c < 0x20 || c == 0x7F ||
           std::string_view("%\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string escapedPart(std::string_view part) {
    if (part == "..") {
        return "%2E%2E";
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEscape(byte)) {
            escaped += '%';
            escaped += kDigits[byte >> 4];
            escaped += kDigits[byte & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

/// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string hashDigits(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits(16, '0');
    for (std::size_t n = 16; n-- > 0; hash >>= 4) {
        digits[n] = kDigits[hash & 15];
    }
    return digits;
}

/// Where `name`'s extension starts in its last part: its last ".", or the end without one.
std::size_t extensionStart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const bool has =
        dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    return has ? dot : name.size();
}

/// The mirrored path split before its last part.
std::pair<std::string, std::string> splitLast(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string caseNamePart(std::string_view text) {
    std::string part;
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-';
        // Works byte by byte, so a letter of two UTF-8 bytes becomes "__".
        part += safe ? c : '_';
    }
    return part;
}

} // namespace

std::string fittedPart(std::string_view part) {
    if (part.size() <= kLongestNamePart) {
        return std::string(part);
    }
    // An ending longer than the limit is not kept as an extension; it is cut like the rest of the
    // name.
    std::size_t extension = extensionStart(part);
    if (part.size() - extension > kLongestExtension) {
        extension = part.size();
    }
    const std::string suffix = "~" + hashDigits(part) + std::string(part.substr(extension));
    // The suffix has at most 1 + 16 + 9 = 26 bytes, so at least 174 remain and the subtraction
    // can't wrap.
    std::size_t keep = kLongestNamePart - suffix.size();
    // Not within a UTF-8 sequence: back to the byte that starts it.
    for (int n = 0; n < 3 && keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xC0) == 0x80;
         ++n) {
        --keep;
    }
    return std::string(part.substr(0, keep)) + suffix;
}

std::string mirroredPath(std::string_view source) {
    std::string path;
    const auto append = [&path](const std::string& part) {
        if (!path.empty()) {
            path += '/';
        }
        path += fittedPart(part);
    };
    // Keeps "/a/b" ("%2F/a/b") apart from "a/b". A real folder named "%2F" comes out as "%252F".
    if (source.starts_with('/')) {
        append("%2F");
    }
    for (std::size_t start = 0; start <= source.size();) {
        std::size_t end = source.find('/', start);
        if (end == std::string_view::npos) {
            end = source.size();
        }
        const std::string_view part = source.substr(start, end - start);
        if (!part.empty() && part != ".") {
            append(escapedPart(part));
        }
        start = end + 1;
    }
    // A source with no part left, such as "" or ".", still needs a name.
    return path.empty() ? std::string("%2E") : path;
}

std::string resultsFileName(std::string_view source) {
    auto [folders, last] = splitLast(mirroredPath(source));
    // A last part of 198 bytes grows to 203 with ".json" and is cut again, keeping the extension.
    return folders + fittedPart(last + ".json");
}

std::string lcdDiffFileName(std::string_view source, std::size_t caseNumber,
                            std::string_view caseName) {
    // The case number keeps apart cases whose names turn out alike: "a b" and "a_b" both become
    // "a_b".
    auto [folders, last] = splitLast(mirroredPath(source));
    return folders + fittedPart(last + "-" + std::to_string(caseNumber) + "-" +
                                caseNamePart(caseName) + ".png");
}

} // namespace korin
