// Capture output: frames written on the writer's thread, and the PNG files themselves.
#include "app/frame_writer.h"
#include "app/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(FrameWriter, RunsJobsInOrderOneAtATime) {
    std::vector<int> done;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        FrameWriter writer;
        for (int i = 0; i < 50; ++i) {
            // Each job records its index in done. running counts the jobs in progress, and
            // fetch_add returns the old count, so a non-zero value means another job was still
            // running.
            ASSERT_TRUE(writer.submit([&, i] {
                overlapped |= running.fetch_add(1) != 0;
                if (i % 7 == 0) // some slow ones, so the queue fills up
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                done.push_back(i);
                running.fetch_sub(1);
                return true;
            }));
        }
        // Every job returns true, so finish reports success. done is read only after finish
        // returns.
        EXPECT_TRUE(writer.finish());
        ASSERT_EQ(done.size(), 50u);
    }
    // After the writer's scope ends, the indices must appear in exactly the order they were
    // submitted.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(done[i], i);
    EXPECT_FALSE(overlapped);
}

TEST(FrameWriter, SubmitReturnsWhileTheJobRuns) {
    // The point of the thread: the caller goes on while a frame is being written.
    FrameWriter writer;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    // The first job spins until release is set, which keeps the worker busy while the test submits
    // again.
    ASSERT_TRUE(writer.submit([&] {
        started = true;
        while (!release)
            std::this_thread::yield();
        return true;
    }));
    // The test waits until the worker has actually begun the first job, so the second submit
    // happens while that job runs.
    while (!started)
        std::this_thread::yield();
    EXPECT_TRUE(writer.submit([] { return true; })); // one may wait behind the running one
    release = true;
    EXPECT_TRUE(writer.finish());
}

TEST(FrameWriter, AFailureDropsTheRestAndIsReported) {
    FrameWriter writer;
    int ran = 0;
    ASSERT_TRUE(writer.submit([&] {
        ++ran;
        return false;
    }));
    // Either refused at once or dropped once the failure is seen.
    for (int i = 0; i < 5; ++i)
        writer.submit([&] {
            ++ran;
            return true;
        });
    EXPECT_FALSE(writer.finish());
    // Only the failing job ran: none of the five later jobs executed, whether each was refused or
    // dropped.
    EXPECT_EQ(ran, 1);
    // Once a failure has been reported, the writer refuses new jobs.
    EXPECT_FALSE(writer.submit([] { return true; }));
}

// Decodes a PNG with libpng and returns its rows as tightly packed RGB. The result is empty if the
// file cannot be opened or is not 8-bit RGB. width and height are set only once the read gets that
// far.
std::vector<uint8_t> readPngRgb(const std::string& path, int& width, int& height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> rgb;
    // libpng reports errors by jumping back to this setjmp, which returns non-zero. The read is
    // then skipped and the structs are still destroyed and the file closed.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
            png_get_bit_depth(png, info) == 8) {
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < height; ++y)
                rgb.insert(rgb.end(), rows[y], rows[y] + width * 3);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return rgb;
}

// Reads the whole file as raw bytes so that two writes can be compared byte for byte.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PngWriter, FilesHoldThePictureExactlyAndTheSameBytesEachTime) {
    const auto folder = std::filesystem::temp_directory_path() / "zavudoze_png_test";
    std::filesystem::create_directories(folder);
    const std::string a = (folder / "a.png").string(), b = (folder / "b.png").string();
    // Odd sizes (no row a multiple of anything), a single pixel, and a whole frame.
    for (const auto& [width, height] : {std::pair{97, 61}, {1, 1}, {640, 480}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // Smooth ramps, flat areas and noise: what the filter and the matcher meet in frames.
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        std::mt19937 random(3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(y) * width + x) * 3 + c] = y < height / 3       ? uint8_t(x * 2 + c)
                                                           : y < 2 * height / 3 ? uint8_t(168)
                                                                                : uint8_t(random());
        ASSERT_TRUE(writePngRgb(a, width, height, rgb));
        ASSERT_TRUE(writePngRgb(b, width, height, rgb));
        int w = 0, h = 0;
        EXPECT_EQ(readPngRgb(a, w, h), rgb);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        // Two writes of the same picture must give identical files, not just identical pixels.
        EXPECT_EQ(fileBytes(a), fileBytes(b));
    }
    std::filesystem::remove_all(folder);
}

} // namespace
