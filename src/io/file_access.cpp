#include "io/file_access.h"

#include "io/file_internals.h"
#include "io/temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>

namespace korin {

namespace fs = std::filesystem;

namespace io {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

Diagnostic fault(DiagnosticKind kind, const fs::path& file, std::string reason) {
    return {kind, file.string(), 0, std::move(reason)};
}

Diagnostic failure(DiagnosticKind kind, const fs::path& file, int error) {
    return fault(kind, file, systemReason(error));
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The member becomes -1 before the result is known, so the destructor does not close the same
// number again, even after a failed close. By then the number might belong to another open file.
int Descriptor::close() {
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

// One write call may take only part of the bytes: if 4 of 10 go out, the view shrinks to the
// remaining 6 and the loop goes on. A signal that interrupts the call before anything is written
// just repeats it.
int writeFully(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
}

// A missing file is a success with `exists` false, which later tells adopt() that there are no
// permissions to copy. The checks run from the type of the entry to the right to write it, so a
// folder or link is reported as such and not as a permission problem.
std::variant<Target, Diagnostic> checkTarget(const fs::path& file) {
    Target target;
    if (::lstat(file.c_str(), &target.status) != 0) {
        if (errno == ENOENT) {
            return target;
        }
        return failure(DiagnosticKind::unwritable, file, errno);
    }
    target.exists = true;
    const mode_t type = target.status.st_mode & S_IFMT;
    if (type == S_IFDIR) {
        return failure(DiagnosticKind::unwritable, file, EISDIR);
    }
    if (type == S_IFLNK) {
        return fault(DiagnosticKind::unwritable, file, "Is a symbolic link");
    }
    if (type != S_IFREG) {
        return fault(DiagnosticKind::unwritable, file, "Not a regular file");
    }
    // The system's reason first: a read-only file system says so. Root may write anything, so
    // a file that nobody may write counts as read-only for root too.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return failure(DiagnosticKind::unwritable, file, errno);
    }
    // For example, mode 0444 & 0222 is 0 and is refused, while 0644 & 0222 is 0200 and passes.
    if ((target.status.st_mode & 0222) == 0) {
        return failure(DiagnosticKind::unwritable, file, EACCES);
    }
    return target;
}

void syncDirectory(const fs::path& directory) {
    // A bare file name such as a.txt has an empty parent path, which open would reject, so the
    // current folder stands in for it.
    const Descriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

// Only a name already in use is worth another try, with a new name each time; any other error
// would come back, so it ends the loop at once. After 100 taken names the caller gets EEXIST.
std::variant<Temporary, int> Temporary::create(const fs::path& target) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path name = temporaryName(target);
        // Registered before it exists, so that no moment passes in which a signal leaves it.
        const int slot = registerTemporary(name);
        // The mode is provisional, less the umask: adopt() replaces it when there is an old file,
        // and a new target keeps it.
        const int fd = createNewFile(name, 0666);
        if (fd >= 0) {
            return Temporary(std::move(name), fd, slot);
        }
        // Saved first, because the call below may change errno.
        const int error = errno;
        unregisterTemporary(slot);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

FileIdentity identityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec};
}

Temporary::Temporary(fs::path path, int fd, int slot)
    : path_(std::move(path)), fd_(fd), slot_(slot) {}

// The source is left with no descriptor, no slot and `renamed_` set, so its destructor neither
// closes nor unlinks what the new object now owns. Without the last of these, moving a temporary
// would delete the file.
Temporary::Temporary(Temporary&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
      slot_(std::exchange(other.slot_, -1)), identity_(other.identity_),
      renamed_(std::exchange(other.renamed_, true)) {}

// The file is unlinked before its slot is given up, so a signal arriving between the two still
// finds it registered.
Temporary::~Temporary() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!renamed_) {
        ::unlink(path_.c_str());
    }
    unregisterTemporary(slot_);
}

// Permissions come before content, so the bytes are never in a file that is open to more readers
// than the target's mode allows. The first failure ends the sequence and leaves removal to the
// destructor.
int Temporary::fill(const Target& target, std::string_view bytes) {
    if (const int error = adopt(target); error != 0) {
        return error;
    }
    if (const int error = append(bytes); error != 0) {
        return error;
    }
    return finish();
}

int Temporary::adopt(const Target& target) {
    if (target.exists) {
        const struct stat& old = target.status;
        // Only root may give a file away; a failure leaves this process's owner.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
        }
        // The mode is set after the owner, because a change of owner can clear the set-user-ID and
        // set-group-ID bits. The mask drops the file type: 0100644 becomes 0644.
        if (::fchmod(fd_, old.st_mode & 07777) != 0) {
            return errno;
        }
    }
    return 0;
}

