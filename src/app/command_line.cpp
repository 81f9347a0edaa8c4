/*
 * Turns the argument list into a CommandLine or a one-line error, without printing or exiting.
 * Options are read left to right; an option that takes a value reads it from the next argument,
 * and the first bad option ends parsing with its message. After the loop, rules that span options
 * are checked: the capture range's default and order, and the options that belong to one mode
 * only. Names given to --rows are checked against the names in kSchedule, the same list the error
 * message prints.
 */
#include "app/command_line.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "audio/schedule.h"

namespace {

// from_chars must use up the whole string, so "12px" fails because it stops at 'p'. Leading spaces
// and a '+' sign are refused too, and a value outside int's range fails with result_out_of_range.
bool parseInt(const std::string& s, int& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// Without this check an empty string would pass: strtod would read nothing and leave end at the
// start, which is also the end.
bool parseSeconds(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    // strtod accepts "inf" and "nan", so isfinite must refuse them. A trailing unit, as in "1.5s",
    // fails the end test.
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// The benchmark's row names, as its table prints them.
std::string rowNames() {
    // The separator goes in only once a name is already there, so "a, b, c" has no leading comma.
    std::string names;
    for (const ScheduleWindow& w : kSchedule)
        names += (names.empty() ? "" : ", ") + std::string(w.name);
    return names;
}

// "zoom,cauliflower" into its names; false when one is empty or no row has it.
bool parseRows(const std::string& s, std::vector<std::string>& rows) {
    // Clearing first makes a repeated --rows replace the earlier list rather than add to it.
    // Duplicates are kept: "zoom,zoom" gives two entries.
    rows.clear();
    size_t from = 0;
    while (true) {
        const size_t comma = s.find(',', from);
        // At the last name, comma is npos and is passed as the length, meaning "to the end". A
        // trailing comma therefore yields one more name, the empty one, which must then match a
        // row like any other.
        const std::string name = s.substr(from, comma == std::string::npos ? comma : comma - from);
        bool known = false;
        for (const ScheduleWindow& w : kSchedule)
            known |= name == w.name;
        if (!known)
            return false;
        rows.push_back(name);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

} // namespace

std::string usageText() {
    return "usage: zavudoze [options]\n"
           "\n"
           "Plays the show. Without options it first asks for the display settings.\n"
           "Keys: Escape ends the show, F1 to F10 jump to ten points of the music,\n"
           "Space pauses and resumes, Left and Right go 5 s back and forward, Home goes\n"
           "back to the start, Tab shows an info line, Alt+Enter switches full screen.\n"
           "The window can be resized; the picture keeps its 4:3 shape.\n"
           "\n"
           "  --help                 print this help and exit\n"
           "  --version              print the version and exit\n"
           "  --no-dialog            skip the settings dialog (defaults: 640 x 480, 32 bpp,\n"
           "                         full screen)\n"
           "  --width W --height H   resolution in pixels (implies --no-dialog)\n"
           "  --bpp 16|32            colour depth (implies --no-dialog)\n"
           "  --windowed             a window instead of full screen (implies --no-dialog)\n"
           "  --start S              start the show at S seconds of music\n"
           "  --capture DIR          render offline to DIR/frame_000000.png and upwards,\n"
           "                         without audio or a screen\n"
           "  --capture FILE.mp4     the same, encoded with the music into an H.264 video\n"
           "                         (needs ffmpeg)\n"
           "  --from S --to S        capture range in seconds of music (default 0 to 10)\n"
           "  --fps N                capture frame rate (default 30); any rate draws the\n"
           "                         same show, frame for frame at the times rates share\n"
           "  --benchmark            time every scene and transition off screen, and the\n"
           "                         preparations (with --width, --height)\n"
           "  --frames N             frames measured per scene (default 120)\n"
           "  --json FILE            also write the benchmark figures as JSON\n"
           "  --rows A,B             benchmark only these rows, named as the table names\n"
           "                         them (e.g. zoom,cauliflower)\n"
           "  --mesh-info FILE       read an .asc or .3ds file as the show does and print it\n"
           "  --png OUT.png          with --mesh-info, also render a preview picture\n"
           "  --audio-offset MS      the sound comes MS milliseconds later than the output\n"
           "                         reports (e.g. Bluetooth); negative if earlier\n"
           "  --clock-log FILE       write monotonic_s,music_s for every frame shown\n"
           "\n"
           "The show reads its music and meshes from datas/ in the current directory, else\n"
           "from datas/ beside the program, else from ../share/zavudoze/datas beside it.\n";
}

bool isVideoTarget(const std::string& target) {
    if (target.size() < 4)
        return false;
    // Only the last four characters are compared, lowercased, so "clip.MP4" counts as a video. A
    // name shorter than four characters is always a folder.
    std::string ext = target.substr(target.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".mp4";
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    bool toGiven = false;
    bool startGiven = false;
    // Every error returns an empty options value alongside its message.
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };

    // The index is shared with the value lambda, which moves it past the value it takes, so
    // "--width 800" is never read as two options.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            // When the option is the last argument, v stays empty, and the message shows ''.
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Mode options do not reject each other: the last one given wins, so "--capture out
            // --benchmark" runs the benchmark.
            cl.mode = RunMode::Help;
        } else if (a == "--version") {
            cl.mode = RunMode::Version;
        } else if (a == "--no-dialog") {
            cl.dialog = false;
        } else if (a == "--windowed") {
            cl.dialog = false;
            cl.windowed = true;
        } else if (a == "--width" || a == "--height") {
            int n = 0;
            if (!value(v) || !parseInt(v, n) || n < 16 || n > 16384)
                return fail(a + " needs a size in pixels from 16 to 16384, got '" + v + "'");
            (a == "--width" ? cl.width : cl.height) = n;
            cl.dialog = false;
        } else if (a == "--bpp") {
            int n = 0;
            if (!value(v) || !parseInt(v, n) || (n != 16 && n != 32))
                return fail("--bpp must be 16 or 32, got '" + v + "'");
            cl.bpp = n;
            cl.dialog = false;
        } else if (a == "--start") {
            // This writes cl.start even when the range check fails, but that branch then returns
            // an error.
            if (!value(v) || !parseSeconds(v, cl.start) || cl.start < 0 || cl.start > 100000)
                return fail("--start needs seconds of music from 0 to 100000, got '" + v + "'");
            startGiven = true;
        } else if (a == "--capture") {
            if (!value(v) || v.empty())
                return fail("--capture needs an output folder (or a .mp4 file)");
            cl.mode = RunMode::Capture;
            cl.captureTarget = v;
        } else if (a == "--from" || a == "--to") {
            double s = 0;
            if (!value(v) || !parseSeconds(v, s) || s < 0 || s > 100000)
                return fail(a + " needs seconds of music from 0 to 100000, got '" + v + "'");
            (a == "--from" ? cl.from : cl.to) = s;
            // This flag is needed because a --to of 0 can't be told from the default 0.
            toGiven |= a == "--to";
        } else if (a == "--fps") {
            double f = 0;
            if (!value(v) || !parseSeconds(v, f) || f < 1 || f > 1000)
                return fail("--fps needs a frame rate from 1 to 1000, got '" + v + "'");
            cl.fps = f;
        } else if (a == "--benchmark") {
            cl.mode = RunMode::Benchmark;
        } else if (a == "--frames") {
            int n = 0;
            if (!value(v) || !parseInt(v, n) || n < 1 || n > 100000)
                return fail("--frames needs a count from 1 to 100000, got '" + v + "'");
            cl.frames = n;
        } else if (a == "--json") {
            if (!value(v) || v.empty())
                return fail("--json needs an output file name");
            cl.jsonOut = v;
        } else if (a == "--rows") {
            // On failure parseRows may leave a partial list in cl.rows, but parsing stops with an
            // error, so that list is never used.
            if (!value(v) || !parseRows(v, cl.rows))
                return fail("--rows needs row names separated by commas, from: " + rowNames() +
                            "; got '" + v + "'");
        } else if (a == "--mesh-info") {
            if (!value(v) || v.empty())
                return fail("--mesh-info needs a mesh file (.asc or .3ds)");
            cl.mode = RunMode::MeshInfo;
            cl.meshFile = v;
        } else if (a == "--png") {
            if (!value(v) || v.empty())
                return fail("--png needs an output file name");
            cl.meshPng = v;
        } else if (a == "--audio-offset") {
            double ms = 0;
            if (!value(v) || !parseSeconds(v, ms) || ms < -2000 || ms > 2000)
                return fail("--audio-offset needs milliseconds from -2000 to 2000, got '" + v +
                            "'");
            cl.audioOffsetMs = ms;
        } else if (a == "--clock-log") {
            if (!value(v) || v.empty())
                return fail("--clock-log needs an output file name");
            cl.clockLog = v;
        } else {
            return fail("unknown option '" + a + "' (try --help)");
        }
    }
    // The range defaults to ten seconds from --from: "--from 12" captures 12 to 22. A given --to
    // that equals --from, such as 5 and 5, fails.
    if (cl.mode == RunMode::Capture) {
        if (!toGiven)
            cl.to = cl.from + 10.0;
        if (cl.to <= cl.from)
            return fail("--to must be later than --from");
    }
    // Mode checks run after the loop, so option order does not matter: "--start 3 --capture out"
    // fails just as "--capture out --start 3" does.
    if (startGiven && (cl.mode == RunMode::Capture || cl.mode == RunMode::Benchmark ||
                       cl.mode == RunMode::MeshInfo))
        return fail(cl.mode == RunMode::Capture ? "--start is for the live show; --capture "
                                                  "starts at --from"
                                                : "--start only goes with the live show");
    // Each mode-specific option is refused in the other modes, not silently ignored.
    if (!cl.meshPng.empty() && cl.mode != RunMode::MeshInfo)
        return fail("--png only goes with --mesh-info");
    if (!cl.rows.empty() && cl.mode != RunMode::Benchmark)
        return fail("--rows only goes with --benchmark");
    if (!cl.jsonOut.empty() && cl.mode != RunMode::Benchmark)
        return fail("--json only goes with --benchmark");
    // Only the live show (Show mode) may log its clock. Help and Version also pass this check,
    // since they exit before any show runs.
    if (!cl.clockLog.empty() && (cl.mode == RunMode::Capture || cl.mode == RunMode::Benchmark ||
                                 cl.mode == RunMode::MeshInfo))
        return fail("--clock-log only goes with the live show (it logs what is heard)");
    // On success the error string is empty.
    return {cl, {}};
}
