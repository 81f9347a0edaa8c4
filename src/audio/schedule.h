// The show's schedule as data: the marks on the music and the timeline's windows, which
// follow from them. The timeline, the seek keys, the pool's camera, the benchmark, the
// music's generator and the tests all read this table; it lives with the music, below every
// room that reads it. Seconds of music as 32-bit floats, the type the timeline compares in.
#pragma once

#include <limits>

constexpr float kTransitionLength = 4.0f; // seconds; windows reach half of it each side
constexpr float kHalfTransition = kTransitionLength / 2.0f;

// The marks, in the order of the music, in seconds: the music is composed to them (its
// generator reads them in double precision); the show compares in 32-bit floats.
constexpr int kMusicMarkCount = 11;
constexpr double kMarkSeconds[kMusicMarkCount] = {12.184, 25.611, 39.032,  52.464, 79.317, 106.171,
                                                  133.02, 159.87, 173.302, 186.72, 200.15};
constexpr float kOpeningMark = static_cast<float>(kMarkSeconds[0]); // only F1 seeks near it
constexpr float kCubeCut = static_cast<float>(kMarkSeconds[1]);     // opening to cube grid
constexpr float kFlowerCut = static_cast<float>(kMarkSeconds[2]);   // cube grid to flower
constexpr float kCauliflowerCrossFade = static_cast<float>(kMarkSeconds[3]); // from the flower
constexpr float kMetaballCrossFade = static_cast<float>(kMarkSeconds[4]);    // from the cauliflower
constexpr float kFirstNoiseFlash = static_cast<float>(kMarkSeconds[5]);      // to light trails
constexpr float kPoolZoom = static_cast<float>(kMarkSeconds[6]);             // trails to pool
constexpr float kTunnelCut = static_cast<float>(kMarkSeconds[7]);            // pool to tunnel
constexpr float kSecondNoiseFlash = static_cast<float>(kMarkSeconds[8]);     // to winding tube
constexpr float kRippleCut = static_cast<float>(kMarkSeconds[9]);   // tube to ripple sheets
constexpr float kClosingCut = static_cast<float>(kMarkSeconds[10]); // to the closing, the end

// Every mark; the seek keys F1 to F10 jump to 4 s before the first ten.
constexpr float kMusicMarks[kMusicMarkCount] = {
    kOpeningMark,       kCubeCut,         kFlowerCut,  kCauliflowerCrossFade,
    kMetaballCrossFade, kFirstNoiseFlash, kPoolZoom,   kTunnelCut,
    kSecondNoiseFlash,  kRippleCut,       kClosingCut,
};

// The scenes the timeline calls, in the order of the show.
enum class ShowScene {
    Opening,
    Cube,
    Flower,
    Cauliflower,
    Metaball,
    Trail,
    Pool,
    Tunnel,
    Tube,
    Ripple,
    Closing
};
constexpr int kShowSceneCount = static_cast<int>(ShowScene::Closing) + 1;

enum class WindowKind {
    Scene,            // the scene, saved
    SceneWithCredits, // the scene, then the credits overlay, inside one save
    CrossFade,        // from scene to incoming, progress over the window
    Zoom,             // likewise
    NoiseFlash,       // noise over the frame's scene, rising to full at mark and falling
};

// One window: from <= t < to. The first opens only when t > 0; the last never closes.
struct ScheduleWindow {
    const char* name; // the viewer's word for it, as the benchmark reports it
    WindowKind kind;
    ShowScene scene;    // the scene, or a transition's outgoing scene
    ShowScene incoming; // a transition's incoming scene
    float from, to;     // seconds of music
    float mark;         // the mark the window is built on
};

constexpr float kNoEnd = std::numeric_limits<float>::infinity();

constexpr ScheduleWindow sceneWindow(const char* name, ShowScene scene, float from, float to,
                                     WindowKind kind = WindowKind::Scene) {
    return {name, kind, scene, scene, from, to, from};
}

// A transition or flash reaches half the transition length either side of its mark.
constexpr ScheduleWindow markWindow(const char* name, WindowKind kind, float mark,
                                    ShowScene outgoing = ShowScene::Opening,
                                    ShowScene incoming = ShowScene::Opening) {
    return {name, kind, outgoing, incoming, mark - kHalfTransition, mark + kHalfTransition, mark};
}

// In the order the timeline calls them; scenes and transitions tile the music, the two
// noise flashes lie over the scenes either side of their mark.
constexpr ScheduleWindow kSchedule[] = {
    sceneWindow("opening", ShowScene::Opening, 0.0f, kCubeCut),
    sceneWindow("cube grid", ShowScene::Cube, kCubeCut, kFlowerCut),
    sceneWindow("flower", ShowScene::Flower, kFlowerCut, kCauliflowerCrossFade - kHalfTransition),
    markWindow("cross-fade 1", WindowKind::CrossFade, kCauliflowerCrossFade, ShowScene::Flower,
               ShowScene::Cauliflower),
    sceneWindow("cauliflower", ShowScene::Cauliflower, kCauliflowerCrossFade + kHalfTransition,
                kMetaballCrossFade - kHalfTransition),
    markWindow("cross-fade 2", WindowKind::CrossFade, kMetaballCrossFade, ShowScene::Cauliflower,
               ShowScene::Metaball),
    sceneWindow("metaball", ShowScene::Metaball, kMetaballCrossFade + kHalfTransition,
                kFirstNoiseFlash, WindowKind::SceneWithCredits),
    markWindow("noise flash 1", WindowKind::NoiseFlash, kFirstNoiseFlash),
    sceneWindow("light trails", ShowScene::Trail, kFirstNoiseFlash, kPoolZoom - kHalfTransition),
    markWindow("zoom", WindowKind::Zoom, kPoolZoom, ShowScene::Trail, ShowScene::Pool),
    sceneWindow("pool", ShowScene::Pool, kPoolZoom + kHalfTransition, kTunnelCut),
    // The tunnel runs up to the noise flash's mark, like every scene before a flash: it must
    // not stop 2 s early, which would leave the rising noise over a stale buffer.
    sceneWindow("tunnel", ShowScene::Tunnel, kTunnelCut, kSecondNoiseFlash),
    markWindow("noise flash 2", WindowKind::NoiseFlash, kSecondNoiseFlash),
    sceneWindow("winding tube", ShowScene::Tube, kSecondNoiseFlash, kRippleCut),
    sceneWindow("ripple sheets", ShowScene::Ripple, kRippleCut, kClosingCut),
    sceneWindow("closing", ShowScene::Closing, kClosingCut, kNoEnd),
};

// The credits overlay of the metaball window runs from the cross-fade's mark to the window's
// end.
constexpr float kCreditsFrom = kMetaballCrossFade;

// Whether t lies in the window.
constexpr bool insideWindow(const ScheduleWindow& w, float t) {
    const bool started = w.from > 0.0f ? t >= w.from : t > w.from;
    return started && (w.to == kNoEnd || t < w.to);
}
