/*
 * Renders the whole arrangement into one stereo mix. A Sequencer walks the sections in order and
 * adds every note into per-group buses at sample offsets taken from the grid, recording each
 * kick's position as it goes; the per-bar brightness table must be filled before that walk, since
 * harmony and lead read it. The buses are then filtered, ducked by a shape built from the recorded
 * kicks, sent to an echo and one shared reverb, and summed into everything but the kick. Only that
 * sum is limited before the kick is added back.
 */
#include "song.h"

#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace music {

namespace {

constexpr double kTailSeconds = 3.0; // after the last bar: the last chord and the reverb
constexpr float kCeiling = 0.851f;   // -1.4 dBFS: room for the encoder's overshoot

// Levels of the instruments in the mix (linear).
constexpr float kKick = 0.97f;
constexpr float kSnare = 0.32f;
constexpr float kClap = 0.26f;
constexpr float kHatClosed = 0.19f;
constexpr float kHatOpen = 0.13f;
constexpr float kCrash = 0.10f;
constexpr float kTom = 0.30f;
constexpr float kBass = 0.29f;
constexpr float kPad = 0.17f;
constexpr float kLead = 0.21f;
constexpr float kArp = 0.12f;
constexpr float kRiser = 0.12f;
constexpr float kDownlifter = 0.22f;

// How deep each bus ducks under the kick (0 = not at all, 1 = silent on the hit).
constexpr float kDuckBass = 0.85f;
constexpr float kDuckPads = 0.65f;
constexpr float kDuckArp = 0.45f;
constexpr float kDuckLead = 0.3f;
constexpr float kDuckReverb = 0.5f;
constexpr float kDuckEcho = 0.4f;
constexpr float kDuckDrums = 0.3f; // hats and claps give way to the kick's first 50 ms

// Mono buffers carry the parts that sit in the centre and Stereo ones the parts with width. Each
// is sized n, and instruments add into them.
struct Buses {
    Buffer kick, drums, bass, arp, fx;
    Stereo crash, pads, lead, swell;
    explicit Buses(size_t n)
        : kick(n, 0.0f), drums(n, 0.0f), bass(n, 0.0f), arp(n, 0.0f), fx(n, 0.0f), crash(n),
          pads(n), lead(n), swell(n) {}
};

// Holds references to the grid and the buses, which must outlive it. kicks collects the sample
// position of every kick in the order drums adds them, for the ducking shape.
struct Sequencer {
    const Grid& grid;
    Buses& bus;
    Noise noise;
    std::vector<size_t> kicks;
    // Indexed by absolute bar, with one extra entry so a reader can interpolate toward bar b + 1.
    std::vector<float> brightness; // per bar, filter openness at the bar's start

    // Converts a step to seconds, then to a rounded sample index. Steps before time 0 clamp to
    // sample 0, since bar 0 starts at a negative time.
    size_t at(double step) const {
        const double t = grid.stepTime(step);
        return t <= 0.0 ? 0 : static_cast<size_t>(std::llround(t * kRate));
    }
    // Taken as the difference of two rounded positions, so back-to-back spans tile with no gaps or
    // overlaps.
    size_t span(double from, double steps) const { return at(from + steps) - at(from); }

    // Patterns are looked up by name on every step. Kick and clap fire only on 'x'. Hats play 'x'
    // at full closed level, 'o' at 0.55 of it, and 'O' as an open hat with a longer decay.
    void drums(const Section& s, int bar0) {
        for (int b = 0; b < s.bars; ++b) {
            const int base = (bar0 + b) * 16;
            for (int k = 0; k < 16; ++k) {
                if (s.kick && drumPattern(s.kick)[k] == 'x') {
                    kick(bus.kick, at(base + k), kKick);
                    kicks.push_back(at(base + k));
                }
                if (s.clap && drumPattern(s.clap)[k] == 'x') {
                    clap(bus.drums, at(base + k), kClap, noise);
                    snare(bus.drums, at(base + k), kSnare * 0.35f, noise);
                }
                if (s.hats) {
                    const char c = drumPattern(s.hats)[k];
                    if (c == 'x' || c == 'o')
                        hat(bus.drums, at(base + k), kHatClosed * (c == 'x' ? 1.0f : 0.55f), 0.035f,
                            noise);
                    else if (c == 'O')
                        hat(bus.drums, at(base + k), kHatOpen, 0.22f, noise);
                }
            }
        }
    }

