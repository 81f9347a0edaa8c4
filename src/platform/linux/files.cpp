/*
 * Reads files into memory with checks. readRegularFile opens without blocking, refuses anything
 * that is not a regular file or that exceeds maxBytes, judged by both the stated size and the
 * bytes actually read, and on any failure leaves bytes empty and puts a reason in why.
 * openBytesAsFile then presents such a buffer as a read-only stdio stream. programFolder finds the
 * executable's folder through /proc.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

// Returns an empty path when the link cannot be read.
std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

namespace {

// Names the file's kind for the refusal message; any other type gets the generic wording.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

// Returns true with the whole file in bytes, or false with bytes empty and a reason in why.
bool readRegularFile(const char* path, size_t maxBytes, std::string& bytes, std::string& why) {
    bytes.clear();
    // Non-blocking, so that a pipe without a writer is refused rather than waited on.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info = {};
    bool ok = false;
    if (::fstat(fd, &info) != 0) {
        why = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = std::string("refused: ") + kindOf(info.st_mode) + ", not a regular file";
    } else if (info.st_size > static_cast<off_t>(maxBytes)) {
        // The limit is printed as maxBytes >> 20, whole mebibytes rounded down: 16777216 prints
        // 16, and 1500000 prints 1.
        why = "refused: " + std::to_string(info.st_size) + " bytes, over the " +
              std::to_string(maxBytes >> 20) + " MB limit";
    } else {
        ok = true;
        // Reserves the stated size, so a file that does not change needs no reallocation.
        bytes.reserve(static_cast<size_t>(info.st_size));
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            // A read interrupted by a signal is retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                why = std::string("cannot read: ") + std::strerror(errno);
                ok = false;
                break;
            }
            if (got == 0)
                break;
            // A file that grows while it is read is held to the same limit.
            if (bytes.size() + static_cast<size_t>(got) > maxBytes) {
                why = "refused: over the " + std::to_string(maxBytes >> 20) + " MB limit";
                ok = false;
                break;
            }
            bytes.append(chunk, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    // Cleared on every failure, so a caller never gets part of a file.
    if (!ok)
        bytes.clear();
    return ok;
}

// fmemopen reads bytes in place, so the string must outlive the stream and stay the same size.
std::FILE* openBytesAsFile(std::string& bytes) {
    // An empty buffer is not a valid memory stream; an empty temporary file reads the same.
    return bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
}
