#include "platform/files.h"

#include <SDL.h>

#include <cstdint>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

fs::path programFolder() {
    char* base = SDL_GetBasePath(); // UTF-8, with a trailing separator
    if (!base)
        return {};
    const fs::path folder = fs::u8path(base).parent_path();
    SDL_free(base);
    return folder;
}

namespace {

const char* kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory:
        return "a directory";
    case fs::file_type::character:
        return "a character device";
    case fs::file_type::block:
        return "a block device";
    case fs::file_type::fifo:
        return "a pipe";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

} // namespace

// Windows has no FIFOs in the file system, so checking the kind before opening cannot
// leave the read waiting on a writer.
bool readRegularFile(const char* path, size_t maxBytes, std::string& bytes, std::string& why) {
    bytes.clear();
    std::error_code ec;
    const fs::path file = fs::u8path(path);
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) {
        why = "cannot open: " +
              (ec ? ec.message()
                  : std::make_error_code(std::errc::no_such_file_or_directory).message());
        return false;
    }
    if (!fs::is_regular_file(status)) {
        why = std::string("refused: ") + kindOf(status.type()) + ", not a regular file";
        return false;
    }
    const uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > maxBytes) {
        why = "refused: " + std::to_string(size) + " bytes, over the " +
              std::to_string(maxBytes >> 20) + " MB limit";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open: " + std::make_error_code(std::errc::permission_denied).message();
        return false;
    }
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<size_t>(in.gcount());
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + got > maxBytes) {
            why = "refused: over the " + std::to_string(maxBytes >> 20) + " MB limit";
            bytes.clear();
            return false;
        }
        bytes.append(chunk, got);
    }
    if (in.bad()) {
        why = "cannot read: " + std::make_error_code(std::errc::io_error).message();
        bytes.clear();
        return false;
    }
    return true;
}

// No memory streams in the C runtime: a temporary file holding the bytes reads the same.
std::FILE* openBytesAsFile(std::string& bytes) {
    std::FILE* file = std::tmpfile();
    if (!file)
        return nullptr;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fclose(file);
        return nullptr;
    }
    std::rewind(file);
    return file;
}
