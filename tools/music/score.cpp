/*
 * Holds the piece as constant tables: six chords, named one-bar patterns for drums, bass and
 * arpeggios, melodies written as note-name text, and the ordered section list. Every lookup by
 * name searches its table and, on a miss, prints a message and ends the process, so a misspelt
 * name in the arrangement stops the program instead of rendering silence. fitGrid turns the mark
 * table into a tempo and a bar-0 time. totalBars and sectionBar sum section lengths into bar
 * positions, parseMelody turns melody text into step-indexed notes, and chordAt cycles a section's
 * chord list.
 */
#include "score.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace music {

namespace {

// A natural minor. Voicings move by step so the pads glide between chords.
constexpr Chord kChords[] = {
    //  name  bass  voicing
    {"Am", 33, {57, 60, 64, 69}}, // A3 C4 E4 A4
    {"F", 41, {57, 60, 65, 69}},  // A3 C4 F4 A4
    {"C", 36, {55, 60, 64, 67}},  // G3 C4 E4 G4
    {"G", 43, {55, 59, 62, 67}},  // G3 B3 D4 G4
    {"Em", 40, {55, 59, 64, 67}}, // G3 B3 E4 G4
    {"Dm", 38, {57, 62, 65, 69}}, // A3 D4 F4 A4
};

// Pairs a table name with its pattern text. Drum, bass and arpeggio texts are read one character
// per sixteenth step at indices 0 to 15, so each needs at least 16 characters.
struct Named {
    const char* name;
    const char* text;
};

// One bar each; x = hit, o = soft hit, O = open hat.
constexpr Named kDrums[] = {
    {"four", "x...x...x...x..."},  {"backbeat", "....x.......x..."}, {"off", "..O...O...O...O."},
    {"drive", "oxOxoxOxoxOxoxOx"}, {"shuffle", "x.ox..O.x.ox..O."},  {"ticks", "..x...x...x...x."},
};

// One bar each; 1 = chord root, 5 = fifth, 8 = octave, - = hold, . = rest.
constexpr Named kBass[] = {
    {"offbeat", "..1-..1-..1-..1-"}, {"rolling", ".111.111.111.111"},
    {"octave", "..1-..8-..1-..8-"},  {"drive", ".11..15..11..18."},
    {"long", "1---------------"},
};

// One bar each; digits index the chord's voicing an octave up, . = rest.
constexpr Named kArps[] = {
    {"soft", "0...2...1...3..."},
    {"eighths", "0.2.1.3.0.2.1.3."},
    {"broken", "0213021302130213"},
    {"up", "0123012301230123"},
};

// 16 tokens a bar.
constexpr Named kMelodies[] = {
    // Over Am F C G, two bars a chord: the call.
    {"call", "A4 - - - E5 - - - D5 - C5 - B4 - C5 - |"
             "A4 - - - - - - - . . . . E4 - G4 - |"
             "A4 - - - F5 - - - E5 - D5 - C5 - D5 - |"
             "C5 - - - - - - - . . . . A4 - C5 - |"
             "E5 - - - G5 - - - F5 - E5 - D5 - E5 - |"
             "C5 - - - - - - - . . . . C5 - D5 - |"
             "D5 - - - B4 - - - G4 - A4 - B4 - D5 - |"
             "B4 - - - - - - - A4 - - - G4 - - -"},
    // Over F G Em Am, two bars a chord: the theme, one figure climbing through the chords.
    {"theme", "C5 - - . C5 - A4 - C5 - - . D5 - E5 - |"
              "F5 - - - E5 - - - C5 - - - A4 - - - |"
              "B4 - - . B4 - G4 - B4 - - . C5 - D5 - |"
              "G5 - - - F5 - - - E5 - - - D5 - - - |"
              "E5 - - . E5 - B4 - E5 - - . F5 - G5 - |"
              "B5 - - - A5 - - - G5 - - - E5 - - - |"
              "A5 - - - - - - - G5 - E5 - C5 - - - |"
              "B4 - - - - - C5 - A4 - - - - - - -"},
    // Over F G Em Am, one bar a chord: long notes for the breakdowns.
    {"hymn", "C5 - - - - - - - A4 - - - C5 - - - |"
             "D5 - - - - - - - B4 - - - G4 - - - |"
             "E5 - - - - - - - G5 - - - B4 - - - |"
             "A4 - - - - - - - - - - - - - - -"},
};

// Bars: 8 + 8 + 8 + 8 + 16 + 12 + 4 | 4 + 12 + 16 + 4 + 4 | 4 + 4 + 8 + 8 + 8 = 136.
// Marks fall on bars 8, 16, 24, 32, 48, 64, 80, 96, 104, 112 and 120.
constexpr const char* silent = nullptr;
// clang-format off
const std::vector<Section> kArrangement = {
    // name     bars per chords       kick    clap        hats       bass       arp        lead     pads  brightness    8va    fill             crash
    {"intro",     8, 2, "Am F C G",  silent, silent,     silent,    silent,    "soft",    silent,  0.9f, 0.10f, 0.35f, false, Fill::none,      false},
    {"beat",      8, 2, "Am F C G",  "four", silent,     "ticks",   "offbeat", "eighths", silent,  0.8f, 0.35f, 0.50f, false, Fill::snareRoll, false},
    {"groove",    8, 2, "Am F C G",  "four", "backbeat", "off",     "rolling", "broken",  silent,  0.8f, 0.45f, 0.60f, false, Fill::snareRoll, true},
    {"call",      8, 2, "Am F C G",  "four", "backbeat", "off",     "rolling", "eighths", "call",  0.8f, 0.55f, 0.70f, false, Fill::snareRoll, true},
    {"theme",    16, 2, "F G Em Am", "four", "backbeat", "drive",   "rolling", "broken",  "theme", 0.9f, 0.60f, 0.85f, false, Fill::snareRoll, true},
    {"credits",  12, 2, "Dm F Am G", "four", "backbeat", "shuffle", "octave",  "up",      silent,  0.9f, 0.50f, 0.70f, false, Fill::none,      true},
    {"lift",      4, 1, "Dm F Am G", silent, silent,     silent,    silent,    "up",      silent,  1.0f, 0.30f, 1.00f, false, Fill::build,     false},
    {"flash",     4, 1, "F G Em Am", silent, silent,     silent,    "long",    "soft",    "hymn",  1.0f, 0.40f, 0.60f, false, Fill::snareRoll, true},
    {"drop",     12, 2, "F G Em Am", "four", "backbeat", "drive",   "rolling", "broken",  "theme", 0.9f, 0.75f, 0.90f, false, Fill::snareRoll, true},
    {"pool",     16, 2, "Dm Am F G", "four", silent,     "shuffle", "octave",  "up",      silent,  0.9f, 0.30f, 0.70f, false, Fill::snareRoll, true},
    {"tunnel",    4, 1, "Am F C G",  "four", "backbeat", "drive",   "drive",   "broken",  silent,  0.8f, 0.70f, 0.90f, false, Fill::none,      true},
    {"lift2",     4, 1, "Dm F Am G", silent, silent,     silent,    silent,    "up",      silent,  1.0f, 0.30f, 1.00f, false, Fill::build,     false},
    {"flash2",    4, 1, "F G Em Am", silent, silent,     silent,    "long",    "soft",    "hymn",  1.0f, 0.40f, 0.60f, false, Fill::snareRoll, true},
    {"return",    4, 1, "F G Em Am", "four", "backbeat", "drive",   "rolling", "broken",  "hymn",  0.9f, 0.60f, 0.80f, true,  Fill::snareRoll, true},
    {"climax",    8, 2, "F G Em Am", "four", "backbeat", "drive",   "rolling", "broken",  "theme", 1.0f, 0.80f, 1.00f, true,  Fill::toms,      true},
    {"outro",     8, 2, "Am F C G",  "four", silent,     "off",     "offbeat", "eighths", silent,  0.9f, 0.60f, 0.30f, false, Fill::none,      true},
    {"coda",      8, 2, "Am F C Am", silent, silent,     silent,    silent,    "soft",    silent,  0.9f, 0.30f, 0.10f, false, Fill::none,      false},
};
// clang-format on

std::string_view lookUp(const Named* table, size_t count, std::string_view name, const char* what) {
    // Linear search by exact name. A miss prints which kind of table was searched and exits with
    // status 1, so callers never get an empty view back.
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name)
            return table[i].text;
    std::fprintf(stderr, "music: no %s pattern named '%.*s' in score.cpp\n", what,
                 static_cast<int>(name.size()), name.data());
    std::exit(1);
}