// The flush must come before renameTo(), or a crash could leave the target's name on content that
// never reached the disk. No append() can follow, since the descriptor is gone afterwards.
int Temporary::finish() {
    if (::fsync(fd_) != 0) {
        return errno;
    }
    // Taken after the last write, because size and time of change are part of the identity. A
    // rename alters neither them nor the inode, so the values still fit the file under its final
    // name. If fstat fails, the identity stays all zeros and the write goes on.
    struct stat status {};
    if (::fstat(fd_, &status) == 0) {
        identity_ = identityOf(status);
    }
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

// On failure the object still owns its file, and the destructor removes it. On success both the
// flag and the slot must change: the old name is no longer this object's to remove, neither in the
// destructor nor on a signal.
int Temporary::renameTo(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        return errno;
    }
    renamed_ = true;
    unregisterTemporary(std::exchange(slot_, -1));
    return 0;
}

} // namespace io

namespace {

using namespace io;

/// Reads until `buffer` is full or the file ends; gives the bytes read, or -1 with errno set.
ssize_t readFully(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        // The end of the file gives a count below `size`, which readFile takes as the sign that it
        // has everything.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

/// The user's data folder, where the window keeps its files when the program's own folder takes
/// none: $XDG_DATA_HOME/Korin, else ~/.local/share/Korin. Empty when there is no home.
fs::path userDataDirectory() {
    // A relative value is ignored, as it would make the folder depend on the current directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return fs::path(data) / "Korin";
    }
    // Without a usable HOME, the password entry of the effective user supplies the folder.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd* user = ::getpwuid(::geteuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] != '\0' ? fs::path(home) / ".local/share/Korin" : fs::path();
}

/// Copies the whole content of `fd` into a new file of the user's data folder, flushed to disk;
/// gives its path, or the reason it could not be kept.
std::variant<fs::path, std::string> keepCopy(int fd, const fs::path& file) {
    const fs::path folder = userDataDirectory();
    if (folder.empty()) {
        return std::string("no home folder");
    }
    std::error_code made;
    // The error is not looked at here: if the folder is still missing, creating the copy below
    // fails and gives the reason.
    fs::create_directories(folder, made);
    // The random ending keeps copies of files with the same name apart, and creation fails rather
    // than reuse an existing entry. Mode 0600 lets only the owner read the copy, whatever the
    // original allowed.
    const fs::path copy = folder / (file.filename().string() + ".kept-" + randomLetters(8));
    Descriptor out(createNewFile(copy, 0600));
    if (!out.valid()) {
        return systemReason(errno) + " (" + copy.string() + ")";
    }
    std::string buffer(std::size_t{1} << 16, '\0');
    // Each round either copies a block, finishes at the end of the file (got is 0), or fails. The
    // path is returned only after both flush and close succeed, since the caller overwrites the
    // original on the strength of it. On an error the partial copy is unlinked.
    for (off_t at = 0;;) {
        // Reading at an explicit offset leaves the descriptor's own position alone.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        int error = got < 0 ? errno : 0;
        if (got > 0) {
            error = writeFully(out.get(),
                               std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            at += got;
        }
        if (got == 0 && ::fsync(out.get()) != 0) {
            error = errno;
        }
        if (got == 0 && error == 0) {
            error = out.close();
            if (error == 0) {
                return copy;
            }
        }
        if (error != 0) {
            ::unlink(copy.c_str());
            return systemReason(error) + " (" + copy.string() + ")";
        }
    }
}

/// Overwrites a regular file in place: for a folder that takes no new file. The old content is
/// first copied into the user's data folder and room for the new one is reserved, so that a
/// full disk fails before the file is touched, and a failure after that loses nothing: the
/// message says where the old content is. Without a copy the file is not touched at all.
std::optional<Diagnostic> overwriteInPlace(const fs::path& file, std::string_view bytes) {
    // Open for both reading and writing, as the same descriptor serves the copy and then the
    // overwrite. There is no O_TRUNC, because the old content must survive until it has been
    // copied.
    Descriptor fd(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return failure(DiagnosticKind::unwritable, file, errno);
    }
    struct stat status {};
    // Checked again on the open descriptor, since the name may have come to stand for something
    // else after checkTarget looked at it.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fault(DiagnosticKind::unwritable, file, "Not a regular file");
    }
    auto kept = keepCopy(fd.get(), file);
    if (const std::string* reason = std::get_if<std::string>(&kept)) {
        return fault(DiagnosticKind::unwritable, file,
                     "the folder takes no new file, and the old content could not be kept "
                     "aside to write it in place: " +
                         *reason);
    }
    const fs::path& copy = std::get<fs::path>(kept);
    // Reserving zero bytes is an error for posix_fallocate, so empty content skips it. The call
    // returns its error number and does not set errno.
    if (!bytes.empty()) {
        const int reserved = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(bytes.size()));
        // Where the file system cannot reserve, the copy is what keeps the old content safe.
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            // A partial reservation may have lengthened the file; cutting it to the size read
            // earlier restores it, as no content has been written yet.
            [[maybe_unused]] const int restored = ::ftruncate(fd.get(), status.st_size);
            ::unlink(copy.c_str());
            return fault(DiagnosticKind::unwritable, file,
                         systemReason(reserved) + "; the file is as it was");
        }
    }
    int error = ::lseek(fd.get(), 0, SEEK_SET) == 0 ? writeFully(fd.get(), bytes) : errno;
    // Cut only after the new bytes are in: when 40 bytes replace 100, this drops the 60 old ones
    // left at the end.
    if (error == 0 && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    // The close happens in either case, but its error counts only when no earlier step failed, so
    // the first cause is the one reported.
    if (const int closed = fd.close(); error == 0) {
        error = closed;
    }
    if (error != 0) {
        return fault(DiagnosticKind::unwritable, file,
                     systemReason(error) +
                         "; the file was written in place and may be damaged; its old content "
                         "is kept in " +
                         copy.string());
    }
    ::unlink(copy.c_str());
    return std::nullopt;
}
} // namespace

