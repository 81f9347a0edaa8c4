// Every way the show ends leaves through its one shut-down: the music stopped and freed, the
// preparations released and the window layer told to restore the display, exactly once and
// last, with the exit status of the way it ended. A recording window layer stands in for
// the SDL window (it opens an off-screen context so the frame loop can draw).
#include "app/show.h"
#include "assets/asc_mesh.h"
#include "assets/model_3ds.h"
#include "audio/music.h"
#include "audio/sound_system.h"
#include "platform/exit_request.h"
#include "platform/files.h"
#include "platform/hires_timer.h"
#include "platform/platform_state.h"
#include "platform/quit_request.h"
#include "support/gl_test_context.h"
#include "support/ogg_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;   // what the window layer was asked to do, in order
std::function<void(int)> onFrame; // run at each swap with the frame number (from 1)
int frame = 0;

bool recordCreate(const char*, int width, int height, int, int) {
    calls.push_back("create");
    return ensureGlTestContext(width, height);
}
void recordKill() {
    calls.push_back("kill");
}
void recordSwap() {
    calls.push_back("swap");
    if (onFrame)
        onFrame(++frame);
}
const WindowLayer kRecordingLayer = {recordCreate, recordKill, recordSwap};

std::string musicPath;

// A short silent stream, opened the way startMusic opens the show's, so the shut-down has
// music to stop.
void openTestMusic() {
    setMusicOffline(true);
    ASSERT_TRUE(soundInit(SoundOutput::Offline));
    musicState.streamHandle = soundStreamFromFile(musicPath.c_str());
    ASSERT_NE(musicState.streamHandle, 0u);
    soundStart();
    soundPlay(musicState.streamHandle);
}

std::string fixture(const char* name) {
    return std::string(TEST_FIXTURES_DIR) + "/meshes/" + name;
}

AscMesh mesh;
void loadSevenOfEight() {
    loadAscMesh(fixture("seven_of_eight.asc").c_str(), &mesh);
}
void loadNoFinalFeed() {
    loadAscMesh(fixture("no_final_feed.asc").c_str(), &mesh);
}

void loadCutCamera() {
    // A camera chunk that claims 32 bytes and holds 4.
    static std::string bytes("\x00\x47\x0A\x00\x00\x00\x00\x00\x80\x3F", 10);
    static Model3ds model;
    clear3dsModel(&model);
    std::FILE* file = openBytesAsFile(bytes);
    load3dsModel(file, &model);
    std::fclose(file);
    release3dsModel(&model);
}

bool oneKilohertz(int64_t* countsPerSecond) {
    *countsPerSecond = 1000;
    return true;
}
bool noCounter(int64_t*) {
    return false;
}
void loseTheTimer() {
    setCounterClock({oneKilohertz, noCounter});
    sampleProgramTimer();
}

void raiseInterrupt() {
    std::raise(SIGINT);
}
void raiseTerminate() {
    std::raise(SIGTERM);
}

void pushEscape() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
}
void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}
void pushClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}
// A part of the show asks to quit and something else takes the quit event off the queue.
void quitEatenElsewhere() {
    postQuitRequest();
    SDL_FlushEvent(SDL_QUIT);
}

struct ExitCase {
    const char* name;
    void (*duringPreparation)(); // null: the preparation succeeds
    void (*atFrame3)();          // null: nothing happens in the loop
    int status;
    int frames; // frames drawn before the end; 0: the loop never ran
};

CommandLine smallWindow() {
    CommandLine options;
    options.dialog = false;
    options.windowed = true;
    options.width = 64;
    options.height = 48;
    return options;
}

