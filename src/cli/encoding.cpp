#include "cli/encoding.h"

#include "machine/windows1252.h"

#include <string_view>
#include <utility>

namespace korin {

std::string sourceText(std::string bytes, SourceEncoding encoding) {
    if (encoding == SourceEncoding::windows1252) {
        return bytes;
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (std::string_view(bytes).starts_with(kByteOrderMark)) {
        bytes.erase(0, kByteOrderMark.size());
    }
    return windows1252::fromUtf8(std::move(bytes));
}

} // namespace korin