int createNewFile(const fs::path& file, mode_t mode) {
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

FileContent readFile(const fs::path& file, std::uintmax_t limit) {
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return {{},
                failure(errno == ENOENT ? DiagnosticKind::missing : DiagnosticKind::unreadable,
                        file, errno)};
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return {{}, failure(DiagnosticKind::unreadable, file, errno)};
    }
    if (S_ISDIR(status.st_mode)) {
        return {{}, failure(DiagnosticKind::unreadable, file, EISDIR)};
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (!S_ISREG(status.st_mode)) {
        return {{}, fault(DiagnosticKind::unreadable, file, readRefusal(false, size, limit))};
    }
    const Diagnostic tooLarge =
        fault(DiagnosticKind::tooLarge, file, readRefusal(true, limit + 1, limit));
    if (size > limit) {
        return {{}, tooLarge};
    }
    // The size was read a moment ago: room for one byte more shows whether the file has grown.
    FileContent content;
    std::string& bytes = content.bytes;
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = readFully(fd.get(), bytes.data() + total, bytes.size() - total);
        if (got < 0) {
            return {{}, failure(DiagnosticKind::unreadable, file, errno)};
        }
        total += static_cast<std::size_t>(got);
        if (total < bytes.size() || total > limit) {
            break;
        }
        bytes.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(total * 2, limit + 1)));
    }
    if (total > limit) {
        return {{}, tooLarge};
    }
    bytes.resize(total);
    return content;
}

