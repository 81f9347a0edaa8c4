// The page around the show: loading progress, the settings, the Start click that runs the
// show (a user gesture, so the browser lets it play sound), and the capture mode the
// browser tests use: index.html?capture=S[&width=W&height=H] draws the frame at S seconds
// of music with no click; the program then sets the title to "ready" or "failed: REASON".
// index.html?benchmark[&frames=N&width=W&height=H&rows=A,B] runs the program's --benchmark
// (N frames a row, 60 unless given; only rows A and B when given) and prints its table to
// the console, then sets the title alike.
// ?audio-offset=MS (-2000 to 2000) is the program's --audio-offset: the sound is heard MS
// milliseconds later than the browser says, so the pictures wait for it. ?clock-log keeps
// the music time of every frame against the page's clock, for Module.clockLog() (tests).
// Everything stays inside this function: the Emscripten script shares the global scope,
// and only Module is meant for it.
(() => {
    "use strict";

    const params = new URLSearchParams(location.search);
    const benchmarkMode = params.has("benchmark");
    // Both draw on the show's offline clock with no click and report through the title.
    const captureMode = params.has("capture") || benchmarkMode;
    const capture = benchmarkMode ? parseBenchmark() : captureMode ? parseCapture() : null;
    const audioOffset = parseAudioOffset();
    const canvas = document.getElementById("canvas");
    const startButton = document.getElementById("start");
    const statusText = document.getElementById("status");
    const progress = document.getElementById("progress");

    let runtimeReady = false;
    let started = false;
    let ended = false;

    let statusTimer = 0;

    // A notice during the show goes away after a while; an error stays.
    function showStatus(text, isError) {
        statusText.textContent = text;
        statusText.classList.toggle("error", !!isError);
        clearTimeout(statusTimer);
        if (started && !isError && text) statusTimer = setTimeout(() => showStatus(""), 6000);
    }

    // A failure the viewer should see; in capture mode it also ends the test's wait, unless
    // the program already said why.
    function fail(text) {
        console.error("zavudoze: " + text);
        showStatus(text, true);
        if (!runtimeReady) startButton.textContent = "Unavailable";
        if (captureMode && !document.title.startsWith("failed:") && document.title !== "ready")
            document.title = "failed: " + text;
    }

    // Same limits as the program's own command line. ATGIVEN stands for ?capture (the
    // benchmark takes only the size from here).
    function parseCapture(atGiven) {
        const number = (name, fallback) => {
            const text = params.has(name) ? params.get(name) : fallback;
            return /^\d+(\.\d+)?$/.test(text) ? {text, value: Number(text)} : null;
        };
        const at = atGiven !== undefined ? {text: atGiven, value: 0} : number("capture", "");
        const width = number("width", "640"), height = number("height", "480");
        if (!at || at.value > 100000) return {error: "capture needs seconds of music from 0 to 100000"};
        for (const size of [width, height])
            if (!size || !Number.isInteger(size.value) || size.value < 16 || size.value > 16384)
                return {error: "width and height need whole pixels from 16 to 16384"};
        return {args: ["--capture-at", at.text, "--width", width.text, "--height", height.text]};
    }

    // The program checks it again, with its own message; a bad one here stops the page
    // before the Start button rather than after.
    function parseAudioOffset() {
        if (!params.has("audio-offset")) return {args: []};
        const text = params.get("audio-offset");
        if (!/^[-+]?(\d+(\.\d*)?|\.\d+)$/.test(text) || Math.abs(Number(text)) > 2000)
            return {error: "audio-offset needs milliseconds from -2000 to 2000, got '" + text + "'"};
        return {args: ["--audio-offset", text]};
    }

    function parseBenchmark() {
        const size = parseCapture("0");
        if (size.error) return size;
        const frames = params.has("frames") ? params.get("frames") : "60";
        if (!/^\d+$/.test(frames) || Number(frames) < 1 || Number(frames) > 100000)
            return {error: "frames needs a count from 1 to 100000"};
        // The program names the rows it knows; here only the text's shape is checked.
        const rows = params.has("rows") ? params.get("rows") : "";
        if (params.has("rows") && !/^[a-z0-9 ,-]{1,400}$/.test(rows))
            return {error: "rows needs row names separated by commas"};
        return {args: ["--benchmark", "--frames", frames, ...size.args.slice(2), ...(rows ? ["--rows", rows] : [])]};
    }

    // Runs the program's main; it returns at once (the live show goes on from animation
    // frames) or after the capture frame. An exit is the program ending normally.
    function runMain(args) {
        try {
            Module.callMain(args);
        } catch (e) {
            if (!(e && e.name === "ExitStatus")) fail("the program stopped: " + e);
        }
    }

    function showEnded(status) {
        if (ended) return;
        ended = true;
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        document.getElementById("ended").hidden = false;
        if (status === undefined || status === 0 || status === 27) {
            showStatus("");
        } else {
            document.getElementById("ended-text").textContent = "The show stopped.";
            fail("the show ended with exit status " + status + " (see the console)");
        }
    }

    function start() {
        if (started || !runtimeReady) return;
        started = true;
        const [width, height] = document.querySelector('input[name="size"]:checked').value.split("x");
        const args = ["--width", width, "--height", height, ...audioOffset.args];
        if (params.has("clock-log")) args.push("--clock-log");
        // The program asks for full screen itself, still inside this click (a gesture).
        if (document.getElementById("fullscreen").checked) args.push("--fullscreen");
        document.body.classList.add("playing");
        // The keys belong to the show from here: nothing of the page may keep the focus.
        startButton.blur();
        canvas.focus({preventScroll: true});
        showStatus("");
        runMain(args);
    }

    window.Module = {
        canvas,
        print: (text) => console.log(text),
        // The program's standard error is its log: notices and progress as well as problems.
        printErr: (text) => {
            console.warn(text);
            if (!captureMode && !ended) showStatus(text);
        },
        // Emscripten's loader reports "Downloading data... (BYTES/TOTAL)", then "Running...".
        setStatus: (text) => {
            const m = text.match(/\((\d+(?:\.\d+)?)\/(\d+)\)/);
            progress.hidden = !m;
            if (m) {
                progress.max = Number(m[2]);
                progress.value = Number(m[1]);
                const mb = (n) => (Number(n) / 1048576).toFixed(1);
                text = "Loading the show's data: " + mb(m[1]) + " of " + mb(m[2]) + " MB";
            }
            if (text && !runtimeReady) showStatus(text.replace("...", "\u2026"));
        },
        monitorRunDependencies: (left) => {
            if (!runtimeReady && left) showStatus("Loading the show\u2026 (" + left + " to go)");
        },
        onRuntimeInitialized: () => {
            runtimeReady = true;
            progress.hidden = true;
            if (captureMode) {
                runMain([...capture.args, ...audioOffset.args]);
                return;
            }
            startButton.disabled = false;
            startButton.textContent = "Start";
            showStatus("Ready: choose the settings and press Start (with sound).");
        },
        onShowEnded: showEnded,
        onExit: (status) => {
            if (captureMode) {
                if (status !== 0) fail("the program exited with status " + status);
            } else if (started) {
                showEnded(status);
            }
        },
        onAbort: (what) => fail("the program aborted: " + what),
    };

    if (captureMode) {
        document.body.classList.add("capture");
        document.title = "loading";
        if (capture.error) {
            fail(capture.error);
            return;
        }
    }
    if (audioOffset.error) {
        fail(audioOffset.error);
        return;
    }
    startButton.addEventListener("click", start);
    document.getElementById("again").addEventListener("click", () => location.reload());
    canvas.addEventListener("webglcontextlost", () => fail("the browser took the WebGL context away; reload the page"));
    window.addEventListener("error", (e) => showStatus(String(e.message || e), true));
    window.addEventListener("unhandledrejection", (e) => showStatus(String(e.reason), true));

    const script = document.createElement("script");
    script.src = "zavudoze.js";
    script.onerror = () => fail("zavudoze.js could not be loaded; was the page built (make web)?");
    document.body.appendChild(script);
})();
