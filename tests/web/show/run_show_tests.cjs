// The show's page in headless Chromium against the native program. For eight times of the
// show (one per scene family, a cross-fade and two of the zoom) it captures the native frame (--capture,
// Mesa), loads index.html?capture=S, waits for the title "ready", takes the canvas both as
// drawn (its pixels read back) and as shown (an element screenshot), and compares each with
// the native frame: RMS of the RGB difference at most 3 % of full scale. The music must
// decode, nothing may reach the console as an error and every file asked for must be there
// (the linked icon a PNG). Bad capture and audio-offset parameters are refused. Writes NAME.png (native | browser
// as shown | 4x difference), NAME.drawn.png when the drawn pixels differ from the shown
// ones, and NAME.log (the page's console) to OUT.
// --fps instead starts the live show at 640 x 480 in a window with the Start button, prints
// its frame rate and its output latency both ways the page can take it (with
// ?audio-offset=25, which must reach the program), keeps a screenshot of the page (live.png) and ends the show with Escape;
// then starts it in full screen and checks that Escape ends it and leaves full screen.
"use strict";
const {spawnSync} = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const {readPng, serve, launchChromium, compareRgb, writeSideBySide, readOptions} = require("../web_support.cjs");

const kLimit = 0.03;
// Well inside each scene's window of the timeline, away from cuts, fades and transitions.
const kTimes = [
    {name: "opening", at: "20"},       // the power ball as the title fades in (0 to 25.6 s)
    // The band and title overlays over the flower, each drawn only where its picture has ink
    // (39.0 to 52.5 s).
    {name: "flower", at: "46"},
    {name: "cauliflower", at: "60"},   // under the particle shower (54.5 to 77.3 s)
    {name: "cross-fade", at: "79"},    // cauliflower into metaball, through the render target
    {name: "light-trails", at: "120"}, // (108.2 to 131.0 s)
    // The zoom (131.0 to 135.0 s) through the fragment program that sums its copies: most
    // copies at full size, then most in the half-size sum, into the pool.
    {name: "zoom-early", at: "131.4"},
    {name: "zoom-late", at: "133.5"},
    {name: "tunnel", at: "166"},       // (159.9 to 171.3 s)
    {name: "closing", at: "205"},      // the ribbon crowns (from 200.15 s)
];
// The decoded length, in samples or in seconds.
const kMusicDecoded = /^audio: music decoded \((\d+ samples|\d+(\.\d+)? s)\)/;

const usage = `usage: node run_show_tests.cjs NATIVE_BUILD PAGE_DIR OUT [options]
  NATIVE_BUILD   the native build folder (holds zavudoze and datas/)
  PAGE_DIR       the page folder (index.html, zavudoze.js, zavudoze.wasm, zavudoze.data)
  OUT            where the comparisons and logs go
  --only NAME,.. only these times (${kTimes.map((t) => t.name).join(", ")})
  --width W --height H   frame size (default 640 x 480)
  --timeout S    seconds a page may take to draw its frame (default 300)
  --fps          the live show instead: its frame rate at 640 x 480, full screen, Escape
  --fps-seconds S        seconds between the two frame counts (default 5)`;

function parseArgs(argv) {
    const o = {positional: [], width: 640, height: 480, timeout: 300, fps: false, fpsSeconds: 5, only: null};
    readOptions(argv, (a, value, count) => {
        if (a === "--fps") o.fps = true;
        else if (a === "--fps-seconds") o.fpsSeconds = count(value(), 1, 600);
        else if (a === "--width") o.width = count(value(), 16, 4096);
        else if (a === "--height") o.height = count(value(), 16, 4096);
        else if (a === "--timeout") o.timeout = count(value(), 1, 3600);
        else if (a === "--only") {
            o.only = value().split(",");
            const unknown = o.only.filter((n) => !kTimes.some((t) => t.name === n));
            if (unknown.length) throw new Error(`--only: no time named ${unknown.join(", ")}`);
        } else if (a === "--help" || a === "-h") {
            console.log(usage);
            process.exit(0);
        } else if (a.startsWith("--")) throw new Error(`unknown option ${a}`);
        else o.positional.push(a);
    });
    if (o.positional.length !== 3) throw new Error("NATIVE_BUILD, PAGE_DIR and OUT are needed");
    return o;
}

