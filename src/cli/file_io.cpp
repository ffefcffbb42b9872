/*
 * Reads and writes whole files through POSIX descriptors and turns errno into text. Both loops go
 * on after a partial transfer and repeat a call that a signal interrupted.
 */
#include "cli/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korin {
namespace {

std::string reason(int error) {
    return std::strerror(error);
}

} // namespace

FileContent readFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {{}, reason(errno)};
    }
    FileContent content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Bytes read before the error stay in `content`, so a caller must look at `failure`
            // first.
            content.failure = reason(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::optional<std::string> writeFile(const std::filesystem::path& file, std::string_view bytes) {
    // O_TRUNC empties an existing file at once, so its old content is gone even when a later write
    // fails.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return reason(errno);
    }
    std::optional<std::string> failure;
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            failure = reason(errno);
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // Closing can report a write error that was delayed until now; an earlier failure keeps its
    // own reason.
    if (::close(fd) != 0 && !failure) {
        failure = reason(errno);
    }
    if (failure) {
        ::unlink(file.c_str());
    }
    return failure;
}

} // namespace korin
