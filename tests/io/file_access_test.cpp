#include "io/file_access.h"
#include "scratch_directory.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korin {
namespace {

namespace fs = std::filesystem;

fs::perms permissions(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

/// A directory with a file "victim" that no write may touch.
class FileAccess : public ScratchDirectory {
protected:
    FileAccess() { put(dir / "victim", "precious"); }
};

TEST_F(FileAccess, ReadsRegularFilesWholeAndFollowsLinksToThem) {
    put(dir / "a.txt", std::string("x\0y\r\n", 5));
    fs::create_symlink("a.txt", dir / "link");
    put(dir / "empty", "");
    for (const char* name : {"a.txt", "link"}) {
        const FileContent read = readFile(dir / name);
        EXPECT_FALSE(read.error) << name;
        EXPECT_EQ(read.bytes, std::string("x\0y\r\n", 5)) << name;
    }
    const FileContent empty = readFile(dir / "empty");
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.bytes, "");
}

TEST_F(FileAccess, ReadsOnlyRegularFilesAndNeverWaitsForAFifo) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "sub");
    fs::create_symlink("/dev/zero", dir / "zero");
    const struct {
        const char* name;
        DiagnosticKind kind;
        const char* reason;
    } cases[] = {
        {"missing", DiagnosticKind::missing, "No such file or directory"},
        {"sub", DiagnosticKind::unreadable, "Is a directory"},
        {"fifo", DiagnosticKind::unreadable, "Not a regular file"},
        {"zero", DiagnosticKind::unreadable, "Not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileContent read = readFile(dir / c.name);
        ASSERT_TRUE(read.error);
        EXPECT_EQ(read.error->kind, c.kind);
        EXPECT_EQ(read.error->file, dir / c.name);
        EXPECT_EQ(read.error->message, c.reason);
        EXPECT_EQ(read.bytes, "");
    }
}

TEST_F(FileAccess, RefusesFilesLargerThanTheLimit) {
    put(dir / "five", "12345");
    EXPECT_EQ(readFile(dir / "five", 5).bytes, "12345");
    const FileContent small = readFile(dir / "five", 4);
    ASSERT_TRUE(small.error);
    EXPECT_EQ(small.error->kind, DiagnosticKind::tooLarge);

    // The real limit, on a sparse file that costs no disk space.
    { std::ofstream(dir / "huge", std::ios::binary); }
    fs::resize_file(dir / "huge", kReadLimit + 1);
    const FileContent huge = readFile(dir / "huge");
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->kind, DiagnosticKind::tooLarge);
    EXPECT_EQ(huge.error->message, "File too large (the limit is 64 MiB)");
}

TEST_F(FileAccess, WritesNewFilesAndReplacesOldOnesKeepingTheirPermissions) {
    ASSERT_FALSE(writeFile(dir / "new.bin", std::string("\0\xFF", 2)));
    EXPECT_EQ(contents(dir / "new.bin"), std::string("\0\xFF", 2));

    put(dir / "old.txt", "a much longer earlier text");
    fs::permissions(dir / "old.txt", fs::perms(0640));
    ASSERT_FALSE(writeFile(dir / "old.txt", "short"));
    EXPECT_EQ(contents(dir / "old.txt"), "short");
    EXPECT_EQ(permissions(dir / "old.txt"), fs::perms(0640));
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.bin", "old.txt", "victim"}));
}

TEST_F(FileAccess, NeverWritesThroughASymbolicLink) {
    // At the target: refused, the link and what it points to stay.
    fs::create_symlink("victim", dir / "target");
    const auto atTarget = writeFile(dir / "target", "attack");
    ASSERT_TRUE(atTarget);
    EXPECT_EQ(atTarget->message, "Is a symbolic link");
    EXPECT_TRUE(fs::is_symlink(dir / "target"));

    // At a temporary name: the old fixed names are no longer used, and no name is reused.
    fs::create_symlink("victim", dir / "out.bin.tmp");
    EXPECT_FALSE(writeFile(dir / "out.bin", "program"));
    EXPECT_EQ(contents(dir / "out.bin"), "program");
    EXPECT_EQ(createNewFile(dir / "out.bin.tmp", 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(createNewFile(dir / "dangling", 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    EXPECT_EQ(contents(dir / "victim"), "precious");
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"dangling", "out.bin", "out.bin.tmp", "target", "victim"}));
}

TEST_F(FileAccess, RefusesTargetsThatAreNoWritableRegularFiles) {
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    put(dir / "locked", "kept");
    fs::permissions(dir / "locked", fs::perms(0444));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"sub", "Is a directory"},
        {"fifo", "Not a regular file"},
        {"locked", "Permission denied"}, // for root too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = writeFile(dir / c.name, "new");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, DiagnosticKind::unwritable);
        EXPECT_EQ(failure->file, dir / c.name);
        EXPECT_EQ(failure->message, c.reason);
    }
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_EQ(contents(dir / "locked"), "kept");
    EXPECT_EQ(permissions(dir / "locked"), fs::perms(0444));
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "locked", "sub", "victim"}));

    const auto missingDir = writeFile(dir / "none" / "x", "new");
    ASSERT_TRUE(missingDir);
    EXPECT_EQ(missingDir->message, "No such file or directory");
}

