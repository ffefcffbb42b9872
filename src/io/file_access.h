#pragma once

#include "machine/diagnostic.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

// Reading and writing whole files for the window and korin-cli alike. Reads take regular files
// only, up to a limit, and never block on a FIFO or device. Writes never follow a symbolic link,
// never truncate a file in place unless nothing else can work, and never remove a file they did
// not create: the bytes go to a new temporary file beside the target, which is flushed to disk and
// renamed over it.
namespace korin {

struct FileContent {
    std::string bytes;               ///< empty on failure
    std::optional<Diagnostic> error; ///< a file fault naming the file, the reason one line
};

/// The whole content of a regular file of at most `limit` bytes (symbolic links are followed).
FileContent readFile(const std::filesystem::path& file, std::uintmax_t limit = kReadLimit);

/// Replaces `file` with `bytes`, keeping its permissions (and, where allowed, its owner). An
/// existing target must be a regular file (not a directory, device, FIFO or symbolic link) with
/// write permission; a target without any write permission bit counts as read-only for everyone.
/// Where the directory cannot take the temporary file but the target is a writable regular
/// file, the target is overwritten in place: only after its old content has been copied into the
/// user's data folder ($XDG_DATA_HOME/Korin or ~/.local/share/Korin) and room for the new content
/// reserved. The copy is removed once the write is done; a failure after the reservation leaves
/// it there and the message names it. Temporary files that processes of this host left behind
/// in the directory (temporaryName) are removed first.
std::optional<Diagnostic> writeFile(const std::filesystem::path& file, std::string_view bytes);

/// Writes a file piece by piece, for output too large to hold, with the guarantees of writeFile
/// (without its in-place fallback): the pieces go to a new temporary file beside the target,
/// which `finish` renames over it. Until then the target is as it was; a writer that goes
/// unfinished removes its temporary file.
class StreamFileWriter {
public:
    /// Checks the target as writeFile does and creates the temporary file.
    static std::variant<StreamFileWriter, Diagnostic> open(const std::filesystem::path& file);
    StreamFileWriter(StreamFileWriter&&) noexcept;
    StreamFileWriter& operator=(StreamFileWriter&&) = delete;
    ~StreamFileWriter();

    std::optional<Diagnostic> write(std::string_view bytes);

    /// Flushes the temporary file and renames it over the target. Called once, last.
    std::optional<Diagnostic> finish();

private:
    struct State;
    explicit StreamFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

/// Makes the folders of `relative` below `root`, which is made too when missing (`root` itself
/// may be a symbolic link to a folder, as given). Below `root` nothing is followed: a symbolic
/// link, or anything else but a folder, where a folder goes is an error naming it
/// ("a symbolic link stands there, which is never followed"), and so is a `root` that is a
/// symbolic link whose target cannot be reached.
std::optional<Diagnostic> makeFoldersBelow(const std::filesystem::path& root,
                                           const std::filesystem::path& relative);

/// Creates `file` as a new file open for writing with `mode` (less the umask). Any entry of that
/// name, a symbolic link included, makes it fail with EEXIST, so nothing is ever followed or
/// reused. Returns the descriptor, or -1 with errno set. The building block of every temporary
/// file here.
int createNewFile(const std::filesystem::path& file, mode_t mode);

} // namespace korin
