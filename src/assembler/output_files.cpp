#include "assembler/output_files.h"

#include "machine/state_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace korin {
namespace {

std::string reasonOf(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

std::filesystem::path temporaryFor(const std::filesystem::path& file) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    return temporary;
}

/// Writes the bytes to the temporary file of `file`; on failure nothing of it is left.
std::optional<OutputFileError> writeTemporary(const std::filesystem::path& file,
                                              std::string_view bytes) {
    const std::filesystem::path temporary = temporaryFor(file);
    errno = 0;
    std::FILE* stream = std::fopen(temporary.c_str(), "wb");
    if (stream == nullptr) {
        return OutputFileError{file, reasonOf(errno)};
    }
    int error = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
        error = errno;
        std::fclose(stream);
    } else if (std::fclose(stream) != 0) {
        error = errno;
    } else {
        return std::nullopt;
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return OutputFileError{file, reasonOf(error)};
}

} // namespace

std::optional<OutputFileError> writeOutputFiles(const Machine& machine, int wordCount,
                                                const std::filesystem::path& directory) {
    const auto count = static_cast<std::size_t>(std::clamp(wordCount, 0, kProgramWords));
    std::string high;
    std::string low;
    std::string listing;
    high.reserve(count);
    low.reserve(count);
    listing.reserve(count * 18);
    for (std::size_t address = 0; address < count; ++address) {
        const Word word = machine.progMem[address];
        high.push_back(static_cast<char>(word >> 8));
        low.push_back(static_cast<char>(word & 255));
        listing.append(toBin(word)).append("\r\n");
    }

    const std::array<std::filesystem::path, 3> files{
        directory / kHighBytesFile, directory / kLowBytesFile, directory / kListingFile};
    const std::array<std::string_view, 3> contents{high, low, listing};

    // All three are written before any is renamed, so a failed write leaves every earlier
    // file as it was; a failed rename leaves each file either old or new, never partial.
    std::optional<OutputFileError> failure;
    std::size_t written = 0;
    while (written < files.size() && !failure) {
        failure = writeTemporary(files[written], contents[written]);
        if (!failure) {
            ++written;
        }
    }
    for (std::size_t n = 0; n < written; ++n) {
        std::error_code error;
        if (!failure) {
            std::filesystem::rename(temporaryFor(files[n]), files[n], error);
            if (error) {
                failure = OutputFileError{files[n], error.message()};
            }
        }
        if (failure) {
            std::error_code ignored;
            std::filesystem::remove(temporaryFor(files[n]), ignored);
        }
    }
    return failure;
}

} // namespace korin