// The page's files and their sizes; the wasm and data also gzip-compressed, as a server
// would send them.
function pageSizes(pageDir) {
    const mb = (n) => (n / 1048576).toFixed(2) + " MB";
    const parts = [];
    let total = 0;
    for (const name of ["zavudoze.wasm", "zavudoze.data", "zavudoze.js"]) {
        const file = path.join(pageDir, name);
        if (!fs.existsSync(file)) throw new Error(`${file} is missing; build the page first (make web)`);
        const data = fs.readFileSync(file), gz = zlib.gzipSync(data, {level: 9}).length;
        total += data.length;
        parts.push(`${name} ${mb(data.length)} (gzip ${mb(gz)})`);
    }
    return `page size: ${parts.join(", ")}; ${mb(total)} in all`;
}

// The native reference: one frame at AT seconds, from the program's own capture.
function captureNative(buildDir, at, width, height) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zavudoze-native-"));
    try {
        const args = ["--capture", dir, "--from", at, "--to", String(Number(at) + 0.01), "--width", String(width),
                      "--height", String(height)];
        const run = spawnSync(path.resolve(buildDir, "zavudoze"), args, {
            cwd: buildDir, encoding: "utf8", timeout: 300000,
            env: {...process.env, SDL_VIDEODRIVER: "offscreen", LIBGL_ALWAYS_SOFTWARE: "1", GALLIUM_DRIVER: "llvmpipe"},
        });
        const frames = fs.readdirSync(dir).filter((f) => f.endsWith(".png"));
        if (run.status !== 0 || frames.length !== 1)
            throw new Error(`native capture at ${at} s exited ${run.status ?? run.signal ?? run.error} with ` +
                            `${frames.length} frames: ${(run.stderr || "").trim().split("\n").slice(-3).join(" / ")}`);
        return readPng(path.join(dir, frames[0]));
    } finally {
        fs.rmSync(dir, {recursive: true, force: true});
    }
}

// Collects the page's console and errors; "error" entries fail the test.
function watchConsole(page) {
    const log = [], errors = [];
    page.on("console", (m) => {
        log.push(`${m.type()}: ${m.text()}`);
        if (m.type() === "error") errors.push(m.text());
    });
    page.on("pageerror", (e) => {
        log.push(`pageerror: ${e}`);
        errors.push(String(e));
    });
    page.on("crash", () => errors.push("the page crashed"));
    // Every file the page asks for must be there (the icon too: no favicon.ico 404).
    page.on("response", (r) => {
        if (r.status() >= 400) errors.push(`${r.url()} answered ${r.status()}`);
    });
    page.on("requestfailed", (r) => errors.push(`${r.url()} failed: ${(r.failure() || {}).errorText}`));
    return {log, errors};
}

