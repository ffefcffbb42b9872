// Feeds arbitrary bytes to the text conversions and the argument parser of korin-cli.

#include "cli/options.h"
#include "machine/source_encoding.h"
#include "machine/windows1252.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Every byte is a character of the code page: to UTF-8 and back loses nothing.
    if (korin::windows1252::fromUtf8(korin::windows1252::toUtf8(bytes)) != bytes) {
        std::abort();
    }
    // Arbitrary bytes read as UTF-8 never grow: every character or stray byte gives one byte.
    if (korin::sourceText(bytes, korin::SourceEncoding::utf8).size() > size) {
        std::abort();
    }

    // The same bytes as a command line, arguments separated by NUL bytes.
    std::vector<std::string> args{""};
    for (const char c : bytes) {
        if (c == '\0') {
            args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    const std::vector<std::string_view> views(args.begin(), args.end());
    const auto parsed = korin::parseArguments(views);
    if (const auto* error = std::get_if<korin::Diagnostic>(&parsed);
        error && error->message.empty()) {
        std::abort();
    }
    return 0;
}