    void fills(const Section& s, int bar0, const Section* previous) {
        // last is the first step of the section's final bar.
        const int last = (bar0 + s.bars - 1) * 16;
        switch (s.fill) {
        case Fill::none:
            break;
        case Fill::snareRoll: {
            // Six hits on steps 8 to 15 of the last bar, rising from 0.5 to 1.0 of the snare
            // level. The riser starts one bar earlier and runs 32 steps, so it ends on the next
            // section's downbeat.
            static constexpr int kSteps[6] = {8, 10, 12, 13, 14, 15};
            for (int i = 0; i < 6; ++i)
                snare(bus.drums, at(last + kSteps[i]), kSnare * (0.5f + 0.1f * i), noise);
            riser(bus.fx, at(last - 16), span(last - 16, 32), kRiser, noise);
            break;
        }
        case Fill::toms: {
            static constexpr int kSteps[6] = {8, 10, 12, 13, 14, 15};
            static constexpr double kHz[6] = {330, 294, 262, 220, 196, 175};
            for (int i = 0; i < 6; ++i)
                tom(bus.drums, at(last + kSteps[i]), kHz[i], kTom);
            break;
        }
        case Fill::build: {
            // Quarters, then eighths, then sixteenths, louder all the way to the flash.
            const int first = bar0 * 16, steps = s.bars * 16;
            for (int k = 0; k < steps; ++k) {
                // In a 4-bar build (64 steps), a hit lands on every 4th step for steps 0–31, every
                // 2nd step for 32–47, and every step for 48–63. The level grows from 0.25 to about
                // 0.99 of the snare level (0.25 + 0.75·63/64).
                const int every = k < steps / 2 ? 4 : (k < steps * 3 / 4 ? 2 : 1);
                if (k % every == 0)
                    snare(bus.drums, at(first + k), kSnare * (0.25f + 0.75f * k / steps), noise);
            }
            riser(bus.fx, at(first), span(first, steps), kRiser * 1.5f, noise);
            break;
        }
        }
        if (s.crashIn)
            crash(bus.crash, at(bar0 * 16), kCrash, noise);
        // The downlifter follows only a build, as flash follows lift and flash2 follows lift2, and
        // lasts two bars from the downbeat.
        if (s.crashIn && previous && previous->fill == Fill::build)
            downlifter(bus.swell, at(bar0 * 16), span(bar0 * 16, 32), kDownlifter, noise);
    }

