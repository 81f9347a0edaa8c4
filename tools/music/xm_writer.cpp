/*
 * Builds an extended module (XM) file from the score. Each of eight patterns is filled from four
 * bars of a named arrangement section, and seven instruments are rendered into 16-bit looped or
 * one-shot samples. Everything is then serialized little-endian into one in-memory byte buffer,
 * which is written to disk in a single call. The header has to come first and must state the
 * pattern and instrument counts, so writeXm builds all patterns and instruments before writing
 * anything. Patterns are packed into a separate Writer so their byte size is known before their
 * header is emitted.
 */
#include "xm_writer.h"

#include "instruments.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace music {

namespace {

constexpr int kChannels = 10; // kick, snare, hats, bass, four pad voices, lead, arpeggio
constexpr int kRows = 64;     // four bars of sixteenths
// XM note value that releases the channel's envelope instead of starting a note.
constexpr int kKeyOff = 97;

// The pads take four consecutive channels (4 to 7), so the lead is 8 and the arpeggio 9, which
// fills kChannels exactly.
enum Channel { chKick, chSnare, chHats, chBass, chPad, chLead = chPad + 4, chArp };
// Numbering starts at 1 because an instrument byte of 0 means none in a cell. The order must match
// the order of the list built by instruments().
enum Instrument { inKick = 1, inSnare, inHat, inBass, inPad, inLead, inArp };

// A field left at zero is omitted by writePattern's packing, so a default Cell is an empty cell.
struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};
using Pattern = std::array<std::array<Cell, kChannels>, kRows>;

struct Sample {
    std::vector<int16_t> data;
    int loopStart = 0, loopLength = 0; // in samples; length 0 = one-shot
    // Set by tuneTo; finetune is in 1/128 of a semitone and stays within -128..127.
    int relativeNote = 0, finetune = 0;
};

struct Envelope {
    std::vector<std::pair<int, int>> points; // (tick, level 0..64)
    int sustain = -1;                        // point index, -1 = none
    // Written unchanged into the instrument header.
    int fadeout = 0;
};

struct InstrumentData {
    const char* name;
    Sample sample;
    Envelope volume;
};

// XM cell volume column: 0x10 + 0..64.
uint8_t volumeColumn(float v) {
    // Worked example: v = 0.8 gives int(51.7) = 51, so the byte is 0x10 + 51 = 0x43. Values
    // outside 0..1 are clamped.
    return static_cast<uint8_t>(0x10 + std::clamp(int(v * 64.0f + 0.5f), 0, 64));
}

// MIDI note to XM note (1 = C-0, so C-4 = 49 = MIDI 60).
uint8_t xmNote(int midi) {
    // Notes are clamped to 1..96, so MIDI notes below 12 or above 107 are pinned to the ends. This
    // keeps them clear of 97, the key-off value.
    return static_cast<uint8_t>(std::clamp(midi - 11, 1, 96));
}

// Relative note and finetune that make note C-4 play the sample at `rate` samples per
// second (XM plays C-4 at 8363 Hz with both at zero).
void tuneTo(Sample& s, double rate) {
    // Worked example: a rate of 16726, twice 8363, gives exactly 12 semitones, so relativeNote is
    // 12 and finetune is 0.
    const double semitones = 12.0 * std::log2(rate / 8363.0);
    s.relativeNote = static_cast<int>(std::floor(semitones));
    s.finetune = static_cast<int>(std::lround((semitones - s.relativeNote) * 128.0));
    // lround can round the fraction up to a full 128. The carry moves it into relativeNote so
    // finetune still fits a signed byte.
    if (s.finetune > 127) {
        ++s.relativeNote;
        s.finetune -= 128;
    }
}

// A one-shot drum from the synthesizer, halved to 22050 Hz.
Sample drumSample(void (*render)(Buffer&, Noise&), float seconds) {
    Buffer b(static_cast<size_t>(seconds * kRate), 0.0f);
    Noise noise;
    render(b, noise);
    Sample s;
    // Averaging each adjacent pair halves the rate, and an odd trailing sample is dropped. The
    // result is clamped to ±1 and scaled to 32000, just under the int16 limit.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s.data.push_back(
            static_cast<int16_t>(std::clamp(0.5f * (b[i] + b[i + 1]), -1.0f, 1.0f) * 32000.0f));
    tuneTo(s, kRate / 2.0);
    return s;
}

