/*
 * Encodes frames into a video by running ffmpeg as a child process whose standard input is a pipe:
 * open starts it, writeFrame writes each RGB frame in full, and finish closes the pipe and waits
 * for the exit status. ffmpeg writes to "<output>.partial", which is renamed to the output only on
 * success; its standard error goes to "<output>.ffmpeg.log", whose tail goes into the failure
 * message. abort kills the child and removes both files, and the destructor aborts if a child is
 * still running.
 */
#include "app/video_encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

VideoEncoder::~VideoEncoder() {
    if (child_ > 0)
        abort();
}

bool VideoEncoder::open(const VideoRequest& request) {
    request_ = request;
    // Both names derive from the output path, so finish and abort can remove them later.
    partial_ = request.output + ".partial";
    log_ = request.output + ".ffmpeg.log";
    // A dead ffmpeg must show as a failed write, not kill the show.
    std::signal(SIGPIPE, SIG_IGN);

    int fds[2];
    if (::pipe(fds) != 0) {
        fail(std::string("video: no pipe: ") + std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin becomes the pipe's read end, and its copy of the write end is closed so
    // ffmpeg sees end of input once the parent closes its own. Stdout is discarded and stderr goes
    // to the log, truncated each run.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // arguments gives everything after the program name, so the program is inserted as argv[0].
    std::vector<std::string> args = arguments(request, partial_);
    args.insert(args.begin(), request.ffmpeg);
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // posix_spawnp searches PATH when request.ffmpeg has no slash.
    const int spawned =
        posix_spawnp(&child_, request.ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        child_ = -1;
        std::filesystem::remove(log_);
        fail("video: cannot run " + request.ffmpeg + " (" + std::strerror(spawned) +
             "); install Debian's ffmpeg (apt-get install ffmpeg), or capture PNG frames "
             "to a folder instead");
        return false;
    }
    // Only the write end stays open in this process; writeFrame uses it.
    pipe_ = fds[1];
    return true;
}

bool VideoEncoder::writeFrame(const std::vector<uint8_t>& rgb) {
    if (pipe_ < 0)
        return false;
    const uint8_t* p = rgb.data();
    size_t left = rgb.size();
    // write may take only part of the frame, so the loop continues until the frame is all written.
    while (left > 0) {
        const ssize_t n = ::write(pipe_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // ffmpeg stopped reading: it failed; finish() reports why.
            return finish();
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Closing the pipe signals end of input first, then the child is waited for, retrying on
// interruption. With no child (never started, or already collected), the result is whether no
// failure has been recorded.
bool VideoEncoder::finish() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (child_ <= 0)
        return error_.empty();
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    // Success means a normal exit with status 0; a signal or a non-zero status counts as failure.
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::error_code ec;
    if (!ok) {
        const std::string why = WIFEXITED(status)
                                    ? "exit status " + std::to_string(WEXITSTATUS(status))
                                    : "signal " + std::to_string(WTERMSIG(status));
        fail("video: ffmpeg failed (" + why + ")" + logTail());
        std::filesystem::remove(partial_, ec);
        std::filesystem::remove(log_, ec);
        return false;
    }
    // The partial file takes the final name, and the log is removed either way. If the rename
    // fails, the partial file is removed too.
    std::filesystem::rename(partial_, request_.output, ec);
    std::filesystem::remove(log_);
    if (ec) {
        fail("video: cannot name the video " + request_.output + ": " + ec.message());
        std::filesystem::remove(partial_, ec);
        return false;
    }
    return true;
}

// Sends SIGTERM and then waits, so no finished child is left uncollected. Both files are removed,
// and errors from the removal are ignored.
void VideoEncoder::abort() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove(partial_, ec);
    std::filesystem::remove(log_, ec);
}
