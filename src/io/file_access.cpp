#include "io/file_access.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>

namespace korin {
namespace {

namespace fs = std::filesystem;

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

Diagnostic fault(DiagnosticKind kind, const fs::path& file, std::string reason) {
    return {kind, file.string(), 0, std::move(reason)};
}

Diagnostic failure(DiagnosticKind kind, const fs::path& file, int error) {
    return fault(kind, file, systemReason(error));
}

/// Closes the descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    /// Closes now, reporting what close reports (a late write error on some file systems).
    int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }

private:
    int fd_;
};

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
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

/// Writes all of `bytes`; gives 0 or the errno of the failure.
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

std::string mebibytes(std::uintmax_t bytes) {
    return std::to_string(bytes >> 20) + " MiB";
}

/// What stands at a target's name: nothing, or a regular file with its status.
struct Target {
    bool exists = false;
    struct stat status {};
};

/// Checks that `file` can be replaced: it is missing, or a regular file with write permission.
/// The link itself is looked at, never what it points to.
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
    // Root may write anything, so a file that nobody may write is read-only for root too.
    if ((target.status.st_mode & 0222) == 0 ||
        ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        return failure(DiagnosticKind::unwritable, file, EACCES);
    }
    return target;
}

fs::path temporaryName(const fs::path& target) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name(1, '.');
    name.append(target.filename().string()).append(1, '.');
    for (int n = 0; n < 8; ++n) {
        name += kLetters[pick(random)];
    }
    return target.parent_path() / name;
}