const ExitCase kCases[] = {
    {"ascVertexCount", loadSevenOfEight, nullptr, 1, 0},
    {"ascUnexpectedEof", loadNoFinalFeed, nullptr, 2, 0},
    {"timerLost", loseTheTimer, nullptr, 3, 0},
    {"cutCamera", loadCutCamera, nullptr, 200, 0},
    {"interruptWhilePreparing", raiseInterrupt, nullptr, 128 + SIGINT, 0},
    {"escape", nullptr, pushEscape, 27, 3},
    {"quitRequest", nullptr, pushQuit, 0, 3},
    {"windowClosed", nullptr, pushClose, 0, 3},
    {"quitEventEatenElsewhere", nullptr, quitEatenElsewhere, 0, 3},
    {"interrupt", nullptr, raiseInterrupt, 128 + SIGINT, 3},
    {"terminate", nullptr, raiseTerminate, 128 + SIGTERM, 3},
    // The clock fails on the next frame's reading; that frame is still drawn.
    {"timerLostWhileRunning", nullptr,
     [] {
         setCounterClock({oneKilohertz, noCounter});
     },
     3, 4},
};

class ShowRun : public testing::Test {
  protected:
    void SetUp() override {
        musicPath = (std::filesystem::temp_directory_path() /
                     ("zavudoze_exit_" + std::to_string(::getpid()) + ".ogg"))
                        .string();
        ASSERT_TRUE(writeTestOgg(musicPath, 30.0, 8000, 1, [](long) { return 0.0f; }));
        calls.clear();
        frame = 0;
        onFrame = nullptr;
        clearExitRequest();
        clearQuitRequest();
        // A run before this one in the same process may have left its quit event queued.
        if (SDL_WasInit(SDL_INIT_EVENTS)) {
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        }
        platformState.running = 1;
        installExitSignals();
        setWindowLayer(&kRecordingLayer);
    }
    void TearDown() override {
        setWindowLayer(nullptr);
        setPreparationSteps({});
        setCounterClock(steadyCounterClock());
        clearExitRequest();
        clearQuitRequest();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        freeAscMesh(&mesh);
        soundFree();
        std::filesystem::remove(musicPath);
        platformState.running = 1;
    }
};

class ShowExit : public ShowRun, public testing::WithParamInterface<ExitCase> {};

TEST_P(ShowExit, LeavesThroughTheOneShutDownWithItsStatus) {
    const ExitCase& c = GetParam();
    std::vector<PreparationStep> steps = {{"startProgramTimer", startProgramTimer},
                                          {"openTestMusic", openTestMusic}};
    if (c.duringPreparation)
        steps.push_back({c.name, c.duringPreparation});
    steps.push_back({"afterwards", [] { calls.push_back("prepared after the failure"); }});
    setPreparationSteps(steps);
    void (*atFrame3)() = c.atFrame3;
    onFrame = [atFrame3](int n) {
        if (n == 3 && atFrame3)
            atFrame3();
        if (n == 50) // a case that does not end the loop fails here, not by hanging
            pushQuit();
    };

    const int status = winMain(smallWindow());

    EXPECT_EQ(status, c.status);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "create");
    EXPECT_EQ(calls.back(), "kill"); // the display restore is the last thing done
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "kill"), 1);
    const long swaps = std::count(calls.begin(), calls.end(), "swap");
    EXPECT_EQ(swaps, c.frames); // ended on the pass after the frame it happened in
    if (c.frames > 0) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), "prepared after the failure"), calls.end());
    } else {
        // The preparation stopped at the failing step.
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "prepared after the failure"), calls.end());
    }
    EXPECT_EQ(soundSamples(musicState.streamHandle), nullptr) << "the music was not freed";
}