// A loop of `cycles` periods, each voice a band-limited saw (harmonics to `harmonics`)
// with its own whole number of cycles so the loop joins without a seam; sounds C4 at C-4.
Sample loopSample(int length, std::initializer_list<int> voiceCycles, int harmonics,
                  float squareMix) {
    // The first voice's cycle count sets the pitch; the other voices detune against it.
    // voiceCycles must not be empty.
    const int base = *voiceCycles.begin();
    std::vector<double> wave(length, 0.0);
    for (int cycles : voiceCycles)
        for (int h = 1; h <= harmonics; ++h) {
            // Saw harmonics fall as 1/h; a square keeps only the odd ones.
            const double amp = (1.0 - squareMix) / h + ((h % 2) ? squareMix / h : 0.0);
            // h * cycles whole periods fit in length samples, so every sine ends where it began
            // and the loop point has no step.
            for (int i = 0; i < length; ++i)
                wave[i] += amp * std::sin(2.0 * kPi * h * cycles * i / length);
        }
    double peak = 0.0;
    for (double v : wave)
        peak = std::max(peak, std::fabs(v));
    Sample s;
    for (double v : wave)
        s.data.push_back(static_cast<int16_t>(v / peak * 30000.0));
    s.loopStart = 0;
    s.loopLength = length;
    // `base` periods in `length` samples sound C4 when played at this rate.
    tuneTo(s, noteHz(60) * length / base);
    return s;
}

std::vector<InstrumentData> instruments() {
    std::vector<InstrumentData> list;
    // Drums get an empty envelope, which writeInstrument marks as off, so they simply play their
    // one-shot sample.
    list.push_back({"kick", drumSample([](Buffer& b, Noise&) { kick(b, 0, 1.0f); }, 0.4f), {}});
    list.push_back({"snare",
                    drumSample(
                        [](Buffer& b, Noise& n) {
                            snare(b, 0, 0.6f, n);
                            clap(b, 0, 0.5f, n);
                        },
                        0.4f),
                    {}});
    list.push_back(
        {"hat", drumSample([](Buffer& b, Noise& n) { hat(b, 0, 0.9f, 0.06f, n); }, 0.3f), {}});
    // The bass envelope starts at 64 and falls to 48 by tick 4. Sustain point 1 holds it there
    // until key-off, and then fadeout 6000 applies.
    list.push_back({"bass", loopSample(256, {1}, 12, 0.0f), {{{0, 64}, {4, 48}}, 1, 6000}});
    list.push_back(
        {"pad", loopSample(16384, {64, 63, 65}, 24, 0.0f), {{{0, 0}, {20, 64}}, 1, 900}});
    list.push_back({"lead", loopSample(256, {1}, 30, 0.4f), {{{0, 64}, {10, 48}}, 1, 3000}});
    // With no sustain point, the pluck decays to silence by tick 28 whether or not it is keyed
    // off. A squareMix of 1 keeps odd harmonics only.
    list.push_back({"pluck",
                    loopSample(256, {1}, 20, 1.0f),
                    {{{0, 64}, {4, 36}, {12, 14}, {28, 0}}, -1, 4000}});
    return list;
}