/// Runs `action` with writes limited to `bytes` per file, as a full disk would limit them.
template <class Action> void withFileSizeLimit(rlim_t bytes, Action action) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    action();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
}

TEST_F(FileAccess, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    put(dir / "out.txt", "earlier");
    withFileSizeLimit(4, [&] {
        const auto failure = writeFile(dir / "out.txt", "longer than four bytes");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "File too large");
    });
    EXPECT_EQ(contents(dir / "out.txt"), "earlier");
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.txt", "victim"}));
}

/// Runs `action` in a child process without root's rights, so that permission bits count;
/// gives the child's exit status.
template <class Action> int unprivileged(Action action) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        ::_exit(action());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileAccess, WritesInPlaceWhereTheDirectoryTakesNoTemporaryFile) {
    put(dir / "program.txt", "old text that is longer");
    fs::permissions(dir / "program.txt", fs::perms(0666));
    fs::permissions(dir, fs::perms(0555));
    const int status = unprivileged([&] {
        // The writable file is overwritten in place; a new file cannot be made at all.
        const bool wrote = !writeFile(dir / "program.txt", "new text");
        const auto created = writeFile(dir / "fresh.txt", "new");
        return wrote && created && created->message == "Permission denied" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(dir / "program.txt"), "new text");
    EXPECT_EQ(permissions(dir / "program.txt"), fs::perms(0666));
    EXPECT_EQ(entries(), (std::vector<std::string>{"program.txt", "victim"}));
}

TEST_F(FileAccess, ASetIsCheckedAndWrittenWholeBeforeTheFirstRename) {
    for (const char* name : {"a", "b", "c"}) {
        put(dir / name, "old");
    }
    fs::remove(dir / "b");
    fs::create_directory(dir / "b");
    const std::vector<FileToWrite> files{{"a", "new a"}, {"b", "new b"}, {"c", "new c"}};
    const auto failure = writeFileSet(dir, files);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, dir / "b");
    EXPECT_EQ(failure->message, "Is a directory");
    EXPECT_EQ(contents(dir / "a"), "old");
    EXPECT_EQ(contents(dir / "c"), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "victim"}));

    // A disk that fills up while the last file is written.
    fs::remove(dir / "b");
    const std::vector<FileToWrite> large{{"a", "1"}, {"b", "2"}, {"c", "more than four"}};
    withFileSizeLimit(4, [&] {
        const auto full = writeFileSet(dir, large);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->file, dir / "c");
        EXPECT_EQ(full->message, "File too large");
    });
    EXPECT_EQ(contents(dir / "a"), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "c", "victim"}));

    ASSERT_FALSE(writeFileSet(dir, files));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(contents(dir / name), std::string("new ") + name);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "victim"}));
}

TEST_F(FileAccess, ASetLocksItsDirectoryUntilItIsDone) {
    const std::vector<FileToWrite> files{{"a", "1"}, {"b", "2"}};
    const auto lockedByAnother = [&] {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    {
        FileSetWriter writer(dir);
        ASSERT_FALSE(writer.prepare(files));
        EXPECT_TRUE(lockedByAnother());
        // Only the two temporary files have appeared: the lock is the directory's own.
        EXPECT_EQ(entries().size(), 3U);
        ASSERT_FALSE(writer.commit());
        EXPECT_TRUE(lockedByAnother());
    }
    EXPECT_FALSE(lockedByAnother());
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "victim"}));
}

TEST_F(FileAccess, AFailedRenameNamesTheFilesThatAreAlreadyNew) {
    for (const char* name : {"a", "b", "c"}) {
        put(dir / name, "old");
    }
    const std::vector<FileToWrite> files{{"a", "new"}, {"b", "new"}, {"c", "new"}};
    FileSetWriter writer(dir);
    ASSERT_FALSE(writer.prepare(files));
    // Someone who does not take the lock puts a directory where b was.
    fs::remove(dir / "b");
    fs::create_directories(dir / "b" / "held");
    const auto failure = writer.commit();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, dir / "b");
    EXPECT_EQ(failure->message.substr(failure->message.find(';')), "; new: a; unchanged: b, c");
    EXPECT_EQ(contents(dir / "a"), "new");
    EXPECT_EQ(contents(dir / "c"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "b" / "held"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "victim"}));
}

} // namespace
} // namespace korin