/// A temporary file beside the target, open for writing; removed when it goes unless kept.
class Temporary {
public:
    static std::variant<Temporary, int> create(const fs::path& target) {
        constexpr int kAttempts = 100;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            fs::path name = temporaryName(target);
            const int fd = createNewFile(name, 0666);
            if (fd >= 0) {
                return Temporary(std::move(name), fd);
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    Temporary(Temporary&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
          kept_(std::exchange(other.kept_, true)) {}
    Temporary& operator=(Temporary&&) = delete;
    ~Temporary() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }

    const fs::path& path() const { return path_; }

    /// Gives it the target's permissions and owner, writes `bytes`, flushes and closes it.
    /// Gives 0 or the errno of the failure.
    int fill(const Target& target, std::string_view bytes) {
        if (const int error = adopt(target); error != 0) {
            return error;
        }
        if (const int error = append(bytes); error != 0) {
            return error;
        }
        return finish();
    }

    /// Gives it the permissions and owner of the target it is to replace; 0 or the errno.
    int adopt(const Target& target) {
        if (target.exists) {
            const struct stat& old = target.status;
            // Only root may give a file away; a failure leaves this process's owner.
            if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
                [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
            }
            if (::fchmod(fd_, old.st_mode & 07777) != 0) {
                return errno;
            }
        }
        return 0;
    }

    int append(std::string_view bytes) { return writeFully(fd_, bytes); }

    /// Flushes and closes it; 0 or the errno.
    int finish() {
        if (::fsync(fd_) != 0) {
            return errno;
        }
        return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    }

    /// From now on the file is the target's, or gone.
    void keep() { kept_ = true; }

private:
    Temporary(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    fs::path path_;
    int fd_;
    bool kept_ = false;
};

/// Makes the renames of a directory last (best effort: not every file system can).
void syncDirectory(const fs::path& directory) {
    const Descriptor fd(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

/// Overwrites a regular file in place: for a directory that cannot take a temporary file.
std::optional<Diagnostic> overwriteInPlace(const fs::path& file, std::string_view bytes) {
    Descriptor fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return failure(DiagnosticKind::unwritable, file, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fault(DiagnosticKind::unwritable, file, "Not a regular file");
    }
    int error = writeFully(fd.get(), bytes);
    if (error == 0 && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) {
        error = errno;
    }
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (const int closed = fd.close(); error == 0) {
        error = closed;
    }
    if (error != 0) {
        return fault(DiagnosticKind::unwritable, file,
                     systemReason(error) + "; the file was written in place and may be damaged");
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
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
    if (!S_ISREG(status.st_mode)) {
        return {{}, fault(DiagnosticKind::unreadable, file, "Not a regular file")};
    }
    const Diagnostic tooLarge = fault(DiagnosticKind::tooLarge, file,
                                      "File too large (the limit is " + mebibytes(limit) + ")");
    const auto size = static_cast<std::uintmax_t>(status.st_size);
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
    auto created = Temporary::create(file);
    if (const int* error = std::get_if<int>(&created)) {
        if ((*error == EACCES || *error == EPERM) && target.exists) {
            return overwriteInPlace(file, bytes);
        }
        return failure(DiagnosticKind::unwritable, file, *error);
    }
    Temporary& temporary = std::get<Temporary>(created);
    if (const int error = temporary.fill(target, bytes); error != 0) {
        return failure(DiagnosticKind::unwritable, file, error);
    }
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) {
        return failure(DiagnosticKind::unwritable, file, errno);
    }
    temporary.keep();
    syncDirectory(file.parent_path());
    return std::nullopt;
}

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
    auto created = Temporary::create(file);
    if (const int* error = std::get_if<int>(&created)) {
        return failure(DiagnosticKind::unwritable, file, *error);
    }
    auto state = std::make_unique<State>(
        State{file, std::get<Target>(checked), std::move(std::get<Temporary>(created))});
    if (const int error = state->temporary.adopt(state->target); error != 0) {
        return failure(DiagnosticKind::unwritable, file, error);
    }
    return StreamFileWriter(std::move(state));
}

StreamFileWriter::StreamFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
StreamFileWriter::StreamFileWriter(StreamFileWriter&&) noexcept = default;
StreamFileWriter::~StreamFileWriter() = default;

std::optional<Diagnostic> StreamFileWriter::write(std::string_view bytes) {
    if (const int error = state_->temporary.append(bytes); error != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, error);
    }
    return std::nullopt;
}

std::optional<Diagnostic> StreamFileWriter::finish() {
    if (const int error = state_->temporary.finish(); error != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, error);
    }
    if (::rename(state_->temporary.path().c_str(), state_->file.c_str()) != 0) {
        return failure(DiagnosticKind::unwritable, state_->file, errno);
    }
    state_->temporary.keep();
    syncDirectory(state_->file.parent_path());
    return std::nullopt;
}

FileSetWriter::FileSetWriter(fs::path directory) : directory_(std::move(directory)) {}

FileSetWriter::~FileSetWriter() {
    discard();
    if (lock_ >= 0) {
        // Closing the directory releases the lock.
        ::close(lock_);
    }
}

void FileSetWriter::discard() {
    for (const Pending& pending : pending_) {
        ::unlink(pending.temporary.c_str());
    }
    pending_.clear();
}

std::optional<Diagnostic> FileSetWriter::prepare(std::span<const FileToWrite> files) {
    auto failed = prepareEach(files);
    if (failed) {
        discard();
    }
    return failed;
}

std::optional<Diagnostic> FileSetWriter::prepareEach(std::span<const FileToWrite> files) {
    if (files.empty()) {
        return std::nullopt;
    }
    lock_ = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ < 0) {
        return failure(DiagnosticKind::unwritable, directory_ / files.front().name, errno);
    }
    while (::flock(lock_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return failure(DiagnosticKind::unwritable, directory_ / files.front().name, errno);
        }
    }
    for (const FileToWrite& file : files) {
        const fs::path target = directory_ / file.name;
        auto checked = checkTarget(target);
        if (const Diagnostic* error = std::get_if<Diagnostic>(&checked)) {
            return *error;
        }
        auto created = Temporary::create(target);
        if (const int* error = std::get_if<int>(&created)) {
            return failure(DiagnosticKind::unwritable, target, *error);
        }
        Temporary& temporary = std::get<Temporary>(created);
        if (const int error = temporary.fill(std::get<Target>(checked), file.bytes); error != 0) {
            return failure(DiagnosticKind::unwritable, target, error);
        }
        // From here the writer removes it, unless it is renamed.
        temporary.keep();
        pending_.push_back({target, temporary.path()});
    }
    return std::nullopt;
}

std::optional<Diagnostic> FileSetWriter::commit() {
    std::vector<std::string> renamed;
    for (std::size_t n = 0; n < pending_.size(); ++n) {
        const Pending& pending = pending_[n];
        if (::rename(pending.temporary.c_str(), pending.target.c_str()) == 0) {
            renamed.push_back(pending.target.filename().string());
            continue;
        }
        const int error = errno;
        const fs::path failed = pending.target;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<std::string> unchanged;
        for (const Pending& rest : pending_) {
            unchanged.push_back(rest.target.filename().string());
        }
        discard();
        std::string reason = systemReason(error);
        if (!renamed.empty()) {
            syncDirectory(directory_);
            reason += "; new: " + joined(renamed) + "; unchanged: " + joined(unchanged);
        }
        return fault(DiagnosticKind::unwritable, failed, reason);
    }
    pending_.clear();
    syncDirectory(directory_);
    return std::nullopt;
}

std::optional<Diagnostic> writeFileSet(const fs::path& directory,
                                       std::span<const FileToWrite> files) {
    FileSetWriter writer(directory);
    if (auto error = writer.prepare(files)) {
        return error;
    }
    return writer.commit();
}

} // namespace korin