// The loop takes one event a pass and draws a frame on a pass without one: events queued
// together are all handled before the next frame, which then shows what they did.
TEST_F(ShowRun, QueuedEventsAreHandledInOrderBeforeTheNextFrame) {
    const std::vector<PreparationStep> steps = {{"startProgramTimer", startProgramTimer},
                                                {"openTestMusic", openTestMusic}};
    setPreparationSteps(steps);
    std::vector<float> heard; // music time each frame drew at
    onFrame = [&heard](int n) {
        heard.push_back(musicState.musicTime);
        if (n == 2) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_F1; // 4 s before the first mark: 8.184 s
            SDL_PushEvent(&key);
            key.key.keysym.sym = SDLK_RIGHT; // then 5 s on
            SDL_PushEvent(&key);
        }
        if (n == 3)
            pushEscape();
        if (n == 50)
            pushQuit();
    };
    EXPECT_EQ(winMain(smallWindow()), 27);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_LT(heard[1], 1.0f);
    EXPECT_NEAR(heard[2], 13.184f, 0.01f);
}

// A window that cannot open (a full-screen mode refused, say) ends the show at once: nothing
// prepared, nothing to restore, status 0.
TEST_F(ShowRun, AWindowThatDoesNotOpenEndsTheShowBeforeThePreparation) {
    const std::vector<PreparationStep> steps = {{"prepared", [] { calls.push_back("prepared"); }}};
    setPreparationSteps(steps);
    const WindowLayer refusing = {[](const char*, int, int, int, int) {
                                      calls.push_back("create");
                                      return false;
                                  },
                                  recordKill, recordSwap};
    setWindowLayer(&refusing);
    EXPECT_EQ(winMain(smallWindow()), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"create"});
}

// An exception that escapes the show (here from a preparation step, after the window opened)
// is named on standard error, leaves through the shut-down (the display restored last, once)
// and ends the process with a failure status; so does something thrown that is no exception.
TEST_F(ShowRun, AnEscapedErrorIsNamedAndTheDisplayRestored) {
    struct Thrown {
        const char* name;
        void (*thrower)();
        const char* named;
    };
    const Thrown kThrown[] = {
        {"std::exception", [] { throw std::runtime_error("the scene broke"); },
         "zavudoze: error: the scene broke"},
        {"anything else", [] { throw 42; }, "zavudoze: error: an unknown exception"},
    };
    for (const Thrown& t : kThrown) {
        SCOPED_TRACE(t.name);
        calls.clear();
        platformState.running = 1;
        const std::vector<PreparationStep> steps = {{"startProgramTimer", startProgramTimer},
                                                    {"openTestMusic", openTestMusic},
                                                    {"throwing", t.thrower}};
        setPreparationSteps(steps);
        testing::internal::CaptureStderr();
        const int status = runReportingErrors([] { return winMain(smallWindow()); });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, kExitInternalError);
        EXPECT_NE(said.find(t.named), std::string::npos) << said;
        EXPECT_EQ(calls, (std::vector<std::string>{"create", "kill"}));
        EXPECT_EQ(soundSamples(musicState.streamHandle), nullptr) << "the music was not freed";
    }
    // Nothing open yet: named, nothing to restore.
    calls.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runReportingErrors([]() -> int { throw std::bad_alloc(); }), kExitInternalError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zavudoze: error: std::bad_alloc"),
              std::string::npos);
    EXPECT_TRUE(calls.empty());
    // What returns normally passes its status through.
    EXPECT_EQ(runReportingErrors([] { return 27; }), 27);
}

// A signal while the window opens: nothing is prepared, and the shut-down restores the display.
TEST_F(ShowRun, ASignalWhileTheWindowOpensStopsBeforeThePreparation) {
    const std::vector<PreparationStep> steps = {{"prepared", [] { calls.push_back("prepared"); }}};
    setPreparationSteps(steps);
    const WindowLayer interrupted = {
        [](const char* title, int width, int height, int bits, int fullscreen) {
            std::raise(SIGTERM);
            return recordCreate(title, width, height, bits, fullscreen);
        },
        recordKill, recordSwap};
    setWindowLayer(&interrupted);
    EXPECT_EQ(winMain(smallWindow()), 128 + SIGTERM);
    EXPECT_EQ(calls, (std::vector<std::string>{"create", "kill"}));
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ShowExit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
