#include "io/file_access.h"
#include "io/file_set.h"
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

// symlink_status does not follow a link, so the bits are those of the entry itself.
fs::perms permissions(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

/// A directory with a file "victim" that no write may touch.
class FileAccess : public ScratchDirectory {
protected:
    // The file also shows up in entries(), so the listings expected below name it beside a test's
    // own files.
    FileAccess() { put(dir / "victim", "precious"); }
};

TEST_F(FileAccess, ReadsRegularFilesWholeAndFollowsLinksToThem) {
    // The explicit length keeps the NUL byte, at which a plain C string would end. All five bytes
    // have to come back, the \r\n unchanged.
    put(dir / "a.txt", std::string("x\0y\r\n", 5));
    fs::create_symlink("a.txt", dir / "link");
    put(dir / "empty", "");
    for (const char* name : {"a.txt", "link"}) {
        const FileContent read = readFile(dir / name);
        EXPECT_FALSE(read.error) << name;
        EXPECT_EQ(read.bytes, std::string("x\0y\r\n", 5)) << name;
    }
    // A failed read gives empty bytes too, so only error tells an empty file from one that could
    // not be read.
    const FileContent empty = readFile(dir / "empty");
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.bytes, "");
}

TEST_F(FileAccess, ReadsOnlyRegularFilesAndNeverWaitsForAFifo) {
    // A plain open of a FIFO for reading waits for a writer, and none ever comes here, so a
    // readFile that did this would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "sub");
    // /dev/zero has no end, so the type must be judged by what the link leads to, before reading.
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
    // The limit is inclusive: five bytes pass with a limit of 5 and are refused with 4.
    EXPECT_EQ(readFile(dir / "five", 5).bytes, "12345");
    const FileContent small = readFile(dir / "five", 4);
    ASSERT_TRUE(small.error);
    EXPECT_EQ(small.error->kind, DiagnosticKind::tooLarge);

    // The real limit, on a sparse file that costs no disk space.
    { std::ofstream(dir / "huge", std::ios::binary); }
    // resize_file only changes a file that exists, hence the empty one made first. One byte above
    // the limit is the smallest size that must be refused.
    fs::resize_file(dir / "huge", kReadLimit + 1);
    const FileContent huge = readFile(dir / "huge");
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->kind, DiagnosticKind::tooLarge);
    EXPECT_EQ(huge.error->message, "File too large (the limit is 64 MiB)");
}

