#pragma once

#include <string>
#include <string_view>

namespace korin {

/// `text` with A-Z as a-z and every other byte as it is: for names matched without regard to
/// case (register names, file extensions, output names on a file system that ignores case).
inline std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace korin
