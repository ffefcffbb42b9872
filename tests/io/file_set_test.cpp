// Sets of files and the processes around them: the folder's lock and how long it is waited for,
// what a signal or a kill -9 in the middle of a write leaves behind.

#include "io/file_set.h"
#include "io/temporary_files.h"
#include "scratch_directory.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using FileSet = ScratchDirectory;

/// The names that are temporary files of a writer here.
std::vector<std::string> temporaries(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& name : names) {
        if (name.find(".korin-") != std::string::npos && name != kSetMarker && name != kLockFile) {
            found.push_back(name);
        }
    }
    return found;
}

TEST_F(FileSet, ALockHeldByAnotherIsWaitedForOnlySoLong) {
    ASSERT_TRUE(std::holds_alternative<FolderLock>(
        FolderLock::take(dir, FolderLock::Mode::exclusive, 0ms))); // which makes the lock file
    const int other = ::open((dir / kLockFile).c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_SH), 0);
    // Readers share the folder; a writer waits for them, then gives up naming the folder.
    EXPECT_TRUE(
        std::holds_alternative<FolderLock>(FolderLock::take(dir, FolderLock::Mode::shared, 0ms)));
    const auto start = std::chrono::steady_clock::now();
    const auto writer = FolderLock::take(dir, FolderLock::Mode::exclusive, 1000ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    ASSERT_TRUE(std::holds_alternative<Diagnostic>(writer));
    const Diagnostic& busy = std::get<Diagnostic>(writer);
    EXPECT_EQ(busy.kind, DiagnosticKind::busy);
    EXPECT_EQ(diagnosticText(busy), "cannot lock " + dir.string() +
                                        ": another process has held it for 1 second; try "
                                        "again");
    // Once the other lets go, a waiting writer goes on.
    std::thread release([other] {
        std::this_thread::sleep_for(100ms);
        ::close(other);
    });
    EXPECT_TRUE(std::holds_alternative<FolderLock>(
        FolderLock::take(dir, FolderLock::Mode::exclusive, 2000ms)));
    release.join();
}

TEST_F(FileSet, NoProcessThatMayOnlyReadTheFolderCanHoldItsLock) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to lock as another user";
    }
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(std::holds_alternative<FolderLock>(
        FolderLock::take(dir, FolderLock::Mode::shared, 0ms))); // the lock file is there now
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        // User nobody: locks what it can open, the folder and (it cannot) the lock file, and
        // reads the folder as a reader of a set does.
        ::close(ready[0]);
        const bool switched = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        const bool held = switched && ::flock(folder, LOCK_EX) == 0 &&
                          ::open((dir / kLockFile).c_str(), O_RDONLY) < 0 &&
                          std::holds_alternative<FolderLock>(
                              FolderLock::take(dir, FolderLock::Mode::shared, 0ms));
        const char answer = held ? 'y' : 'n';
        ::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 'y');
    // The owner writes and reads at once all the same.
    EXPECT_TRUE(std::holds_alternative<FolderLock>(
        FolderLock::take(dir, FolderLock::Mode::exclusive, 0ms)));
    EXPECT_TRUE(
        std::holds_alternative<FolderLock>(FolderLock::take(dir, FolderLock::Mode::shared, 0ms)));
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
}

/// A child that prepares the set {a, b} in `dir` (its temporaries written, nothing renamed),
/// tells the parent through a pipe and waits for a signal. Gives its process id.
pid_t childInTheMiddleOfASet(const fs::path& dir, bool cleanOnSignals) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (cleanOnSignals) {
            removeTemporariesOnSignals();
        }
        FileSetWriter writer(dir);
        const std::vector<FileToWrite> files{{"a", "new a"}, {"b", "new b"}};
        if (writer.prepare(files)) {
            ::_exit(1);
        }
        [[maybe_unused]] const auto told = ::write(ready[1], "r", 1);
        for (;;) {
            ::pause();
        }
    }
    char byte = 0;
    ::close(ready[1]);
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    return pid;
}

TEST_F(FileSet, ASignalRemovesTheTemporariesAndEndsTheProcessByIt) {
    put(dir / "a", "old a");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = childInTheMiddleOfASet(dir, true);
        EXPECT_EQ(temporaries(entries()).size(), 2U);
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(), (std::vector<std::string>{"a"}));
        EXPECT_EQ(contents(dir / "a"), "old a");
    }
}

TEST_F(FileSet, ALaterWriteRemovesTheTemporariesOfAProcessThatIsGone) {
    const pid_t child = childInTheMiddleOfASet(dir, true);
    ASSERT_EQ(::kill(child, SIGKILL), 0); // no handler runs
    ::waitpid(child, nullptr, 0);
    const std::vector<std::string> left = temporaries(entries());
    ASSERT_EQ(left.size(), 2U);
    // A temporary of a live process (init's), one of another host and other hidden files stay.
    const std::string live = temporaryName(dir / "a").filename().string();
    const std::string ours = live.substr(0, live.rfind('-', live.rfind('-') - 1) + 1);
    const std::vector<std::string> kept{ours + "1-abcdefgh", ".a.korin-elsewhere-99999-abcdefgh",
                                        ".a.korin-x-1-short", ".b.tmp"};
    for (const std::string& name : kept) {
        put(dir / name, "kept");
    }
    ASSERT_FALSE(writeFileSet(dir, std::vector<FileToWrite>{{"c", "c"}}));
    std::vector<std::string> expected = kept;
    expected.push_back("c");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

} // namespace
} // namespace korin