    // fadeOut, set only for the last section, scales pads and arp from 1 at its first bar down to
    // 1 − 0.7·7/8 ≈ 0.39 at the last bar of the 8-bar coda. The bass is not faded.
    void harmony(const Section& s, int bar0, bool fadeOut) {
        for (int b = 0; b < s.bars; ++b) {
            const Chord& chord = chordAt(s, b);
            const int base = (bar0 + b) * 16;
            const float open = brightness[bar0 + b];
            const float fade = fadeOut ? 1.0f - 0.7f * b / s.bars : 1.0f;
            // One pad chord per chord change, its four voicing notes held until the next change or
            // the section's end, whichever comes first.
            if (s.pads > 0.0f && b % s.barsPerChord == 0) {
                const int steps = 16 * std::min(s.barsPerChord, s.bars - b);
                for (int note : chord.voice)
                    padNote(bus.pads, at(base), span(base, steps), noteHz(note),
                            kPad * s.pads * fade);
            }
            if (s.bass) {
                const std::string_view p = bassPattern(s.bass);
                for (int k = 0; k < 16; ++k) {
                    const char c = p[k];
                    if (c != '1' && c != '5' && c != '8')
                        continue;
                    // Holds are counted only within the bar, and a note sounds for 0.85 of its
                    // steps, so "offbeat" gives a root at step 2 lasting 1.7 steps. A '5' adds 7
                    // semitones and an '8' adds 12 to the chord's bass.
                    int len = 1;
                    while (k + len < 16 && p[k + len] == '-')
                        ++len;
                    const int midi = chord.bass + (c == '5' ? 7 : c == '8' ? 12 : 0);
                    bassNote(bus.bass, at(base + k), span(base + k, len * 0.85), noteHz(midi),
                             kBass, open);
                }
            }
            if (s.arp) {
                const std::string_view p = arpPattern(s.arp);
                for (int k = 0; k < 16; ++k) {
                    if (p[k] < '0' || p[k] > '3')
                        continue;
                    int len = 1;
                    // An arp note rings over the rests after it, up to 4 steps in all: "soft"
                    // gives four-step notes and "broken" gives one-step notes.
                    while (k + len < 16 && p[k + len] == '.' && len < 4)
                        ++len;
                    const int midi = chord.voice[p[k] - '0'] + 12;
                    pluckNote(bus.arp, at(base + k), span(base + k, len), noteHz(midi), kArp * fade,
                              open);
                }
            }
        }
    }

    // The melody repeats every stepCount steps until the section is full, so it needs at least one
    // step. Notes are in step order, so the first one past the end ends that pass, and a note
    // crossing the end is cut. The 128-step theme in the 12-bar drop plays once whole, then its
    // first 64 steps. Glide takes the previous pitch only when a note starts exactly where the
    // previous one ended, even across repeats; otherwise fromHz is 0.
    void lead(const Section& s, int bar0) {
        if (!s.lead)
            return;
        int length = 0;
        const std::vector<MelodyNote> notes = parseMelody(melody(s.lead), &length);
        const int steps = s.bars * 16, base = bar0 * 16;
        int previousEnd = -1;
        double previousHz = 0.0;
        for (int rep = 0; rep < steps; rep += length)
            for (const MelodyNote& n : notes) {
                const int start = rep + n.step;
                if (start >= steps)
                    break;
                const int len = std::min(n.length, steps - start);
                const double hz = noteHz(n.midi);
                const double from = previousEnd == start ? previousHz : 0.0; // glide when legato
                const float open = brightness[bar0 + start / 16];
                // Notes sound 0.15 steps short of their length. With leadOctave set, a second
                // voice at double pitch plays at 0.35 of the lead level.
                leadNote(bus.lead, at(base + start), span(base + start, len - 0.15), hz, from,
                         kLead, open);
                if (s.leadOctave)
                    leadNote(bus.lead, at(base + start), span(base + start, len - 0.15), 2.0 * hz,
                             from * 2.0, kLead * 0.35f, open);
                previousEnd = start + len;
                previousHz = hz;
            }
    }
};

// 0 before each kick, 1 from 3 ms to 50 ms after it (the kick's loud part), then back
// over ~70 ms.
std::vector<float> duckShape(const std::vector<size_t>& kicks, size_t n) {
    std::vector<float> shape(n, 0.0f);
    // Each kick writes a 0.4 s window, by whose end the tail has fallen to about exp(−5) ≈ 0.007.
    // Where windows overlap, the larger value is kept rather than the sum.
    const size_t length = static_cast<size_t>(0.4 * kRate);
    for (size_t k : kicks)
        for (size_t i = 0; i < length && k + i < n; ++i) {
            const float t = static_cast<float>(i) / kRate;
            const float v = t < 0.003f  ? t / 0.003f
                            : t < 0.05f ? 1.0f
                                        : std::exp(-(t - 0.05f) / 0.07f);
            shape[k + i] = std::max(shape[k + i], v);
        }
    return shape;
}

// Gain is 1 − depth·shape, so the bass at depth 0.85 drops to 0.15 during a kick's held part.
// shape must be at least as long as the buffer.
void duck(Buffer& b, const std::vector<float>& shape, float depth) {
    for (size_t i = 0; i < b.size(); ++i)
        b[i] *= 1.0f - depth * shape[i];
}

void duck(Stereo& s, const std::vector<float>& shape, float depth) {
    duck(s.l, shape, depth);
    duck(s.r, shape, depth);
}

} // namespace

