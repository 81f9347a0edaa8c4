// A stand-in for ffmpeg.exe, for testing how the show drives its encoder on Windows (no
// real ffmpeg.exe is at hand). Put first on PATH as ffmpeg.exe, it writes its arguments one
// a line to RECORD.args, reads standard input to its end into RECORD.stdin, and then, as an
// encoder does once its input ended, writes its output file (the last argument) and, last,
// RECORD.done with the number of bytes read. RECORD is STAND_IN_FFMPEG_RECORD.
// STAND_IN_FFMPEG_DELAY_MS: how long it takes after the input ended (does the show wait?).
// STAND_IN_FFMPEG_EXIT: a status to fail with (a line on standard error, no output file).
// STAND_IN_FFMPEG_READ=0: fails at once without reading (does the show notice?).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

int main(int argc, char** argv) {
    const std::string record = env("STAND_IN_FFMPEG_RECORD");
    if (record.empty()) {
        std::fprintf(stderr, "stand-in ffmpeg: STAND_IN_FFMPEG_RECORD is not set\n");
        return 2;
    }
    FILE* args = std::fopen((record + ".args").c_str(), "wb");
    if (!args) {
        std::perror((record + ".args").c_str());
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        std::fprintf(args, "%s\n", argv[i]);
    std::fclose(args);

    const int status = std::atoi(env("STAND_IN_FFMPEG_EXIT").c_str());
    if (env("STAND_IN_FFMPEG_READ") == "0") {
        std::fprintf(stderr, "stand-in ffmpeg: gave up before reading\n");
        return status != 0 ? status : 1;
    }
    // The frames are bytes, not text.
    _setmode(_fileno(stdin), _O_BINARY);
    FILE* in = std::fopen((record + ".stdin").c_str(), "wb");
    if (!in) {
        std::perror((record + ".stdin").c_str());
        return 2;
    }
    long long total = 0;
    static char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
        std::fwrite(chunk, 1, n, in);
        total += static_cast<long long>(n);
    }
    std::fclose(in);

    Sleep(static_cast<DWORD>(std::atoi(env("STAND_IN_FFMPEG_DELAY_MS").c_str())));
    if (status != 0) {
        std::fprintf(stderr, "stand-in ffmpeg: encoder exploded after %lld bytes\n", total);
        return status;
    }
    if (argc > 1) {
        FILE* out = std::fopen(argv[argc - 1], "wb");
        if (!out) {
            std::perror(argv[argc - 1]);
            return 2;
        }
        std::fprintf(out, "stand-in video of %lld bytes\n", total);
        std::fclose(out);
    }
    FILE* done = std::fopen((record + ".done").c_str(), "wb");
    if (done) {
        std::fprintf(done, "%lld\n", total);
        std::fclose(done);
    }
    return 0;
}
