// What the show asks of the file system beyond the standard library; each platform answers
// in its own way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

// The folder holding the running program; empty when the platform cannot tell.
std::filesystem::path programFolder();

// Reads a whole regular file of at most maxBytes into `bytes`. Anything else (missing, a
// directory, a pipe, a device, too large, growing past the limit while read) is refused
// with the reason in `why` ("cannot open: ...", "refused: a pipe, not a regular file",
// "refused: N bytes, over the M MB limit") and `bytes` left empty. Never waits on a pipe.
bool readRegularFile(const char* path, size_t maxBytes, std::string& bytes, std::string& why);

// A stream reading `bytes` (which must outlive it), for readers that take a FILE*; null
// when it cannot be made. Close it with fclose.
std::FILE* openBytesAsFile(std::string& bytes);