Stereo renderSong(const Grid& grid, SongReport& report) {
    const auto& sections = arrangement();
    const int bars = totalBars();
    const double end = grid.stepTime(bars * 16.0) + kTailSeconds;
    const size_t n = static_cast<size_t>(end * kRate);
    Buses bus(n);
    Sequencer seq{grid, bus, Noise{}, {}, {}};

    // Filter openness: a straight line across each section.
    seq.brightness.resize(bars + 1, 0.0f);
    // Each bar gets a point on a straight line from brightFrom toward brightTo, and the next
    // section's own start replaces the end of that line. The intro's 0.10 to 0.35 over 8 bars
    // gives 0.225 at bar 4.
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        for (int b = 0; b < s.bars; ++b)
            seq.brightness[sectionBar(i) + b] =
                s.brightFrom + (s.brightTo - s.brightFrom) * b / s.bars;
    }
    seq.brightness[bars] = sections.back().brightTo;

    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        const int bar0 = sectionBar(i);
        seq.drums(s, bar0);
        seq.fills(s, bar0, i ? &sections[i - 1] : nullptr);
        seq.harmony(s, bar0, i + 1 == sections.size());
        seq.lead(s, bar0);
    }

    // Pads: low-pass following the section's openness with a slow drift, then clear of the
    // kick's range.
    {
        Svf f[2];
        for (size_t i = 0; i < n; ++i) {
            // The bar position of each sample is clamped to the table: before bar 0 the first
            // value holds, and in the tail the extra last entry does. Cutoff is 500·18^open, so
            // 500 Hz when closed and 9 kHz when fully open, swaying ±15% at 0.07 Hz.
            const double bar = (static_cast<double>(i) / kRate - grid.barZero) / (grid.beat * 4.0);
            const int b = std::clamp(static_cast<int>(bar), 0, bars - 1);
            const float frac = static_cast<float>(std::clamp(bar - b, 0.0, 1.0));
            const float open =
                seq.brightness[b] + (seq.brightness[b + 1] - seq.brightness[b]) * frac;
            const float drift =
                1.0f + 0.15f * static_cast<float>(std::sin(2.0 * kPi * 0.07 * i / kRate));
            const float cutoff = 500.0f * std::pow(18.0f, open) * drift;
            f[0].run(bus.pads.l[i], cutoff, 0.25f);
            f[1].run(bus.pads.r[i], cutoff, 0.25f);
            bus.pads.l[i] = f[0].lp;
            bus.pads.r[i] = f[1].lp;
        }
        filterBuffer(bus.pads.l, Biquad::highpass(180.0, 0.707));
        filterBuffer(bus.pads.r, Biquad::highpass(180.0, 0.707));
    }
    filterBuffer(bus.bass, Biquad::highpass(35.0, 0.707));
    // Snares, claps and hats keep out of the kick's bins.
    filterBuffer(bus.drums, Biquad::highpass(120.0, 0.707));
    filterBuffer(bus.arp, Biquad::highpass(200.0, 0.707));
    filterBuffer(bus.lead.l, Biquad::highpass(150.0, 0.707));
    filterBuffer(bus.lead.r, Biquad::highpass(150.0, 0.707));

    // Ducking comes after filtering and before the echo and reverb sends, so those sends take the
    // ducked signal; the echo and reverb are ducked again themselves.
    const std::vector<float> shape = duckShape(seq.kicks, n);
    duck(bus.bass, shape, kDuckBass);
    duck(bus.pads, shape, kDuckPads);
    duck(bus.arp, shape, kDuckArp);
    duck(bus.lead, shape, kDuckLead);
    duck(bus.drums, shape, kDuckDrums);

    // Echoes for the lead and the arpeggio, a dotted eighth apart.
    Stereo echoIn(n), echo(n);
    for (size_t i = 0; i < n; ++i) {
        // The arp is mono, so the same sample feeds both echo inputs, while the lead is sent at
        // 0.6. A dotted eighth is 0.75 of a beat.
        echoIn.l[i] = 0.6f * bus.lead.l[i] + bus.arp[i];
        echoIn.r[i] = 0.6f * bus.lead.r[i] + bus.arp[i];
    }
    pingPongDelay(echoIn, echo, grid.beat * 0.75, 0.42f, 0.45f);

    // One room for everything but kick and bass.
    Stereo roomIn(n), room(n);
    for (size_t i = 0; i < n; ++i) {
        roomIn.l[i] = 0.5f * bus.pads.l[i] + 0.5f * bus.lead.l[i] + 0.4f * bus.arp[i] +
                      0.25f * bus.drums[i] + 0.3f * echo.l[i];
        roomIn.r[i] = 0.5f * bus.pads.r[i] + 0.5f * bus.lead.r[i] + 0.4f * bus.arp[i] +
                      0.25f * bus.drums[i] + 0.3f * echo.r[i];
    }
    // The room send is high-passed at 250 Hz before the reverb.
    filterBuffer(roomIn.l, Biquad::highpass(250.0, 0.707));
    filterBuffer(roomIn.r, Biquad::highpass(250.0, 0.707));
    reverb(roomIn, room, 0.85f, 0.45f, 1.0f);
    duck(room, shape, kDuckReverb);
    duck(echo, shape, kDuckEcho);

    // Everything but the kick; the limiter works on this part only, so the kick keeps the
    // level the beat test needs.
    Stereo rest(n);
    for (size_t i = 0; i < n; ++i) {
        // The drums, bass and fx buses are mono and go equally to both sides, while the arp's dry
        // part is mixed at 0.8.
        const float centre = bus.drums[i] + bus.bass[i] + bus.fx[i];
        rest.l[i] = centre + bus.crash.l[i] + bus.pads.l[i] + bus.lead.l[i] + 0.8f * bus.arp[i] +
                    bus.swell.l[i] + echo.l[i] + room.l[i];
        rest.r[i] = centre + bus.crash.r[i] + bus.pads.r[i] + bus.lead.r[i] + 0.8f * bus.arp[i] +
                    bus.swell.r[i] + echo.r[i] + room.r[i];
    }
    report.bpm = grid.bpm();
    report.seconds = static_cast<double>(n) / kRate;
    // No loudness normalisation: the kick's level is fixed by the beat test, and the rest of
    // the mix is set against it.
    Stereo kickOnly(n);
    // The kick is copied to both sides so it can be measured as a stereo signal. Both loudness
    // figures are taken before limiting.
    kickOnly.l = bus.kick;
    kickOnly.r = bus.kick;
    report.kickLoudness = integratedLoudness(kickOnly);
    report.restLoudness = integratedLoudness(rest);
    // Only rest goes through the limiter toward kCeiling, with the kick buffer passed in
    // alongside. The returned depth goes to the report, and the kick is added to the limited rest
    // afterwards.
    report.limiterDepth = limit(rest, &bus.kick, kCeiling, 0.003, 0.08);
    Stereo mix(n);
    for (size_t i = 0; i < n; ++i) {
        mix.l[i] = bus.kick[i] + rest.l[i];
        mix.r[i] = bus.kick[i] + rest.r[i];
    }
    report.loudness = integratedLoudness(mix);
    // Peak is the largest absolute sample on either side of the final mix.
    for (size_t i = 0; i < n; ++i)
        report.peak = std::max({report.peak, std::fabs(mix.l[i]), std::fabs(mix.r[i])});
    return mix;
}

} // namespace music
