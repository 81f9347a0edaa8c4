/*
 * Runs ffmpeg as a child process and streams raw frames to it through a pipe. open finds the
 * program on PATH and starts it with stdin from the pipe, stdout to NUL and stderr to a log beside
 * the output. It keeps the pipe's write end as a CRT descriptor, which writeFrame writes to. The
 * child's process handle lives in a file-level map keyed by encoder, because the class keeps only
 * the id. finish waits for the exit status and, on success, renames the .partial file to the
 * output; abort kills the child and removes both files.
 */
#include "app/video_encoder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <filesystem>
#include <map>

namespace {

// The process handle of each encoder's ffmpeg (the class keeps only its process id).
std::map<const VideoEncoder*, HANDLE> processes;

// One argument as CreateProcess's command line parser reads it back.
std::string quoted(const std::string& arg) {
    // An argument with no space, tab or quote passes bare; an empty one is still quoted so the
    // parser does not drop it.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
    std::string out;
    out.reserve(arg.size() + 2);
    out.push_back('"');
    // Backslashes are only counted until the next character shows how they are read: before a
    // quote each is doubled and one more escapes the quote, so a\"b becomes "a\\\"b"; elsewhere
    // they stay as they are.
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string lastError() {
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, text, sizeof text, nullptr);
    std::string s = text;
    // Strips the line break and full stop that FormatMessage ends with, so the text fits inside a
    // longer message.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Erases the entry as it returns the handle, so only the first of finish and abort to run waits on
// and closes the process; nullptr when nothing is stored.
HANDLE takeProcess(const VideoEncoder* encoder) {
    auto it = processes.find(encoder);
    if (it == processes.end())
        return nullptr;
    HANDLE process = it->second;
    processes.erase(it);
    return process;
}

} // namespace

VideoEncoder::~VideoEncoder() {
    // A child still running when the encoder goes is killed, and its partial file and log are
    // removed.
    if (child_ > 0)
        abort();
}

bool VideoEncoder::open(const VideoRequest& request) {
    request_ = request;
    // ffmpeg writes to the .partial file, and only a clean exit renames it to the output.
    partial_ = request.output + ".partial";
    log_ = request.output + ".ffmpeg.log";

    char program[MAX_PATH] = "";
    if (!SearchPathA(nullptr, request.ffmpeg.c_str(), ".exe", MAX_PATH, program, nullptr)) {
        fail("video: cannot run " + request.ffmpeg +
             ".exe: it is not on PATH; put ffmpeg.exe in a folder on PATH, or capture PNG "
             "frames to a folder instead");
        return false;
    }

    // bInheritHandle TRUE lets the child take the pipe's read end, NUL and the log.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
        fail("video: no pipe: " + lastError());
        return false;
    }
    // If the child inherited the write end, its stdin would never reach end of file when our copy
    // closes.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0); // ours alone
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    HANDLE log = CreateFileA(log_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    std::vector<std::string> args = arguments(request, partial_);
    std::string commandLine = quoted(program);
    for (const std::string& a : args) {
        commandLine.push_back(' ');
        commandLine.append(quoted(a));
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = nul;
    startup.hStdError = log;
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessA(program, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // GetLastError is read before the CloseHandle calls below can overwrite it.
    const std::string why = started ? std::string() : lastError();
    // The child holds its own copies now; closing ours means a write fails once ffmpeg has exited.
    CloseHandle(readEnd);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    if (!started) {
        CloseHandle(writeEnd);
        std::error_code ec;
        std::filesystem::remove(log_, ec);
        fail("video: cannot run " + std::string(program) + " (" + why +
             "); capture PNG frames to a folder instead");
        return false;
    }
    CloseHandle(info.hThread);
    child_ = static_cast<pid_t>(info.dwProcessId);
    processes[this] = info.hProcess;
    // On success the CRT descriptor owns the handle, and _close releases it.
    pipe_ = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (pipe_ < 0) {
        CloseHandle(writeEnd);
        fail("video: no pipe to ffmpeg");
        // Kills the ffmpeg just started and removes the partial file and log.
        abort();
        return false;
    }
    return true;
}

bool VideoEncoder::writeFrame(const std::vector<uint8_t>& rgb) {
    if (pipe_ < 0)
        return false;
    const uint8_t* p = rgb.data();
    size_t left = rgb.size();
    while (left > 0) {
        // _write takes an unsigned count, so the frame goes in pieces of at most 1 GiB; a short
        // write advances only by what went through.
        const unsigned chunk = left > (1u << 30) ? (1u << 30) : static_cast<unsigned>(left);
        const int n = _write(pipe_, p, chunk);
        if (n <= 0)
            return finish(); // ffmpeg stopped reading: it failed; finish() reports why
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool VideoEncoder::finish() {
    if (pipe_ >= 0) {
        _close(pipe_);
        pipe_ = -1;
    }
    HANDLE process = takeProcess(this);
    // With no process (never opened, or already finished or aborted), the result is whether an
    // error has been recorded.
    if (!process)
        return error_.empty();
    child_ = -1;
    WaitForSingleObject(process, INFINITE);
    // Starts at 1, so a failed GetExitCodeProcess counts as a failed run.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    std::error_code ec;
    if (code != 0) {
        // The log tail is read into the message before the log is removed.
        fail("video: ffmpeg failed (exit status " + std::to_string(code) + ")" + logTail());
        std::filesystem::remove(partial_, ec);
        std::filesystem::remove(log_, ec);
        return false;
    }
    std::filesystem::remove(log_, ec);
    // Replaces any older output; with WRITE_THROUGH the call returns only once the move has
    // reached the disk.
    if (!MoveFileExA(partial_.c_str(), request_.output.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("video: cannot name the video " + request_.output + ": " + lastError());
        std::filesystem::remove(partial_, ec);
        return false;
    }
    return true;
}

void VideoEncoder::abort() {
    if (pipe_ >= 0) {
        _close(pipe_);
        pipe_ = -1;
    }
    if (HANDLE process = takeProcess(this)) {
        // Waits after the kill so that ffmpeg no longer holds the files open when they are
        // removed.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    child_ = -1;
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
    std::filesystem::remove(log_, ec);
}
