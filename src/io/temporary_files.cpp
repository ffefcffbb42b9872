/*
 * Names temporary files so that their owner can be read back from the name, and removes them in
 * two ways. For files of dead processes, removeStaleTemporaries scans a folder and asks ownerOf
 * for the process of each entry. For this process's own files, a signal handler walks a registry
 * that registerTemporary fills and unregisterTemporary empties; it takes effect once
 * removeTemporariesOnSignals has installed it. The format built by temporaryName and the one
 * parsed by ownerOf must change together.
 */
#include "io/temporary_files.h"

#include "io/file_internals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

namespace korin {
namespace {

namespace fs = std::filesystem;

// Used both to build and to recognise names: after a change here, files left behind under the old
// form are no longer removed.
constexpr std::string_view kMark = ".korin-";
constexpr std::size_t kRandomLetters = 8;
constexpr std::size_t kLongestHost = 16;

/// This host's name in letters and digits, so that it cannot be mistaken for the separators.
const std::string& hostTag() {
    // Computed once. "build-01.lan" becomes "build01lan"; if the name cannot be had, the tag is
    // empty, and names are still built and matched with that same empty tag.
    static const std::string tag = [] {
        std::array<char, 256> name{};
        std::string kept;
        // One byte less than the array is offered, so the last zero stays and a cut-off name is
        // still terminated.
        if (::gethostname(name.data(), name.size() - 1) == 0) {
            for (const char c : std::string_view(name.data())) {
                const bool plain =
                    (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                if (plain && kept.size() < kLongestHost) {
                    kept += c;
                }
            }
        }
        return kept;
    }();
    return tag;
}

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// The process of a temporary file's name of this host, or 0 for any other name.
pid_t ownerOf(std::string_view name) {
    // .NAME.korin-HOST-PID-XXXXXXXX, read from the end: the target's name may hold anything.
    if (name.size() < kRandomLetters + 1 || name.front() != '.') {
        return 0;
    }
    const std::string_view random = name.substr(name.size() - kRandomLetters);
    name.remove_suffix(kRandomLetters);
    if (!name.ends_with('-') || !std::all_of(random.begin(), random.end(), isLetterOrDigit)) {
        return 0;
    }
    name.remove_suffix(1);
    // The tag holds no dash, and neither does a number, so the last dash left is the one before
    // the process number, even when the target's own name has dashes.
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos) {
        return 0;
    }
    const std::string_view digits = name.substr(dash + 1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The whole field must be a positive number. Zero is refused because it means "no owner" here
    // and a whole process group to kill.
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return 0;
    }
    name = name.substr(0, dash);
    const std::string expected = std::string(kMark).append(hostTag());
    // At least one character must stand between the leading dot and the mark. With tag "h",
    // ".a.korin-h" has 10 characters against 8 + 1 and passes; "..korin-h" has 9 and does not.
    if (!name.ends_with(expected) || name.size() <= expected.size() + 1) {
        return 0;
    }
    return pid;
}

// The registry of temporary files a signal handler removes: fixed slots, each claimed and
// released by atomic flags, so that the handler reads only what is complete.
constexpr int kSlots = 64;
// A slot goes from free to filling to ready and back to free. Its path may be read only while it
// is ready.
enum : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    std::array<char, PATH_MAX> path{};
};

std::array<Slot, kSlots>& slots() {
    static std::array<Slot, kSlots> registry;
    return registry;
}

extern "C" void removeAndEnd(int signal) {
    // Only async-signal-safe calls: unlink and raise.
    for (Slot& slot : slots()) {
        // A slot still being filled is skipped, as its path may be half copied.
        if (slot.state.load() == kReady) {
            ::unlink(slot.path.data());
        }
    }
    // The handler was reset to the default on entry, so this ends the process by the signal.
    ::raise(signal);
}

} // namespace

fs::path temporaryName(const fs::path& target) {
    std::string name(1, '.');
    name.append(target.filename().string())
        .append(kMark)
        .append(hostTag())
        .append(1, '-')
        .append(std::to_string(::getpid()))
        .append(1, '-')
        .append(io::randomLetters(kRandomLetters));
    return target.parent_path() / name;
}

int removeStaleTemporaries(const fs::path& directory) {
    // A target given as a bare file name has an empty parent path, which means the current folder.
    const fs::path folder = directory.empty() ? fs::path(".") : directory;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // On success the stream owns the descriptor and closedir closes it; on failure it must be
    // closed here. The calls below use it too, so they act on the folder that was opened even if
    // its path changes meanwhile.
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = ownerOf(entry->d_name);
        // Signal 0 only tests whether the process exists. ESRCH alone proves it gone: EPERM, for
        // instance, means a live process of another user. errno is read only after kill has
        // failed.
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat status {};
        // Links are not followed, so a symbolic link with a matching name is not a regular file
        // and stays.
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && ::unlinkat(fd, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}

void removeTemporariesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeAndEnd;
        // Without the reset, the raise at the end of the handler would start the handler again
        // instead of ending the process.
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

namespace io {

std::string randomLetters(std::size_t count) {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread, so that concurrent callers need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string letters;
    for (std::size_t n = 0; n < count; ++n) {
        letters += kLetters[pick(random)];
    }
    return letters;
}

int registerTemporary(const fs::path& file) {
    const std::string& text = file.native();
    // A path of PATH_MAX characters would leave no room for the terminating zero.
    if (text.size() >= PATH_MAX) {
        return -1;
    }
    for (int n = 0; n < kSlots; ++n) {
        Slot& slot = slots()[static_cast<std::size_t>(n)];
        int expected = kFree;
        // The exchange lets just one thread claim a free slot. The path is copied before the state
        // becomes ready, so the handler sees it whole.
        if (slot.state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(slot.path.data(), text.c_str(), text.size() + 1);
            slot.state.store(kReady);
            return n;
        }
    }
    // With every slot taken the file is merely not registered, and a signal will not remove it.
    return -1;
}

void unregisterTemporary(int slot) {
    // The -1 of a failed registration is accepted and does nothing, so callers can pass the result
    // on unchecked.
    if (slot >= 0) {
        slots()[static_cast<std::size_t>(slot)].state.store(kFree);
    }
}

} // namespace io
} // namespace korin