// Fills four bars of a pattern from a section of the score, starting at bar `first`.
void fillFromScore(Pattern& p, const Section& s, int first) {
    // Four bars of 16 sixteenths fill the 64 rows; bar counts from the start of the section.
    for (int b = 0; b < 4; ++b) {
        const int bar = first + b;
        const Chord& chord = chordAt(s, bar);
        for (int k = 0; k < 16; ++k) {
            auto& row = p[b * 16 + k];
            // Note 49 is C-4, which plays each drum sample at its tuned, original rate.
            if (s.kick && drumPattern(s.kick)[k] == 'x')
                row[chKick] = {49, inKick, volumeColumn(1.0f), 0, 0};
            if (s.clap && drumPattern(s.clap)[k] == 'x')
                row[chSnare] = {49, inSnare, volumeColumn(0.8f), 0, 0};
            // Hats use 'O' at 0.7, 'x' at 0.5 and any other non-'.' character at 0.3.
            if (s.hats) {
                const char c = drumPattern(s.hats)[k];
                if (c != '.')
                    row[chHats] = {49, inHat,
                                   volumeColumn(c == 'O'   ? 0.7f
                                                : c == 'x' ? 0.5f
                                                           : 0.3f),
                                   0, 0};
            }
            if (s.bass) {
                const char c = bassPattern(s.bass)[k];
                // '1' is the root, '5' the fifth (+7) and '8' the octave (+12), all above
                // chord.bass raised one octave. A '.' right after a sounding step writes key-off
                // so the sustained envelope releases. At k = 0 no key-off is written, even if the
                // previous bar ended on a note.
                if (c == '1' || c == '5' || c == '8')
                    row[chBass] = {xmNote(chord.bass + 12 +
                                          (c == '5'   ? 7
                                           : c == '8' ? 12
                                                      : 0)),
                                   inBass, volumeColumn(0.8f), 0, 0};
                else if (c == '.' && k > 0 && bassPattern(s.bass)[k - 1] != '.')
                    row[chBass].note = kKeyOff;
            }
            if (s.arp) {
                const char c = arpPattern(s.arp)[k];
                // Digits 0 to 3 pick a chord voice, played an octave up.
                if (c >= '0' && c <= '3')
                    row[chArp] = {xmNote(chord.voice[c - '0'] + 12), inArp, volumeColumn(0.45f), 0,
                                  0};
            }
            // Pad chords start only on the first row of a bar where a new chord begins, and no
            // key-off is written for them.
            if (s.pads > 0.0f && bar % s.barsPerChord == 0 && k == 0)
                for (int v = 0; v < 4; ++v)
                    row[chPad + v] = {xmNote(chord.voice[v]), inPad, volumeColumn(0.35f), 0, 0};
        }
        // The roll overwrites the second half of the last bar with rising volume: k = 8 gives 0.72
        // and k = 15 gives 1.0.
        if (s.fill == Fill::snareRoll && b == 3)
            for (int k : {8, 10, 12, 13, 14, 15})
                p[b * 16 + k][chSnare] = {49, inSnare, volumeColumn(0.4f + 0.04f * k), 0, 0};
    }
    // Melody steps count sixteenths from the start of the section, so subtracting first * 16 maps
    // them into this pattern, and steps outside it are skipped. A key-off goes at the end of a
    // note unless something already sits in that cell.
    if (s.lead) {
        int length = 0;
        for (const MelodyNote& n : parseMelody(melody(s.lead), &length)) {
            const int row = n.step - first * 16;
            if (row < 0 || row >= kRows)
                continue;
            p[row][chLead] = {xmNote(n.midi), inLead, volumeColumn(0.6f), 0, 0};
            const int off = row + n.length;
            if (off < kRows && p[off][chLead].note == 0)
                p[off][chLead].note = kKeyOff;
        }
    }
}

// If no section has the name, it falls back to the first section of the arrangement.
const Section& sectionNamed(const char* name) {
    for (const Section& s : arrangement())
        if (std::strcmp(s.name, name) == 0)
            return s;
    return arrangement().front();
}