TEST_F(FileAccess, WritesNewFilesAndReplacesOldOnesKeepingTheirPermissions) {
    // writeFile gives a failure or nothing, so false stands for success here and below.
    ASSERT_FALSE(writeFile(dir / "new.bin", std::string("\0\xFF", 2)));
    EXPECT_EQ(contents(dir / "new.bin"), std::string("\0\xFF", 2));

    // The old text is longer than the new one, so bytes left over behind "short" would show in the
    // comparison.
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
    // An ordinary open for writing would follow the link and overwrite "victim".
    const auto atTarget = writeFile(dir / "target", "attack");
    ASSERT_TRUE(atTarget);
    EXPECT_EQ(atTarget->message, "Is a symbolic link");
    EXPECT_TRUE(fs::is_symlink(dir / "target"));

    // At a temporary name: the old fixed names are no longer used, and no name is reused.
    fs::create_symlink("victim", dir / "out.bin.tmp");
    EXPECT_FALSE(writeFile(dir / "out.bin", "program"));
    EXPECT_EQ(contents(dir / "out.bin"), "program");
    // createNewFile gives -1 and leaves the reason in errno, which has to be checked before
    // another call can change it. A link counts as an existing name, wherever it points.
    EXPECT_EQ(createNewFile(dir / "out.bin.tmp", 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    // Here the link's target does not exist. Creation that is not exclusive would follow the link
    // and make "nowhere".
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
    // Renaming over a file needs write permission on the directory only, so a read-only file could
    // be replaced unnoticed. The refusal has to come from a look at the target itself.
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

    // A missing parent folder is reported and not created on the way.
    const auto missingDir = writeFile(dir / "none" / "x", "new");
    ASSERT_TRUE(missingDir);
    EXPECT_EQ(missingDir->message, "No such file or directory");
}

/// Runs `action` with writes limited to `bytes` per file, as a full disk would limit them.
template <class Action> void withFileSizeLimit(rlim_t bytes, Action action) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write fails with EFBIG instead, and its text is "File too large".
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. A hard limit, once lowered, could not be raised again
    // without privileges.
    limited.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // An ASSERT that fails inside the action returns from the lambda only, so the limit and the
    // signal handling are still restored below.
    action();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
}

TEST_F(FileAccess, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    put(dir / "out.txt", "earlier");
    // The 7 bytes of the old file were written before the limit applied. The new text has 22
    // bytes, so it cannot be completed under a limit of 4.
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
    // Rights given up by setuid are gone for good, so a child gives them up and the test process
    // keeps its own. The child leaves by _exit, which skips the exit handlers and the buffered
    // output it inherited from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first, because after setuid the process may no longer change it.
        // A run that is not root's keeps its user and goes straight to the action.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
        ::_exit(action());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status. It gives -1, which cannot be mistaken for one,
    // as those run from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Points the user's data folder, where an in-place write keeps the old content, at `folder`.
void useDataFolder(const fs::path& folder) {
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

TEST_F(FileAccess, WritesInPlaceWhereTheDirectoryTakesNoTemporaryFile) {
    put(dir / "program.txt", "old text that is longer");
    fs::permissions(dir / "program.txt", fs::perms(0666));
    fs::create_directory(dir / "data");
    fs::permissions(dir / "data", fs::perms(0777));
    // Nothing can be created below a plain file, so pointing the data folder here makes keeping
    // the old content fail.
    put(dir / "nodata", "a file where the data folder would be");
    // From here on an ordinary user can add no name to the directory, so no temporary file fits
    // beside the target, while program.txt itself stays writable. This comes after the setup,
    // which still needed to create files.
    fs::permissions(dir, fs::perms(0555));
    // Expectations that fail in the child would not reach the parent's results, so the checks are
    // folded into the exit status: 0 if all of them hold, else 1. The changed environment variable
    // also stays within the child.
    const int status = unprivileged([&] {
        // The writable file is overwritten in place; a new file cannot be made at all.
        useDataFolder(dir / "data");
        const bool wrote = !writeFile(dir / "program.txt", "new text");
        const auto created = writeFile(dir / "fresh.txt", "new");
        // Without a place for the old content, the file is not touched.
        useDataFolder(dir / "nodata");
        const auto unkept = writeFile(dir / "program.txt", "lost?");
        return wrote && created && created->message == "Permission denied" && unkept &&
                       unkept->message.starts_with("the folder takes no new file, and the old "
                                                   "content could not be kept aside")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(dir / "program.txt"), "new text");
    EXPECT_EQ(permissions(dir / "program.txt"), fs::perms(0666));
    EXPECT_EQ(entries(), (std::vector<std::string>{"data", "nodata", "program.txt", "victim"}));
    // The copy of the old content went once the write was done.
    EXPECT_TRUE(fs::is_empty(dir / "data" / "Korin"));
}

TEST_F(FileAccess, AFullDiskFailsAnInPlaceWriteBeforeTheFileIsTouched) {
    const SmallFileSystem disk(dir / "disk", "size=64k");
    // Mounting needs rights that an ordinary user lacks, so the test is skipped there rather than
    // failed.
    if (!disk.mounted) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const fs::path program = disk.at / "program.txt";
    put(program, "23 bytes of old content");
    fs::permissions(program, fs::perms(0666));
    // Fill the disk to its last block.
    {
        // Blocks are written until write no longer returns a positive count. After that
        // program.txt keeps the space it has but cannot grow to the 8192 bytes asked for below.
        const int fd = ::open((disk.at / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    fs::permissions(disk.at, fs::perms(0555)); // takes no new file from a user
    fs::create_directory(dir / "data");
    fs::permissions(dir / "data", fs::perms(0777));
    std::string message;
    const int status = unprivileged([&] {
        useDataFolder(dir / "data");
        // The data folder lies outside the full disk, so the old content can be kept there. The
        // lack of space must then be found before the first old byte is overwritten, as the
        // message promises.
        const auto failure = writeFile(program, std::string(8192, 'n'));
        return failure && failure->message == "No space left on device; the file is as it was" ? 0
                                                                                               : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(contents(program), "23 bytes of old content");
    // The copy kept aside goes after a failure too, since the file still holds its old content.
    EXPECT_TRUE(fs::is_empty(dir / "data" / "Korin"));
}

TEST_F(FileAccess, ReportsAReadOnlyFileSystemAsSuch) {
    const SmallFileSystem disk(dir / "disk", "size=64k");
    if (!disk.mounted) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // The file has to be there before the file system turns read-only.
    put(disk.at / "old.txt", "old");
    if (!disk.makeReadOnly()) {
        GTEST_SKIP() << "the tmpfs cannot be made read-only here";
    }
    const std::vector<FileToWrite> set{{"old.txt", "new"}, {"b", "new"}};
    // Replacing a file, making a new one and writing a set must all give the same cause.
    for (const auto& failure :
         {writeFile(disk.at / "old.txt", "new"), writeFile(disk.at / "new.txt", "new"),
          writeFileSet(disk.at, set)}) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "Read-only file system") << failure->file;
    }
    EXPECT_EQ(contents(disk.at / "old.txt"), "old");
}

TEST_F(FileAccess, ASetIsCheckedAndWrittenWholeBeforeTheFirstRename) {
    for (const char* name : {"a", "b", "c"}) {
        put(dir / name, "old");
    }
    // The directory takes the middle place on purpose. If each file were renamed as soon as it was
    // checked, a would already be new when b is refused.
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
    // Only c exceeds the four bytes, so the failure comes when a and b have been written. Their
    // temporaries must go as well, and b, which no longer exists, must not appear.
    const std::vector<FileToWrite> large{{"a", "1"}, {"b", "2"}, {"c", "more than four"}};
    withFileSizeLimit(4, [&] {
        const auto full = writeFileSet(dir, large);
        ASSERT_TRUE(full);
        EXPECT_EQ(full->file, dir / "c");
        EXPECT_EQ(full->message, "File too large");
    });
    EXPECT_EQ(contents(dir / "a"), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "c", "victim"}));

    // With the directory gone and the limit lifted, the set refused at first goes through,
    // replacing a and c and creating b.
    ASSERT_FALSE(writeFileSet(dir, files));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(contents(dir / name), std::string("new ") + name);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "victim"}));
}

TEST_F(FileAccess, ASetLocksItsDirectoryUntilItIsDone) {
    const std::vector<FileToWrite> files{{"a", "1"}, {"b", "2"}};
    const auto lockedByAnother = [&] {
        const int fd = ::open((dir / kLockFile).c_str(), O_RDWR);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    {
        FileSetWriter writer(dir);
        ASSERT_FALSE(writer.prepare(files));
        EXPECT_TRUE(lockedByAnother());
        // Only the two temporary files have appeared, and the lock file.
        EXPECT_EQ(entries().size(), 3U);
        ASSERT_FALSE(writer.commit());
        EXPECT_TRUE(lockedByAnother());
    }
    EXPECT_FALSE(lockedByAnother());
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "victim"}));
}