std::optional<Diagnostic> writeFile(const fs::path& file, std::string_view bytes) {
    auto checked = checkTarget(file);
    if (const Diagnostic* error = std::get_if<Diagnostic>(&checked)) {
        return *error;
    }
    const Target& target = std::get<Target>(checked);
    removeStaleTemporaries(file.parent_path());
    auto created = Temporary::create(file);
    if (const int* error = std::get_if<int>(&created)) {
        // Only a refusal of permission leads to the in-place write, and only for an existing
        // target. Other errors, such as a full disk, are reported with the target untouched.
        if ((*error == EACCES || *error == EPERM) && target.exists) {
            return overwriteInPlace(file, bytes);
        }
        return failure(DiagnosticKind::unwritable, file, *error);
    }
    Temporary& temporary = std::get<Temporary>(created);
    if (const int error = temporary.fill(target, bytes); error != 0) {
        return failure(DiagnosticKind::unwritable, file, error);
    }
    if (const int error = temporary.renameTo(file); error != 0) {
        return failure(DiagnosticKind::unwritable, file, error);
    }
    syncDirectory(file.parent_path());
    return std::nullopt;
}

// What has to last from open() to finish(). The target's path is kept because the rename and every
// diagnostic need it.
struct StreamFileWriter::State {
    fs::path file;
    Target target;
    Temporary temporary;
};

std::variant<StreamFileWriter, Diagnostic> StreamFileWriter::open(const fs::path& file) {
    auto checked = checkTarget(file);
    if (const Diagnostic* error = std::get_if<Diagnostic>(&checked)) {
        return *error;
    }
    removeStaleTemporaries(file.parent_path());
    auto created = Temporary::create(file);
    if (const int* error = std::get_if<int>(&created)) {
        return failure(DiagnosticKind::unwritable, file, *error);
    }
    auto state = std::make_unique<State>(
        State{file, std::get<Target>(checked), std::move(std::get<Temporary>(created))});
    // Done before the first piece is written, for the same reason as in fill(). On failure `state`
    // goes out of scope and takes the temporary file with it.
    if (const int error = state->temporary.adopt(state->target); error != 0) {
        return failure(DiagnosticKind::unwritable, file, error);
    }
    return StreamFileWriter(std::move(state));
}

StreamFileWriter::StreamFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the class, because destroying the unique_ptr needs the complete State.
StreamFileWriter::StreamFileWriter(StreamFileWriter&&) noexcept = default;
StreamFileWriter::~StreamFileWriter() = default;

// A failure leaves the target as it was, since the pieces have gone only to the temporary file.
std::optional<Diagnostic> StreamFileWriter::write(std::string_view bytes) {
    if (const int error = state_->temporary.append(bytes); error != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, error);
    }
    return std::nullopt;
}

// Flush, rename, then sync the folder. If either of the first two fails, the target keeps its old
// content and the destructor removes the temporary.
std::optional<Diagnostic> StreamFileWriter::finish() {
    if (const int error = state_->temporary.finish(); error != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, error);
    }
    if (const int error = state_->temporary.renameTo(state_->file); error != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, error);
    }
    syncDirectory(state_->file.parent_path());
    return std::nullopt;
}

std::optional<Diagnostic> makeFoldersBelow(const fs::path& root, const fs::path& relative) {
    struct stat status {};
    if (::lstat(root.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
        ::stat(root.c_str(), &status) != 0) {
        return fault(DiagnosticKind::unwritable, root,
                     "a symbolic link stands there whose target cannot be reached (" +
                         systemReason(errno) + ")");
    }
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        return fault(DiagnosticKind::unwritable, root, error.message());
    }
    std::optional<Descriptor> folder;
    folder.emplace(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder->valid()) {
        return failure(DiagnosticKind::unwritable, root, errno);
    }
    fs::path reached = root;
    for (const fs::path& part : relative) {
        reached /= part;
        if (::mkdirat(folder->get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
            return failure(DiagnosticKind::unwritable, reached, errno);
        }
        const int next =
            ::openat(folder->get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int reason = errno;
            const bool link =
                ::fstatat(folder->get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode);
            return link ? fault(DiagnosticKind::unwritable, reached,
                                "a symbolic link stands there, which is never followed")
                        : failure(DiagnosticKind::unwritable, reached, reason);
        }
        folder.emplace(next);
    }
    return std::nullopt;
}

} // namespace korin
