/*
 * Implements the scene-test helpers: a one-colour mipmapped texture, a frame clock that runs on
 * the virtual counter clock so each test chooses its frame lengths, and a spectrum source that
 * reads a file-local array of 512 bins. startVirtualFrameClock must come before advanceFrame and
 * stopVirtualFrameClock after the last frame; installTestSpectrum zeroes the bins, so a test
 * writes them only after installing.
 */
#include "support/scene_fixture.h"

#include <GL/glu.h>

#include <vector>

#include "assets/shared_drawing.h"
#include "platform/hires_timer.h"
#include "platform/step_clock.h"

namespace {
// Read by testSpectrum and handed out by testSpectrumBins; only installTestSpectrum zeroes it, so
// values written in one test remain until the next install.
std::array<float, 512> bins{};

bool testSpectrum(float out[512]) {
    for (int i = 0; i < 512; ++i)
        out[i] = bins[i];
    return true;
}
} // namespace

GLuint solidTestTexture(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, 4, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

void startVirtualFrameClock() {
    setCounterClock(virtualCounterClock());
    startProgramTimer();
    programClock.timerTime = 0.0f;
}

void advanceFrame(double seconds) {
    setVirtualClockSeconds(virtualClockSeconds() + seconds);
    const double now = sampleProgramTimer();
    programClock.timerTime = static_cast<float>(now);
    advanceStepClock(now);
}

void stopVirtualFrameClock() {
    setCounterClock(steadyCounterClock());
}

std::array<float, 512>& testSpectrumBins() {
    return bins;
}

void installTestSpectrum() {
    bins.fill(0.0f);
    setSpectrumSource(testSpectrum);
}

void removeTestSpectrum() {
    setSpectrumSource(nullptr);
}
