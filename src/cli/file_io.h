#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korin {

/// The whole content of a file, or the system's reason why it cannot be read.
struct FileContent {
    std::string bytes;
    std::optional<std::string> failure; ///< e.g. "No such file or directory"
};

FileContent readFile(const std::filesystem::path& file);

/// Creates or replaces `file` with `bytes`. Returns the system's reason on failure, after
/// removing whatever part of the file was written.
std::optional<std::string> writeFile(const std::filesystem::path& file, std::string_view bytes);

} // namespace korin