TEST_F(FileAccess, AFailedRenameNamesTheNewFilesAndLeavesTheSetsMarker) {
    for (const char* name : {"a", "b", "c"}) {
        put(dir / name, "old");
    }
    const std::vector<FileToWrite> files{{"a", "new"}, {"b", "new"}, {"c", "new"}};
    // The lambda ends the writer's life before the checks, so they see what it leaves behind.
    const auto failure = [&] {
        FileSetWriter writer(dir);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // lambda has to return one.
        EXPECT_FALSE(writer.prepare(files));
        // Someone who does not take the lock puts a directory where b was.
        fs::remove(dir / "b");
        // prepare has already accepted b as a file, so the obstacle is met only by the rename, at
        // a time when a has been replaced.
        fs::create_directories(dir / "b" / "held");
        return writer.commit();
    }();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, dir / "b");
    // Compared from the semicolon on, leaving the reason before it open; without a semicolon
    // substr would throw. The failed b counts as unchanged, together with c, whose turn never
    // came.
    EXPECT_EQ(failure->message.substr(failure->message.find(';')), "; new: a; unchanged: b, c");
    EXPECT_EQ(contents(dir / "a"), "new");
    EXPECT_EQ(contents(dir / "c"), "old");
    EXPECT_TRUE(fs::is_directory(dir / "b" / "held"));
    // The marker stays: the set is mixed, and readers and the next writer can tell.
    EXPECT_EQ(entries(),
              (std::vector<std::string>{".korin-set-being-replaced", "a", "b", "c", "victim"}));
    // The writer is gone by now, so the same two lists have to be worked out from what is in the
    // directory.
    const auto interrupted = interruptedWrite(dir);
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->renewed, std::vector<std::string>{"a"});
    EXPECT_EQ(interrupted->unchanged, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(interrupted->message,
              "the last write of " + dir.string() + " was interrupted; new: a; unchanged: b, c");

    // The next write says so, replaces the whole set and takes the marker away.
    fs::remove_all(dir / "b");
    // The directory at b had to go first, since prepare refuses a set with a directory among its
    // targets.
    FileSetWriter next(dir);
    ASSERT_FALSE(next.prepare(files));
    // An interrupted earlier write is no failure of prepare. It is reported separately through
    // interrupted(), with the text that interruptedWrite gave before.
    ASSERT_TRUE(next.interrupted());
    EXPECT_EQ(next.interrupted()->message, interrupted->message);
    ASSERT_FALSE(next.commit());
    EXPECT_FALSE(interruptedWrite(dir));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "victim"}));
}

} // namespace
} // namespace korin
