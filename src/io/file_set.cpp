#include "io/file_set.h"

#include "io/file_access.h"
#include "io/file_internals.h"
#include "io/temporary_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace korin {
namespace {

namespace fs = std::filesystem;
using namespace io;

constexpr std::string_view kMarkerHeader = "korin file set being replaced\n";

std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) {
        return "none";
    }
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
    }
    return text;
}

std::string newAndUnchanged(const std::vector<std::string>& renewed,
                            const std::vector<std::string>& unchanged) {
    return "new: " + joined(renewed) + "; unchanged: " + joined(unchanged);
}

// An empty path means the current folder, which open needs spelt out.
fs::path folderOf(const fs::path& directory) {
    return directory.empty() ? fs::path(".") : directory;
}

} // namespace

std::variant<FolderLock, Diagnostic> FolderLock::take(const fs::path& folder, Mode mode,
                                                      std::chrono::milliseconds wait) {
    const fs::path path = folderOf(folder);
    // The lock is on a file only those who may write it can open (flock needs no more than a
    // descriptor, and a folder opens for anyone who may read it): read-write, never through a
    // link, readable by no one else. Its group may write it where the folder's group may.
    const fs::path lockFile = path / kLockFile;
    struct stat folderStatus {};
    const bool groupWrites =
        ::stat(path.c_str(), &folderStatus) == 0 && (folderStatus.st_mode & S_IWGRP) != 0;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(lockFile.c_str(), flags | O_CREAT, groupWrites ? 0660 : 0600);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) {
        const int reason = errno;
        fd = ::open(lockFile.c_str(), flags); // there, but this process may not create files
        errno = fd < 0 ? reason : 0;
    }
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return fault(DiagnosticKind::unreadable, lockFile, "not a regular file");
    }
    if (fd < 0) {
        // A reader that may not write the lock takes none: neither can anyone else who may
        // not write the folder, so no such process keeps it waiting, and a writer's marker
        // still tells it a set that was left mixed.
        if (mode == Mode::shared && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            return FolderLock(-1);
        }
        return failure(DiagnosticKind::unreadable, errno == ENOENT ? path : lockFile, errno);
    }
    FolderLock lock(fd);
    const int kind = mode == Mode::shared ? LOCK_SH : LOCK_EX;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, kind | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return failure(DiagnosticKind::unreadable, path, errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
            return fault(DiagnosticKind::busy, path,
                         "another process has held it for " + std::to_string(seconds) +
                             (seconds == 1 ? " second" : " seconds") + "; try again");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        // Closing the folder releases the lock.
        ::close(fd_);
    }
}

// No readable marker means nothing to report. Otherwise each listed file is sorted into new or
// unchanged by looking at the folder as it is now, so callers should hold the lock if they need a
// steady answer.
std::optional<InterruptedWrite> interruptedWrite(const fs::path& folder) {
    const fs::path path = folderOf(folder);
    const FileContent marker = readFile(path / kSetMarker, std::uintmax_t{1} << 16);
    if (marker.error) {
        return std::nullopt;
    }
    InterruptedWrite result;
    std::string_view lines(marker.bytes);
    if (lines.starts_with(kMarkerHeader)) {
        lines.remove_prefix(kMarkerHeader.size());
    }
    // A line per file: what it is once new (device, inode, size, time of change), its name.
    while (!lines.empty()) {
        // A last line without a newline ends at the end of the text, as find then gives npos and
        // min brings it down to the size.
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        std::array<long long, 5> numbers{};
        bool whole = true;
        // From "5 77 120 1700 9 a b.txt" five rounds each take a number and the one character
        // after it, leaving "a b.txt", so names may contain spaces. A line that ends early or has
        // no number where one is due is skipped.
        for (long long& number : numbers) {
            const auto parsed = std::from_chars(line.data(), line.data() + line.size(), number);
            whole = whole && parsed.ec == std::errc() && parsed.ptr != line.data() + line.size();
            if (!whole) {
                break;
            }
            line.remove_prefix(static_cast<std::size_t>(parsed.ptr - line.data()) + 1);
        }
        if (!whole) {
            continue;
        }
        const FileIdentity identity{static_cast<unsigned long long>(numbers[0]),
                                    static_cast<unsigned long long>(numbers[1]), numbers[2],
                                    numbers[3], numbers[4]};
        const std::string name(line);
        struct stat status {};
        // A rename keeps the inode, size and time of change, so a match means that the prepared
        // file has reached its final name. A missing file or different identity counts as
        // unchanged.
        const bool renewed =
            ::lstat((path / name).c_str(), &status) == 0 && identityOf(status) == identity;
        (renewed ? result.renewed : result.unchanged).push_back(name);
    }
    result.message = "the last write of " + printableName(path.string()) + " was interrupted; " +
                     newAndUnchanged(result.renewed, result.unchanged);
    return result;
}

struct FileSetWriter::Pending {
    fs::path target;
    Temporary temporary;
};

FileSetWriter::FileSetWriter(fs::path directory) : directory_(std::move(directory)) {}

FileSetWriter::~FileSetWriter() = default;

// One failure gives up the whole set; no target has been renamed at this stage.
std::optional<Diagnostic> FileSetWriter::prepare(std::span<const FileToWrite> files) {
    auto failed = prepareEach(files);
    if (failed) {
        pending_.clear(); // each temporary file goes with its entry
    }
    return failed;
}

