// The show's window on SDL's offscreen driver: its one display offers 1024 x 768 only, so a
// full-screen request of another size takes the fall-back question, and the answer decides
// between a window and the end of the show.
#include "platform/desktop/offscreen_video.h"
#include "platform/gl_window.h"
#include "platform/leak_check_support.h"
#include "platform/message_box.h"
#include "platform/platform_state.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> questions; // the texts askYesNo was given
bool answerYes(const char* text, const char*) {
    questions.emplace_back(text);
    return true;
}
bool answerNo(const char* text, const char*) {
    questions.emplace_back(text);
    return false;
}

struct WindowCase {
    const char* name;
    int width, height;
    int fullscreenFlag;
    bool (*answer)(const char*, const char*);
    bool opens;
    int asked;           // questions asked
    int fullscreenAfter; // platformState.display.fullscreen once created
};

const WindowCase kWindowCases[] = {
    {"windowedIsNeverAsked", 320, 240, 0, answerNo, true, 0, 0},
    {"missingModeAnsweredYesOpensAWindow", 320, 240, 1, answerYes, true, 1, 0},
    {"missingModeAnsweredNoEndsTheShow", 320, 240, 1, answerNo, false, 1, 1},
};

class WindowCreation : public testing::TestWithParam<WindowCase> {
  protected:
    void SetUp() override {
        // The show's one window would replace the context other tests of this process draw
        // with; CTest runs every test in a process of its own.
        if (SDL_GL_GetCurrentContext())
            GTEST_SKIP() << "another test's GL context is current; run this test alone";
        chooseOffscreenVideo(); // the platform's way to a window without a viewer
        questions.clear();
        ran = true;
    }
    void TearDown() override {
        if (!ran)
            return;
        killGLWindow();
        setYesNoAnswer(nullptr);
        keepDriverLibrariesForLeakChecks(); // the GL driver unloads with the video
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ran = false;
};

TEST_P(WindowCreation, AsksOnlyForAMissingFullScreenModeAndFollowsTheAnswer) {
    const WindowCase& c = GetParam();
    setYesNoAnswer(c.answer);
    testing::internal::CaptureStderr();
    const bool opened = createGLWindow(kWindowTitle, c.width, c.height, 32, c.fullscreenFlag);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(opened, c.opens) << err;
    ASSERT_EQ(static_cast<int>(questions.size()), c.asked) << err;
    if (c.asked) {
        EXPECT_NE(questions[0].find("Use Windowed Mode Instead?"), std::string::npos);
    }
    EXPECT_EQ(err.find("Program Will Now Close.") != std::string::npos, !c.opens) << err;
    if (!opened)
        return;
    EXPECT_EQ(platformState.display.fullscreen, c.fullscreenAfter);
    // The window's context is current and draws at the chosen size.
    int width = 0, height = 0;
    glWindowSize(&width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(c.width / 2, c.height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowCreation, testing::ValuesIn(kWindowCases),
                         [](const testing::TestParamInfo<WindowCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