// Accumulates bytes in little-endian order.
class Writer {
  public:
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(int v) {
        u8(v & 0xff);
        u8((v >> 8) & 0xff);
    }
    void u32(uint32_t v) {
        u16(v & 0xffff);
        u16(v >> 16);
    }
    // Pads with zeros or truncates to width; a name that fills the width gets no terminator.
    void text(const char* s, size_t width) {
        const size_t n = std::strlen(s);
        for (size_t i = 0; i < width; ++i)
            u8(i < n ? s[i] : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

void writePattern(Writer& w, const Pattern& p) {
    // Each cell writes flag 0x80 plus only its non-zero fields, so an empty cell costs one byte.
    Writer data;
    for (const auto& row : p)
        for (const Cell& c : row) {
            // Packed cell: a flag byte naming the fields that follow.
            const uint8_t flags = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) |
                                  (c.volume ? 4 : 0) | (c.effect ? 8 : 0) | (c.param ? 16 : 0);
            data.u8(flags);
            if (c.note)
                data.u8(c.note);
            if (c.instrument)
                data.u8(c.instrument);
            if (c.volume)
                data.u8(c.volume);
            if (c.effect)
                data.u8(c.effect);
            if (c.param)
                data.u8(c.param);
        }
    // 4 + 1 + 2 + 2 bytes make the 9 this field counts.
    w.u32(9); // pattern header length
    w.u8(0);  // packing type
    w.u16(kRows);
    // At most 64 rows × 10 channels × 6 bytes = 3840, which fits the 16-bit field.
    w.u16(static_cast<int>(data.bytes.size()));
    w.bytes.insert(w.bytes.end(), data.bytes.begin(), data.bytes.end());
}

void writeInstrument(Writer& w, const InstrumentData& in) {
    // Everything written from start is counted, so the trailing zeros pad the header to exactly
    // 263 bytes; the fields sum to 241, which leaves 22.
    const size_t start = w.bytes.size();
    w.u32(263); // instrument header size, FastTracker 2's own
    w.text(in.name, 22);
    w.u8(0);
    w.u16(1);    // one sample
    w.u32(40);   // sample header size
    w.zeros(96); // every note plays sample 0
    const Envelope& e = in.volume;
    for (size_t i = 0; i < 12; ++i) {
        w.u16(i < e.points.size() ? e.points[i].first : 0);
        w.u16(i < e.points.size() ? e.points[i].second : 0);
    }
    w.zeros(48); // panning envelope
    w.u8(static_cast<int>(e.points.size()));
    w.u8(0);
    // A sustain of -1 is written as 0; the type byte below leaves the sustain bit off, so the
    // value is ignored.
    w.u8(std::max(e.sustain, 0));                                // volume sustain point
    w.u8(0);                                                     // loop start
    w.u8(0);                                                     // loop end
    w.zeros(3);                                                  // panning sustain, loop
    w.u8(e.points.empty() ? 0 : (1 | (e.sustain >= 0 ? 2 : 0))); // on, sustain
    w.u8(0);
    w.zeros(4); // vibrato
    w.u16(e.fadeout);
    w.zeros(263 - (w.bytes.size() - start));

    const Sample& s = in.sample;
    // Lengths are in bytes, two per 16-bit sample.
    w.u32(static_cast<uint32_t>(s.data.size() * 2));
    w.u32(static_cast<uint32_t>(s.loopStart * 2));
    w.u32(static_cast<uint32_t>(s.loopLength * 2));
    w.u8(64); // volume
    // Signed values are stored as their two's-complement byte.
    w.u8(static_cast<uint8_t>(static_cast<int8_t>(s.finetune)));
    w.u8((s.loopLength ? 1 : 0) | 0x10); // forward loop, 16-bit
    w.u8(128);                           // panning: centre
    w.u8(static_cast<uint8_t>(static_cast<int8_t>(s.relativeNote)));
    w.u8(0);
    w.text(in.name, 22);
    // Each value is stored as the difference from the one before it, wrapping in 16 bits. Worked
    // example: 100 then 90 are stored as 100 then -10.
    int16_t previous = 0; // sample data is stored as differences
    for (int16_t v : s.data) {
        w.u16(static_cast<uint16_t>(static_cast<int16_t>(v - previous)));
        previous = v;
    }
}

} // namespace

bool writeXm(const std::string& path, const Grid& grid) {
    struct Piece {
        const char* section;
        int firstBar;
    };
    // The position in kPieces is the pattern index.
    static constexpr Piece kPieces[] = {{"intro", 0}, {"intro", 4}, {"groove", 0}, {"groove", 4},
                                        {"call", 0},  {"call", 4},  {"theme", 0},  {"theme", 4}};
    // Plays patterns 0 to 7 and then repeats the theme (6, 7). Restart position 2 loops back to
    // the groove and skips the intro.
    static constexpr int kOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 7};
    constexpr int kRestart = 2;

    std::vector<Pattern> patterns;
    for (const Piece& piece : kPieces) {
        patterns.emplace_back();
        fillFromScore(patterns.back(), sectionNamed(piece.section), piece.firstBar);
    }
    const std::vector<InstrumentData> ins = instruments();

    Writer w;
    w.text("Extended Module: ", 17);
    w.text("VOVEDEVA - zavudoze", 20);
    w.u8(0x1a);
    w.text("zavudoze music_gen", 20);
    w.u16(0x0104);
    // 4 bytes for this field, 8 16-bit fields and the 256-entry order table total 276.
    w.u32(276); // header size from here
    w.u16(static_cast<int>(std::size(kOrder)));
    w.u16(kRestart);
    w.u16(kChannels);
    w.u16(static_cast<int>(patterns.size()));
    w.u16(static_cast<int>(ins.size()));
    w.u16(1); // linear frequency table
    // At 6 ticks per row the tempo field equals beats per minute with four rows, each a sixteenth,
    // per beat.
    w.u16(6); // ticks per row
    w.u16(static_cast<int>(std::lround(grid.bpm())));
    for (int i = 0; i < 256; ++i)
        w.u8(i < static_cast<int>(std::size(kOrder)) ? kOrder[i] : 0);
    for (const Pattern& p : patterns)
        writePattern(w, p);
    for (const InstrumentData& in : ins)
        writeInstrument(w, in);

    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open or short write reports errno and returns false. fclose's result is also
    // checked, because buffered data may fail only when it is flushed.
    if (!f || std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) != w.bytes.size()) {
        std::fprintf(stderr, "music: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        if (f)
            std::fclose(f);
        return false;
    }
    return std::fclose(f) == 0;
}

} // namespace music