// "C#5" -> 73; returns -1 when the token is not a note name.
int parseNote(std::string_view token) {
    // Semitones above C for each letter, indexed by the letter minus 'A'. Octave n adds 12·(n+1),
    // so A4 is 9 + 60 = 69.
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (token.size() < 2 || token[0] < 'A' || token[0] > 'G')
        return -1;
    int note = kSemitone[token[0] - 'A'];
    size_t i = 1;
    if (token[i] == '#') {
        ++note;
        ++i;
    } else if (token[i] == 'b') {
        --note;
        ++i;
    }
    // Accepts exactly a letter, an optional # or b, and one digit: "Cb4" gives −1 + 60 = 59, while
    // "C#" and "A10" both give −1. The length test comes first, so the digit is never read past
    // the end.
    if (i + 1 != token.size() || !std::isdigit(static_cast<unsigned char>(token[i])))
        return -1;
    return note + 12 * (token[i] - '0' + 1);
}

} // namespace

// Fits mark time = barZero + bar · barLength by ordinary least squares, with barLength as the
// slope and barZero as the intercept. The fit needs at least two different bars in kMarkBars, or
// the denominator is zero.
Grid fitGrid() {
    // marks = barZero + bar * barLength, least squares in barLength and barZero.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < kMarkCount; ++i) {
        sx += kMarkBars[i];
        sy += kMarks[i];
        sxx += double(kMarkBars[i]) * kMarkBars[i];
        sxy += kMarkBars[i] * kMarks[i];
    }
    const double n = kMarkCount;
    const double barLength = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    Grid g;
    g.barZero = (sy - barLength * sx) / n;
    // Four beats a bar, so a beat is a quarter of the fitted bar length.
    g.beat = barLength / 4.0;
    return g;
}

