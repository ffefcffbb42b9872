#pragma once

// The pieces the writers of this library share: descriptors, the check of a target and the
// temporary file beside it. Not for use outside src/io.

#include "machine/diagnostic.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <variant>

namespace korin::io {

std::string systemReason(int error);
Diagnostic fault(DiagnosticKind kind, const std::filesystem::path& file, std::string reason);
Diagnostic failure(DiagnosticKind kind, const std::filesystem::path& file, int error);

/// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    /// Closes now, reporting what close reports (a late write error on some file systems).
    int close();

private:
    int fd_;
};

/// Writes all of `bytes` from the descriptor's position; gives 0 or the errno of the failure.
int writeFully(int fd, std::string_view bytes);

/// What stands at a target's name: nothing, or a regular file with its status.
struct Target {
    bool exists = false;
    struct stat status {};
};

/// Checks that `file` can be replaced: it is missing, or a regular file with write permission.
/// The link itself is looked at, never what it points to.
std::variant<Target, Diagnostic> checkTarget(const std::filesystem::path& file);

/// Makes the renames of a directory last (best effort: not every file system can).
void syncDirectory(const std::filesystem::path& directory);

/// What tells one file from another that may later take its name or even its inode: device,
/// inode, size and the time of its last change to the nanosecond.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long seconds = 0;
    long long nanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const struct stat& status);

/// `count` random letters and digits, for names no other file has.
std::string randomLetters(std::size_t count);

/// Registers a file for removal when one of the signals of removeTemporariesOnSignals comes;
/// gives its slot, or -1 when every slot is taken (the file is then not removed on a signal).
int registerTemporary(const std::filesystem::path& file);
void unregisterTemporary(int slot);

/// A new temporary file beside its target, open for writing, named by temporaryName() and
/// registered for removal on a signal; removed when it goes unless renamed over its target.
class Temporary {
public:
    /// The temporary, or the errno that kept it from being made.
    static std::variant<Temporary, int> create(const std::filesystem::path& target);

    Temporary(Temporary&& other) noexcept;
    Temporary& operator=(Temporary&&) = delete;
    ~Temporary();

    const std::filesystem::path& path() const { return path_; }

    /// Gives it the target's permissions and owner, writes `bytes`, flushes and closes it.
    /// Gives 0 or the errno of the failure.
    int fill(const Target& target, std::string_view bytes);
    /// Gives it the permissions and owner of the target it is to replace; 0 or the errno.
    int adopt(const Target& target);
    int append(std::string_view bytes) { return writeFully(fd_, bytes); }
    /// Flushes and closes it; 0 or the errno.
    int finish();
    /// Once finished: what it is, and its target will be once renamed.
    const FileIdentity& identity() const { return identity_; }

    /// Renames it over `target`; gives 0 or the errno. Once renamed it is the target's.
    int renameTo(const std::filesystem::path& target);

private:
    Temporary(std::filesystem::path path, int fd, int slot);

    std::filesystem::path path_;
    int fd_;
    int slot_; ///< its place in the signal registry, or -1
    FileIdentity identity_;
    bool renamed_ = false;
};

} // namespace korin::io