// The canvas's drawing buffer as the program left it: read back bottom-up RGBA, returned
// top-down RGB (what the native capture reads). Alpha is left out: the page composites the
// canvas over black, so the screenshot shows whether it matters.
async function readCanvas(page) {
    const got = await page.evaluate(() => {
        const canvas = document.getElementById("canvas");
        // Asking for the kind of context the canvas already has returns that context.
        const gl = canvas.getContext("webgl2") || canvas.getContext("webgl");
        if (!gl) return {error: "the canvas has no WebGL context"};
        const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight, px = new Uint8Array(w * h * 4);
        const webgl2 = typeof WebGL2RenderingContext !== "undefined" && gl instanceof WebGL2RenderingContext;
        const saved = {fb: gl.getParameter(gl.FRAMEBUFFER_BINDING), align: gl.getParameter(gl.PACK_ALIGNMENT)};
        if (webgl2) {
            saved.read = gl.getParameter(gl.READ_FRAMEBUFFER_BINDING);
            saved.pack = gl.getParameter(gl.PIXEL_PACK_BUFFER_BINDING);
            saved.readBuffer = gl.getParameter(gl.READ_BUFFER);
            gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
        }
        // An error the program left pending is not ours to report.
        for (let i = 0; i < 16 && gl.getError() !== gl.NO_ERROR; i++);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        if (webgl2) gl.readBuffer(gl.BACK);
        gl.pixelStorei(gl.PACK_ALIGNMENT, 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
        const glError = gl.getError();
        gl.pixelStorei(gl.PACK_ALIGNMENT, saved.align);
        gl.bindFramebuffer(gl.FRAMEBUFFER, saved.fb);
        if (webgl2) {
            gl.bindFramebuffer(gl.READ_FRAMEBUFFER, saved.read);
            gl.readBuffer(saved.readBuffer);
            gl.bindBuffer(gl.PIXEL_PACK_BUFFER, saved.pack);
        }
        if (glError) return {error: `reading the canvas back gave GL error 0x${glError.toString(16)}`};
        let binary = "";
        for (let i = 0; i < px.length; i += 0x8000) binary += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
        return {w, h, rgba: btoa(binary)};
    });
    if (got.error) throw new Error(got.error);
    const rgba = Buffer.from(got.rgba, "base64"), rgb = Buffer.alloc(got.w * got.h * 3);
    for (let y = 0; y < got.h; y++)
        for (let x = 0; x < got.w; x++) {
            const from = ((got.h - 1 - y) * got.w + x) * 4;
            rgba.copy(rgb, (y * got.w + x) * 3, from, from + 3);
        }
    return {w: got.w, h: got.h, rgb};
}

async function runCapture(browser, baseUrl, o, time) {
    const native = captureNative(o.positional[0], time.at, o.width, o.height);
    const page = await browser.newPage({viewport: {width: Math.max(1280, o.width), height: Math.max(720, o.height)}});
    const watched = watchConsole(page);
    const problems = [];
    const result = {name: time.name, at: time.at, problems, log: watched.log};
    try {
        const loaded = Date.now();
        await page.goto(`${baseUrl}/index.html?capture=${time.at}&width=${o.width}&height=${o.height}`);
        try {
            await page.waitForFunction(() => document.title === "ready" || document.title.startsWith("failed:"), null,
                                       {timeout: o.timeout * 1000, polling: 250});
        } catch (e) {
            problems.push(`no frame within ${o.timeout} s (title "${await page.title()}")`);
            return result;
        }
        result.seconds = (Date.now() - loaded) / 1000;
        const title = await page.title();
        if (title !== "ready") {
            problems.push(`title "${title}"`);
            return result;
        }
        const drawn = await readCanvas(page);
        if (drawn.w !== native.w || drawn.h !== native.h) {
            problems.push(`canvas ${drawn.w} x ${drawn.h}, native frame ${native.w} x ${native.h}`);
            return result;
        }
        const box = await page.locator("#canvas").boundingBox();
        if (!box || box.x !== 0 || box.y !== 0 || box.width !== native.w || box.height !== native.h)
            problems.push(`the canvas is laid out at ${JSON.stringify(box)}, not 1:1 at the top left`);
        const shown = readPng(await page.locator("#canvas").screenshot({type: "png"}));
        result.drawn = compareRgb(native.rgb, drawn.rgb);
        if (shown.w !== native.w || shown.h !== native.h)
            problems.push(`the canvas shows at ${shown.w} x ${shown.h}, not 1:1`);
        else result.shown = compareRgb(native.rgb, shown.rgb);
        writeSideBySide(path.join(o.positional[2], `${time.name}.png`), native.w, native.h, native.rgb,
                        result.shown ? shown.rgb : drawn.rgb);
        const drawnSheet = path.join(o.positional[2], `${time.name}.drawn.png`);
        fs.rmSync(drawnSheet, {force: true}); // left from an earlier run
        if (result.shown && Math.abs(result.shown.rms - result.drawn.rms) > 0.005)
            writeSideBySide(drawnSheet, native.w, native.h, native.rgb, drawn.rgb);
        if (result.drawn.rms > kLimit) problems.push(`RMS as drawn ${pct(result.drawn.rms)} over ${pct(kLimit)}`);
        if (result.shown && result.shown.rms > kLimit)
            problems.push(`RMS as shown ${pct(result.shown.rms)} over ${pct(kLimit)}`);
        if (result.drawn.spread < 0.05) problems.push("the native frame is nearly blank; no proof of a picture");
    } finally {
        await page.close();
        if (!watched.log.some((line) => kMusicDecoded.test(line.replace(/^\w+: /, ""))))
            problems.push('no "audio: music decoded" line');
        for (const e of watched.errors) problems.push(`console error: ${e}`);
        fs.writeFileSync(path.join(o.positional[2], `${time.name}.log`), watched.log.join("\n") + "\n");
    }
    return result;
}

const pct = (x) => (100 * x).toFixed(2) + " %";

// Capture and audio-offset parameters the page must refuse before it loads the program.
async function refusesBadCaptures(browser, baseUrl) {
    const problems = [];
    for (const query of ["capture=", "capture=-1", "capture=1e3", "capture=20&width=8", "capture=20&height=640.5",
                         "capture=20&audio-offset=2000.5", "capture=20&audio-offset=-3000",
                         "capture=20&audio-offset=late", "capture=20&audio-offset="]) {
        const page = await browser.newPage();
        await page.goto(`${baseUrl}/index.html?${query}`);
        try {
            await page.waitForFunction(() => document.title.startsWith("failed:"), null, {timeout: 10000});
        } catch (e) {
            problems.push(`?${query} gave the title "${await page.title()}", not failed:`);
        }
        await page.close();
    }
    console.log(`${problems.length ? "FAIL" : "PASS"} bad capture and audio-offset parameters are refused`);
    for (const p of problems) console.log(`    ${p}`);
    return !problems.length;
}

// The page links an icon the server has, a PNG; the capture pages' watch fails any 404.
async function servesIcon(browser, baseUrl) {
    const page = await browser.newPage();
    const problems = [];
    try {
        await page.goto(`${baseUrl}/index.html?capture=`); // refused at once: no program to load
        const href = await page.evaluate(() => (document.querySelector('link[rel="icon"]') || {}).href || null);
        if (!href) {
            problems.push("the page links no icon");
        } else {
            const got = await page.request.get(href);
            if (got.status() !== 200) problems.push(`${href} answered ${got.status()}`);
            else {
                const icon = readPng(await got.body());
                if (icon.w < 16 || icon.h < 16) problems.push(`the icon is ${icon.w} x ${icon.h}`);
            }
        }
    } catch (e) {
        problems.push(String(e.message || e));
    } finally {
        await page.close();
    }
    console.log(`${problems.length ? "FAIL" : "PASS"} the page's icon`);
    for (const p of problems) console.log(`    ${p}`);
    return !problems.length;
}

async function compareTimes(o) {
    const times = o.only ? kTimes.filter((t) => o.only.includes(t.name)) : kTimes;
    const server = await serve(o.positional[1], "index.html");
    const browser = await launchChromium();
    const results = [];
    let refused;
    try {
        refused = await refusesBadCaptures(browser, `http://127.0.0.1:${server.address().port}`);
        refused = (await servesIcon(browser, `http://127.0.0.1:${server.address().port}`)) && refused;
        for (const time of times) {
            let r;
            try {
                r = await runCapture(browser, `http://127.0.0.1:${server.address().port}`, o, time);
            } catch (e) {
                r = {name: time.name, at: time.at, problems: [String(e.message || e)], log: []};
            }
            results.push(r);
            console.log(`${r.problems.length ? "FAIL" : "PASS"} ${r.name} (${r.at} s)` +
                        (r.drawn ? `: RMS ${pct(r.drawn.rms)} drawn, ${r.shown ? pct(r.shown.rms) : "-"} shown` : "") +
                        (r.seconds ? `, ready after ${r.seconds.toFixed(1)} s` : ""));
            for (const p of r.problems) console.log(`    ${p}`);
        }
    } finally {
        await browser.close();
        server.close();
    }
    console.log(`\n${o.width} x ${o.height}, limit ${pct(kLimit)} of full scale (RMS over RGB)`);
    console.log("time   scene          RMS drawn  RMS shown  ready after  result");
    for (const r of results)
        console.log(`${r.at.padStart(5)}  ${r.name.padEnd(13)}  ${(r.drawn ? pct(r.drawn.rms) : "-").padStart(9)}  ` +
                    `${(r.shown ? pct(r.shown.rms) : "-").padStart(9)}  ` +
                    `${(r.seconds ? r.seconds.toFixed(1) + " s" : "-").padStart(11)}  ${r.problems.length ? "FAIL" : "pass"}`);
    console.log(`comparisons and console logs in ${o.positional[2]}`);
    return refused && results.every((r) => !r.problems.length);
}

// Opens the page and starts the live show with the Start button at 640 x 480, as a viewer
// does; the console is watched from the first moment.
async function startLive(browser, baseUrl, o, fullScreen, query = "") {
    const page = await browser.newPage();
    const watched = watchConsole(page);
    await page.goto(`${baseUrl}/index.html${query}`);
    await page.locator("#start:not([disabled])").waitFor({timeout: o.timeout * 1000});
    await page.locator('input[name="size"][value="640x480"]').check();
    await page.locator("#fullscreen").setChecked(fullScreen);
    await page.locator("#start").click();
    return {page, watched};
}

// Escape, then the page must offer to play again; returns what went wrong, and keeps the
// console in OUT/LOGNAME.
async function endLive({page, watched}, o, logName, problems) {
    await page.keyboard.press("Escape");
    try {
        await page.locator("#ended").waitFor({state: "visible", timeout: 30000});
    } catch (e) {
        problems.push("Escape did not end the show (no Play again offered within 30 s)");
    }
    const fullScreen = await page.evaluate(() => (document.fullscreenElement || {}).id || null);
    if (fullScreen) problems.push(`still full screen (${fullScreen}) after the show ended`);
    for (const e of watched.errors) problems.push(`console error: ${e}`);
    fs.writeFileSync(path.join(o.positional[2], logName), watched.log.join("\n") + "\n");
    await page.close();
}

// The viewer's keys reach the running show: Right moves the music 5 s on from where it is
// heard (which, 10 s into the show, must be past 10 s: the sound plays and the show follows
// it), Space pauses and resumes. Returns what went wrong.
async function checkKeys({page, watched}) {
    const from = watched.log.length;
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Space");
    await page.waitForTimeout(500);
    await page.keyboard.press("Space");
    await page.waitForTimeout(1000);
    const lines = watched.log.slice(from).join("\n");
    const problems = [];
    const seek = lines.match(/show: music ([\d.]+) s -> ([\d.]+) s/);
    if (!seek)
        problems.push("Right did not seek (no \"show: music ... -> ...\" line)");
    else if (Math.abs(seek[2] - seek[1] - 5) > 0.05 || seek[1] < 10)
        problems.push(`Right moved the music from ${seek[1]} s to ${seek[2]} s, not 5 s on from past 10 s`);
    if (!/show: paused at/.test(lines) || !/show: resumed at/.test(lines))
        problems.push("Space did not pause and resume the show");
    console.log(`${problems.length ? "FAIL" : "PASS"} keys: Right ${seek ? `${seek[1]} s -> ${seek[2]} s` : "-"}, ` +
                "Space pauses and resumes");
    return problems;
}

// The output latency both ways the page can take it, every 100 ms for MS milliseconds.
async function sampleLatencies(page, ms) {
    const samples = [];
    for (const end = Date.now() + ms; Date.now() < end;) {
        const l = await page.evaluate(() => (Module.audioLatencies ? Module.audioLatencies() : null));
        if (l) samples.push(l);
        await page.waitForTimeout(100);
    }
    return samples;
}

function printLatencies(samples) {
    const figures = (values) => {
        if (!values.length) return "none";
        values.sort((a, b) => a - b);
        const at = (q) => values[Math.min(values.length - 1, Math.round(q * (values.length - 1)))] * 1000;
        return `median ${at(0.5).toFixed(1)} ms, 5-95 % ${at(0.05).toFixed(1)}-${at(0.95).toFixed(1)} ms`;
    };
    const stamped = samples.filter((l) => l.stamp >= 0);
    console.log(`output latency over ${samples.length} readings: output timestamp ` +
                `${figures(stamped.map((l) => l.stamp))}; outputLatency + baseLatency ` +
                `${figures(samples.map((l) => l.reported))}`);
    // The heard context time against the page's clock: steady when it moves with the sound,
    // stepping when it moves with the context's blocks. Spread about its median.
    const steadiness = (list, key) => {
        const off = list.map((l) => l.contextTime - l[key] - l.now);
        const mid = [...off].sort((a, b) => a - b)[Math.floor(off.length / 2)];
        return figures(off.map((v) => v - mid)).replace(/^median \S+ ms, /, "");
    };
    if (samples.length)
        console.log(`heard time minus the page's clock, about its median: output timestamp ` +
                    `${stamped.length ? steadiness(stamped, "stamp") : "none"}; outputLatency + baseLatency ` +
                    `${steadiness(samples, "reported")}`);
}

// The frame rate of the live show in a window, then full screen: the canvas fills the
// screen once the show runs, and Escape ends the show and leaves full screen.
async function measureFps(o) {
    const server = await serve(o.positional[1], "index.html");
    const baseUrl = `http://127.0.0.1:${server.address().port}`;
    const browser = await launchChromium(["--autoplay-policy=no-user-gesture-required"]);
    const problems = [], fullScreenProblems = [];
    try {
        const live = await startLive(browser, baseUrl, o, false, "?audio-offset=25"), page = live.page;
        await page.waitForTimeout(10000);
        const count = () => page.evaluate(() => ({frames: Module.framesDrawn(), at: performance.now()}));
        const first = await count();
        const latencies = await sampleLatencies(page, o.fpsSeconds * 1000);
        const second = await count();
        printLatencies(latencies);
        if (!live.watched.log.some((line) => /audio: the sound is taken as 25\.0 ms later/.test(line)))
            problems.push("?audio-offset=25 did not reach the program");
        const size = await page.evaluate(() => [document.getElementById("canvas").width,
                                                document.getElementById("canvas").height]);
        const fps = (second.frames - first.frames) / ((second.at - first.at) / 1000);
        console.log(`live show at 640 x 480 in headless Chromium (SwiftShader): ${fps.toFixed(2)} frames/s ` +
                    `(${second.frames - first.frames} frames in ${((second.at - first.at) / 1000).toFixed(1)} s, ` +
                    `${first.frames} frames in the first 10 s)`);
        await page.screenshot({path: path.join(o.positional[2], "live.png")});
        problems.push(...await checkKeys(live));
        if (size[0] !== 640 || size[1] !== 480) problems.push(`the canvas is ${size[0]} x ${size[1]}, not 640 x 480`);
        if (!(second.frames > first.frames)) problems.push("the show drew no frames while measured");
        await endLive(live, o, "fps.log", problems);

        const full = await startLive(browser, baseUrl, o, true);
        try {
            await full.page.waitForFunction(() => Module.framesDrawn() > 0, null, {timeout: 60000});
        } catch (e) {
            fullScreenProblems.push("no frame drawn within 60 s");
        }
        const element = await full.page.evaluate(() => (document.fullscreenElement || {}).id || null);
        if (element !== "canvas") fullScreenProblems.push(`the full-screen element is ${element}, not the canvas`);
        await endLive(full, o, "fullscreen.log", fullScreenProblems);
        console.log(`${fullScreenProblems.length ? "FAIL" : "PASS"} full screen on Start; Escape ends the show ` +
                    "and leaves full screen");
    } finally {
        await browser.close();
        server.close();
    }
    for (const p of problems) console.log(`FAIL ${p}`);
    for (const p of fullScreenProblems) console.log(`FAIL full screen: ${p}`);
    return !problems.length && !fullScreenProblems.length;
}

async function main() {
    let o;
    try {
        o = parseArgs(process.argv.slice(2));
    } catch (e) {
        console.error(`run_show_tests: ${e.message}\n${usage}`);
        process.exit(2);
    }
    fs.mkdirSync(o.positional[2], {recursive: true});
    try {
        console.log(pageSizes(o.positional[1]));
    } catch (e) {
        console.error(`run_show_tests: ${e.message}`);
        process.exit(1);
    }
    const ok = o.fps ? await measureFps(o) : await compareTimes(o);
    process.exit(ok ? 0 : 1);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