// Same exit-on-miss rule as lookUp, applied to chord names.
const Chord& chordNamed(std::string_view name) {
    for (const Chord& c : kChords)
        if (name == c.name)
            return c;
    std::fprintf(stderr, "music: no chord named '%.*s' in score.cpp\n",
                 static_cast<int>(name.size()), name.data());
    std::exit(1);
}

std::string_view drumPattern(std::string_view name) {
    return lookUp(kDrums, std::size(kDrums), name, "drum");
}
std::string_view bassPattern(std::string_view name) {
    return lookUp(kBass, std::size(kBass), name, "bass");
}
std::string_view arpPattern(std::string_view name) {
    return lookUp(kArps, std::size(kArps), name, "arpeggio");
}
std::string_view melody(std::string_view name) {
    return lookUp(kMelodies, std::size(kMelodies), name, "melody");
}

// Returns the file's static table, so the reference stays valid for the whole run.
const std::vector<Section>& arrangement() {
    return kArrangement;
}

// Gives 136 for the arrangement above.
int totalBars() {
    int bars = 0;
    for (const Section& s : kArrangement)
        bars += s.bars;
    return bars;
}

// Sums the bars of the sections before index, so sectionBar(0) is 0 and sectionBar(6), the lift,
// is 8+8+8+8+16+12 = 60. An index past the end gives the total.
int sectionBar(size_t index) {
    int bar = 0;
    for (size_t i = 0; i < index && i < kArrangement.size(); ++i)
        bar += kArrangement[i].bars;
    return bar;
}

std::vector<MelodyNote> parseMelody(std::string_view text, int* stepCount) {
    std::vector<MelodyNote> notes;
    int step = 0;
    size_t i = 0;
    // Tokens are split on spaces and '|', and each token is one step. '|' only separates, so the
    // step count comes from the tokens alone, and a bar is 16 steps only because the text is
    // written that way.
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '|'))
            ++i;
        if (i >= text.size())
            break;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '|')
            ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        // A hold lengthens the last note only when that note ends exactly at this step, and after
        // a rest it does nothing. So "A4 - - . - C5" gives A4 at step 0 for 3 steps and C5 at step
        // 5, with stepCount 6.
        if (token == "-") {
            if (!notes.empty() && notes.back().step + notes.back().length == step)
                ++notes.back().length;
        } else if (token != ".") {
            // An unknown token ends the process rather than being skipped, so a typo cannot shift
            // the later notes.
            const int midi = parseNote(token);
            if (midi < 0) {
                std::fprintf(stderr, "music: '%.*s' is not a note (write A4, C#5, - or .)\n",
                             static_cast<int>(token.size()), token.data());
                std::exit(1);
            }
            notes.push_back({step, 1, midi});
        }
        ++step;
    }
    // stepCount may be null when only the notes are wanted.
    if (stepCount)
        *stepCount = step;
    return notes;
}

// Splits the section's chord list on spaces on every call, skipping empty names, then picks bar /
// barsPerChord modulo the number of names; the list needs at least one name. For example, "Dm F Am
// G" at two bars a chord gives F at bar 10, since 5 % 4 = 1.
const Chord& chordAt(const Section& s, int bar) {
    std::vector<std::string_view> names;
    std::string_view list = s.chords;
    while (!list.empty()) {
        const size_t space = list.find(' ');
        const std::string_view name = list.substr(0, space);
        if (!name.empty())
            names.push_back(name);
        if (space == std::string_view::npos)
            break;
        list.remove_prefix(space + 1);
    }
    return chordNamed(names[(bar / s.barsPerChord) % names.size()]);
}

} // namespace music
