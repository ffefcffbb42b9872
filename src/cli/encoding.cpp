#include "cli/encoding.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace korin {
namespace {

/// One iconv conversion that never gives up: an input unit it cannot convert is replaced.
class Converter {
public:
    /// `skip` is how many input bytes a failing unit spans; `replacement` is written instead,
    /// already in the target encoding.
    Converter(const char* from, const char* to, std::size_t skip, std::string_view replacement)
        : descriptor_(iconv_open(to, from)), skip_(skip), replacement_(replacement) {
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("cannot convert text from ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(descriptor_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string convert(std::string_view text) const {
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        std::string result;
        // Every target here needs at most four bytes for one input byte.
        std::string buffer(text.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        while (inLeft > 0) {
            char* out = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t done = iconv(descriptor_, &in, &inLeft, &out, &outLeft);
            result.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
            if (done != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ, or EINVAL for a sequence cut off at the end of the text.
            const std::size_t skip = std::min(skip_, inLeft);
            in += skip;
            inLeft -= skip;
            result += replacement_;
        }
        return result;
    }

private:
    iconv_t descriptor_;
    std::size_t skip_;
    std::string_view replacement_;
};

// UTF-32LE in the middle gives every character the same width, so a character that
// Windows-1252 cannot hold is skipped whole however many UTF-8 bytes it had.
constexpr std::string_view kQuestionMarkUtf32{"?\0\0\0", 4};

} // namespace

std::string windows1252ToUtf8(std::string_view text) {
    static const Converter converter("WINDOWS-1252", "UTF-8", 1, "?");
    return converter.convert(text);
}

std::string utf8ToWindows1252(std::string_view text) {
    static const Converter decoder("UTF-8", "UTF-32LE", 1, kQuestionMarkUtf32);
    static const Converter encoder("UTF-32LE", "WINDOWS-1252", 4, "?");
    return encoder.convert(decoder.convert(text));
}

std::string sourceText(std::string bytes, SourceEncoding encoding) {
    if (encoding == SourceEncoding::windows1252) {
        return bytes;
    }
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return utf8ToWindows1252(text);
}

} // namespace korin