// The lock comes first, so that the cleanup, the look at the marker and the new temporaries do not
// run beside another holder's. Every file is filled before any is renamed, so a full disk shows up
// while the old set is still whole.
std::optional<Diagnostic> FileSetWriter::prepareEach(std::span<const FileToWrite> files) {
    if (files.empty()) {
        return std::nullopt;
    }
    auto locked = FolderLock::take(directory_, FolderLock::Mode::exclusive);
    if (Diagnostic* error = std::get_if<Diagnostic>(&locked)) {
        // A lock failure is reported as a failure to write the first file of the set. Only a busy
        // folder keeps its own kind and path, as trying again may help there.
        if (error->kind != DiagnosticKind::busy) {
            error->kind = DiagnosticKind::unwritable;
            error->file = (directory_ / files.front().name).string();
        }
        return std::move(*error);
    }
    lock_.emplace(std::get<FolderLock>(std::move(locked)));
    removeStaleTemporaries(directory_);
    // Read now, because commit() later replaces the old marker with its own.
    interrupted_ = interruptedWrite(directory_);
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
        // Joins the pending list only once filled; if fill() fails, this entry goes out of scope
        // and removes its temporary file.
        auto pending =
            std::make_unique<Pending>(Pending{target, std::move(std::get<Temporary>(created))});
        if (const int error = pending->temporary.fill(std::get<Target>(checked), file.bytes);
            error != 0) {
            return failure(DiagnosticKind::unwritable, target, error);
        }
        pending_.push_back(std::move(pending));
    }
    return std::nullopt;
}

// Needs finished temporaries, as their identities are taken at the end of fill(). Each line holds
// five numbers, each followed by a space, and then the name, which is the form interruptedWrite()
// reads back.
std::optional<Diagnostic> FileSetWriter::writeMarker() {
    const fs::path marker = folderOf(directory_) / kSetMarker;
    std::string text(kMarkerHeader);
    for (const auto& pending : pending_) {
        const FileIdentity& identity = pending->temporary.identity();
        for (const long long number :
             {static_cast<long long>(identity.device), static_cast<long long>(identity.inode),
              identity.size, identity.seconds, identity.nanoseconds}) {
            text.append(std::to_string(number)).append(1, ' ');
        }
        text.append(pending->target.filename().string()).append(1, '\n');
    }
    auto created = Temporary::create(marker);
    if (const int* error = std::get_if<int>(&created)) {
        return failure(DiagnosticKind::unwritable, marker, *error);
    }
    Temporary& temporary = std::get<Temporary>(created);
    // A default Target does not exist, so the marker takes no permissions from an older one.
    if (const int error = temporary.fill(Target{}, text); error != 0) {
        return failure(DiagnosticKind::unwritable, marker, error);
    }
    if (const int error = temporary.renameTo(marker); error != 0) {
        return failure(DiagnosticKind::unwritable, marker, error);
    }
    // On disk before any of the set's files is new.
    syncDirectory(directory_);
    return std::nullopt;
}

// The marker goes to disk before the first rename and is removed after the last, so it covers the
// whole time in which old and new files may be mixed.
std::optional<Diagnostic> FileSetWriter::commit() {
    if (pending_.empty()) {
        return std::nullopt;
    }
    if (auto failed = writeMarker()) {
        pending_.clear();
        return failed;
    }
    const fs::path marker = folderOf(directory_) / kSetMarker;
    // Until the first rename the set is whole: a signal then takes the marker too.
    const int markerSlot = registerTemporary(marker);
    std::vector<std::string> renamed;
    for (std::size_t n = 0; n < pending_.size(); ++n) {
        Pending& pending = *pending_[n];
        // From the first rename on, the marker has to outlive a signal, as it is then the only
        // record of a half-replaced set.
        if (n == 0) {
            unregisterTemporary(markerSlot);
        }
        const int error = pending.temporary.renameTo(pending.target);
        if (error == 0) {
            renamed.push_back(pending.target.filename().string());
            continue;
        }
        // If the second of three renames fails, the first file is listed as new, and the second
        // and third as unchanged.
        std::vector<std::string> unchanged;
        for (std::size_t rest = n; rest < pending_.size(); ++rest) {
            unchanged.push_back(pending_[rest]->target.filename().string());
        }
        // Copied, because clearing the list destroys the entry that `pending` refers to.
        const fs::path failed = pending.target;
        pending_.clear();
        if (renamed.empty()) {
            ::unlink(marker.c_str()); // nothing is new: the set is as it was
            syncDirectory(directory_);
            return failure(DiagnosticKind::unwritable, failed, error);
        }
        // The marker stays here, so that a later interruptedWrite() can still tell which files are
        // new.
        syncDirectory(directory_);
        return fault(DiagnosticKind::unwritable, failed,
                     systemReason(error) + "; " + newAndUnchanged(renamed, unchanged));
    }
    pending_.clear();
    ::unlink(marker.c_str());
    syncDirectory(directory_);
    return std::nullopt;
}

// An empty list succeeds without locking or touching the folder. If either step fails, leftover
// temporaries are removed along with their entries.
std::optional<Diagnostic> writeFileSet(const fs::path& directory,
                                       std::span<const FileToWrite> files) {
    FileSetWriter writer(directory);
    if (auto error = writer.prepare(files)) {
        return error;
    }
    return writer.commit();
}

} // namespace korin
