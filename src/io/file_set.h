#pragma once

#include "machine/diagnostic.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Sets of files replaced together in one folder (the assembler's three output files), and the
// readers of such a set. Writers and readers take the folder's lock, so that a reader never
// meets a set half replaced by a live writer. A writer that dies or fails between its renames
// leaves a marker behind, which tells its readers and the next writer which files are new.
namespace korin {

/// How long a reader or writer of a set waits for another process to release the folder.
inline constexpr std::chrono::milliseconds kLockWait{3000};

/// The file in a folder whose lock is the folder's: made by the first writer or reader that may.
inline constexpr std::string_view kLockFile = ".korin-lock";

/// A lock (flock) on a folder for as long as the object lives: exclusive for a writer of a set,
/// shared for its readers. It is taken on the folder's kLockFile, which only those who may write
/// it can open, so that no process that may merely read the folder can keep others waiting.
class FolderLock {
public:
    enum class Mode { shared, exclusive };

    /// Takes the lock, waiting at most `wait` while another process holds a lock that conflicts;
    /// after that, a busy diagnostic naming the folder. A reader that may not write the lock
    /// file goes on without one. A folder (or lock file) that cannot be opened gives the
    /// system's reason as an unreadable diagnostic.
    static std::variant<FolderLock, Diagnostic> take(const std::filesystem::path& folder, Mode mode,
                                                     std::chrono::milliseconds wait = kLockWait);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

/// The file a writer of a set leaves in the set's folder from just before its first rename to
/// just after its last: the device and inode each file will have once it is new.
inline constexpr std::string_view kSetMarker = ".korin-set-being-replaced";

/// What the marker of an interrupted write says about the files of that set as they are now.
struct InterruptedWrite {
    std::vector<std::string> renewed;   ///< already the new files
    std::vector<std::string> unchanged; ///< still what they were, or missing
    /// "the last write of FOLDER was interrupted; new: ...; unchanged: ..."
    std::string message;
};

/// The marker in `folder`, when a write of a set there was interrupted. Call it while holding
/// the folder's lock.
std::optional<InterruptedWrite> interruptedWrite(const std::filesystem::path& folder);

/// One file of a set: its name within the set's directory and its new content.
struct FileToWrite {
    std::string name;
    std::string_view bytes;
};

/// Replaces a set of files in one directory so that no other writer or reader of the set meets
/// it mixed: the directory is locked exclusively for the whole operation. `prepare` writes every
/// temporary file and checks every target; only then does `commit` rename them, so a failure
/// before the renames leaves every file as it was. The renames go between the writing and the
/// removal of the set's marker (kSetMarker), so a process killed between them, or a rename that
/// fails, leaves the set detectably mixed. After a failure, and when the writer goes, no
/// temporary file is left; the lock is released when the writer goes.
class FileSetWriter {
public:
    explicit FileSetWriter(std::filesystem::path directory);
    ~FileSetWriter();
    FileSetWriter(const FileSetWriter&) = delete;
    FileSetWriter& operator=(const FileSetWriter&) = delete;

    /// Locks the directory (waiting at most kLockWait), removes the temporary files dead
    /// processes left there, reads the marker of an interrupted write, then checks each target
    /// and writes its temporary file, in order. The error names the first file that failed.
    /// Called once.
    std::optional<Diagnostic> prepare(std::span<const FileToWrite> files);

    /// Renames every temporary file over its target, in order. On a failure the reason also
    /// says which files are already new and which are unchanged, and the marker stays.
    std::optional<Diagnostic> commit();

    /// After prepare: what an earlier write of this directory left when it was interrupted.
    /// This write replaces the whole set all the same.
    const std::optional<InterruptedWrite>& interrupted() const { return interrupted_; }

private:
    struct Pending;

    std::optional<Diagnostic> prepareEach(std::span<const FileToWrite> files);
    std::optional<Diagnostic> writeMarker();

    std::filesystem::path directory_;
    std::optional<FolderLock> lock_;
    std::optional<InterruptedWrite> interrupted_;
    std::vector<std::unique_ptr<Pending>> pending_;
};

/// `prepare` and `commit` of a FileSetWriter in one call.
std::optional<Diagnostic> writeFileSet(const std::filesystem::path& directory,
                                       std::span<const FileToWrite> files);

} // namespace korin
