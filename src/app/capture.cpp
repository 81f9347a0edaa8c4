// Offline rendering: the show frame by frame on a virtual clock, to PNG files or, through
// ffmpeg, to a video with its music.
#include "app/frame_writer.h"
#include "app/png_writer.h"
#include "app/show.h"
#include "app/video_encoder.h"
#include "audio/music.h"
#include "platform/data_folder.h"
#include "platform/exit_request.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Where a captured frame's time goes, summed over the frames.
struct CaptureTimes {
    double render = 0;   // drawing, to the end of the GL's work
    double readBack = 0; // the picture out of the GL
    double wait = 0;     // the render thread waiting for room at the writer
    double write = 0;    // the writer thread compressing or handing to ffmpeg
};

// Where frames go: numbered PNG files in a folder, or the video encoder.
struct FrameSink {
    std::filesystem::path folder; // PNG mode
    VideoEncoder* video = nullptr;
};

// Frame buffers handed back by the writer, so a frame's memory is not mapped and faulted
// in afresh every frame. Shared by the two threads.
class FramePool {
  public:
    std::vector<uint8_t> take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return {};
        std::vector<uint8_t> frame = std::move(spare_.back());
        spare_.pop_back();
        return frame;
    }
    void give(std::vector<uint8_t> frame) {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(frame));
    }

  private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> spare_;
};

// On the writer's thread.
bool writeFrameNow(FrameSink& sink, long frame, int width, int height,
                   const std::vector<uint8_t>& rgb) {
    if (sink.video) {
        if (sink.video->writeFrame(rgb))
            return true;
        std::fprintf(stderr, "\n%s\n", sink.video->error().c_str());
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
    return writePngRgb((sink.folder / name).string(), width, height, rgb);
}

// Reads the finished frame here and hands the writing to the writer's thread.
bool writeFrame(FrameSink& sink, FrameWriter& writer, FramePool& pool, long frame, int width,
                int height, CaptureTimes& times) {
    auto t = Clock::now();
    std::vector<uint8_t> rgb = pool.take();
    readFramebufferRgb(width, height, rgb);
    times.readBack += secondsSince(t);
    t = Clock::now();
    const bool queued =
        writer.submit([&sink, &times, &pool, frame, width, height, rgb = std::move(rgb)]() mutable {
            const auto started = Clock::now();
            const bool ok = writeFrameNow(sink, frame, width, height, rgb);
            times.write += secondsSince(started); // read only after the writer has finished
            pool.give(std::move(rgb));
            return ok;
        });
    times.wait += secondsSince(t);
    return queued;
}

} // namespace

long firstFrameNumber(double from, double fps) {
    const double n = from * fps;
    const double nearest = std::round(n);
    // A start on a frame's time (to rounding) is that frame; else the next one.
    return static_cast<long>(std::fabs(n - nearest) < 1e-6 ? nearest : std::ceil(n));
}

int runCapture(const CommandLine& options) {
    namespace fs = std::filesystem;
    const bool video = isVideoTarget(options.captureTarget);
    FrameSink sink;
    if (!video) {
        sink.folder = options.captureTarget;
        std::error_code ec;
        fs::create_directories(sink.folder, ec);
        if (ec || !fs::is_directory(sink.folder)) {
            std::fprintf(stderr, "capture: cannot create the folder %s\n",
                         sink.folder.string().c_str());
            return 1;
        }
    }

    switch (startOfflineShow(options.width, options.height)) {
    case OfflineStart::Failed:
        return 1;
    case OfflineStart::Quit:
        return requestedExitStatus(); // non-zero when a file of the show failed to load
    case OfflineStart::Ready:
        break;
    }
    // Frames are numbered from the music's start: frame n shows n / fps, the same double
    // whichever start a capture has. The first is the first at or after --from.
    const long firstFrame = firstFrameNumber(options.from, options.fps);
    const double start = static_cast<double>(firstFrame) / options.fps;
    // A range shorter than one frame still gets its first frame: never a success for nothing.
    // The tolerance keeps a range of whole frames (165 to 165.1 at 10/s) from losing one to
    // rounding.
    const auto frames = std::max(
        1L, static_cast<long>(std::floor((options.to - options.from) * options.fps + 1e-6)));

    // The show's state at the start is that of the whole show: every step before it is run,
    // without drawing.
    const auto caughtUp = Clock::now();
    const double end = static_cast<double>(firstFrame + frames - 1) / options.fps;
    const int64_t steps = catchUpOfflineShow(start, end);
    if (steps > 0)
        std::fprintf(stderr,
                     "capture: caught up with the show's %lld steps before %.3f s (those of the "
                     "scenes it shows) in %.2f s\n",
                     static_cast<long long>(steps), start, secondsSince(caughtUp));
    VideoEncoder encoder;
    if (video) {
        VideoRequest request;
        request.output = options.captureTarget;
        request.width = options.width;
        request.height = options.height;
        request.fps = options.fps;
        request.audio = dataPath(kMusicFile);
        request.audioFrom = start;
        request.duration = frames / options.fps;
        if (!encoder.open(request)) {
            std::fprintf(stderr, "%s\n", encoder.error().c_str());
            shutDownShow();
            return 1;
        }
        sink.video = &encoder;
    }

    const bool interactive = isatty(STDERR_FILENO);
    const auto started = Clock::now();
    CaptureTimes times;
    FramePool pool; // outlives the writer, whose jobs hand their buffers back
    FrameWriter writer;
    for (long frame = 0; frame < frames; ++frame) {
        const auto drawn = Clock::now();
        drawOfflineFrame(static_cast<double>(firstFrame + frame) / options.fps);
        times.render += secondsSince(drawn);
        if (exitRequested()) { // a signal
            std::fprintf(stderr, "\ncapture: stopped after %ld frames\n", frame);
            writer.finish();
            encoder.abort();
            shutDownShow();
            return requestedExitStatus();
        }
        if (!writeFrame(sink, writer, pool, frame, options.width, options.height, times)) {
            writer.finish();
            encoder.abort();
            shutDownShow();
            return 1;
        }
        // Every frame on a terminal; about once a second of music in a log.
        const long every = interactive ? 1 : std::max(1L, std::lround(options.fps));
        if ((frame + 1) % every == 0 || frame + 1 == frames) {
            const double wall = secondsSince(started);
            std::fprintf(stderr, "%scapture: frame %ld of %ld, music %.3f s, %.1f frames/s%s",
                         interactive ? "\r" : "", frame + 1, frames,
                         static_cast<double>(musicState.musicTime), (frame + 1) / wall,
                         interactive ? "" : "\n");
        }
    }
    if (interactive)
        std::fprintf(stderr, "\n");
    if (!writer.finish()) {
        encoder.abort();
        shutDownShow();
        return 1;
    }
    if (video && !encoder.finish()) {
        std::fprintf(stderr, "%s\n", encoder.error().c_str());
        shutDownShow();
        return 1;
    }
    std::fprintf(stderr, "capture: %ld frames written to %s in %.1f s\n", frames,
                 options.captureTarget.c_str(), secondsSince(started));
    const double ms = 1e3 / static_cast<double>(frames);
    std::fprintf(stderr,
                 "capture: a frame took %.2f ms to render, %.2f ms to read back, %.2f ms "
                 "waiting for the writer; the writer %.2f ms to %s it\n",
                 times.render * ms, times.readBack * ms, times.wait * ms, times.write * ms,
                 video ? "hand ffmpeg" : "compress and write");
    shutDownShow();
    return 0;
}
