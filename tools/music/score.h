// The piece as data: chords, patterns and the arrangement, plus the tempo grid that puts
// every section start on one of the show's marks. Steps are sixteenth notes, 16 to a bar.
#pragma once

#include "audio/schedule.h"

#include <string_view>
#include <vector>

namespace music {

// Seconds of music where the show cuts, cross-fades or flashes, and the bar each falls on.
constexpr int kMarkCount = kMusicMarkCount;
inline constexpr const double (&kMarks)[kMarkCount] = kMarkSeconds;
constexpr int kMarkBars[kMarkCount] = {8, 16, 24, 32, 48, 64, 80, 96, 104, 112, 120};

// Bar 0 starts before the music does (at a negative time): the intro's first chord enters
// at time 0, a little under three beats into the bar.
struct Grid {
    double barZero = 0.0; // seconds, time of bar 0's downbeat
    double beat = 0.0;    // seconds per beat
    double bpm() const { return 60.0 / beat; }
    double stepTime(double step) const { return barZero + step * beat / 4.0; }
};

// Least-squares fit of the bar grid through the marks.
Grid fitGrid();

struct Chord {
    const char* name;
    int bass;     // MIDI note of the bass root (A1 to G2)
    int voice[4]; // pad voicing, lowest first, all above 190 Hz
};

enum class Fill {
    none,
    snareRoll, // last bar: snare run and a riser, crash on the next downbeat
    toms,      // last two beats: descending toms
    build,     // whole section: snare quarters to sixteenths, long riser, pads opening
};

struct Section {
    const char* name;
    int bars;
    int barsPerChord;
    const char* chords; // chord names, cycled
    const char* kick;   // drum pattern names, nullptr = silent
    const char* clap;
    const char* hats;
    const char* bass; // bass pattern name
    const char* arp;  // arpeggio pattern name
    const char* lead; // melody name
    float pads;       // pad level, 0 = none
    float brightFrom; // filter openness 0 to 1 across the section (pads, arp, bass)
    float brightTo;
    bool leadOctave; // double the lead an octave up
    Fill fill;
    bool crashIn; // crash on the first downbeat (and a falling noise sweep after a build)
};

const Chord& chordNamed(std::string_view name);
// Pattern text by name from the drum, bass, arpeggio and melody tables.
std::string_view drumPattern(std::string_view name);
std::string_view bassPattern(std::string_view name);
std::string_view arpPattern(std::string_view name);
std::string_view melody(std::string_view name);

const std::vector<Section>& arrangement();
int totalBars();
// First bar of section i.
int sectionBar(size_t index);

// One note of a melody: start step inside the melody, length in steps, MIDI number.
struct MelodyNote {
    int step;
    int length;
    int midi;
};
// Parses "A4 - - . C5 ..." (16 tokens a bar, bars split by '|'): a note name starts a
// note, "-" holds it, "." rests.
std::vector<MelodyNote> parseMelody(std::string_view text, int* stepCount);

// Chord of section `s` at bar offset `bar` inside it.
const Chord& chordAt(const Section& s, int bar);

} // namespace music
