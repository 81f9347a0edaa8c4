// The page's benchmark in headless Chromium: loads index.html?benchmark, where the program
// draws every row of the desktop's `zavudoze --benchmark` on the show's offline clock and
// prints the same table, and prints that table. With --native BUILD it first runs the
// native benchmark of the same size and frames (Mesa, no display), then prints the two
// side by side, row by row: median frame time and fill quad of each, and how many times
// slower the page is. Both outputs go to OUT when given. --profile N samples the page's
// thread while it runs (Chromium's profiler) and prints the N functions it spent most time
// in, by self time: the WebGL calls of the GL layer, the wait for the drawing, the program.
"use strict";
const {spawnSync} = require("child_process");
const fs = require("fs");
const path = require("path");
const {serve, launchChromium, browserProcessorSeconds, readOptions} = require("../web_support.cjs");

const usage = `usage: node run_benchmark.cjs PAGE_DIR [options]
  PAGE_DIR       the page folder (index.html, zavudoze.js, zavudoze.wasm, zavudoze.data)
  --native BUILD also run BUILD/zavudoze --benchmark and compare row by row
  --frames N     frames per row (default 60)
  --width W --height H   frame size (default 640 x 480)
  --rows A,B     only these rows, named as the table names them
  --out DIR      keep both outputs (page.txt, native.txt) there
  --timeout S    seconds the page may take (default 3600)
  --profile N    print the N functions the page's thread spent most time in
  --browser-args "A B"  more Chromium switches, e.g. "--use-angle=gl-egl --ignore-gpu-blocklist"
                 (WebGL through ANGLE on the machine's GL driver instead of SwiftShader)`;

function parseArgs(argv) {
    const o = {positional: [], frames: 60, width: 640, height: 480, timeout: 3600, native: null, out: null, profile: 0, browserArgs: [], rows: null};
    readOptions(argv, (a, value, count) => {
        if (a === "--frames") o.frames = count(value(), 1, 100000);
        else if (a === "--width") o.width = count(value(), 16, 4096);
        else if (a === "--height") o.height = count(value(), 16, 4096);
        else if (a === "--timeout") o.timeout = count(value(), 1, 86400);
        else if (a === "--native") o.native = value();
        else if (a === "--profile") o.profile = count(value(), 1, 1000);
        else if (a === "--out") o.out = value();
        else if (a === "--rows") o.rows = value();
        else if (a === "--browser-args") o.browserArgs = value().split(/\s+/).filter(Boolean);
        else if (a === "--help" || a === "-h") {
            console.log(usage);
            process.exit(0);
        } else if (a.startsWith("--")) throw new Error(`unknown option ${a}`);
        else o.positional.push(a);
    });
    if (o.positional.length !== 1) throw new Error("PAGE_DIR is needed");
    return o;
}

// The rows of a benchmark table: NAME FRAMES MEDIAN P90 FPS CPU FILL QUADS FRAGMENTS VS-FILL,
// the name possibly with spaces ("cross-fade 1"); "-" where a figure is unknown.
function parseRows(text) {
    const rows = new Map();
    const row = /^(\S.*?)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+(\S+)\s+([\d.]+)\s+([\d.]+)\s+(\S+)\s+(\S+)$/;
    for (const line of text.split("\n")) {
        const m = line.match(row);
        if (m) rows.set(m[1], {median: Number(m[3]), fill: Number(m[7]), quads: Number(m[8])});
    }
    return rows;
}

function runNative(o) {
    const args = ["--benchmark", "--frames", String(o.frames), "--width", String(o.width), "--height", String(o.height)];
    if (o.rows) args.push("--rows", o.rows);
    const run = spawnSync(path.resolve(o.native, "zavudoze"), args, {
        cwd: o.native, encoding: "utf8", timeout: o.timeout * 1000, maxBuffer: 1 << 24,
        env: {...process.env, SDL_VIDEODRIVER: "offscreen", LIBGL_ALWAYS_SOFTWARE: "1", GALLIUM_DRIVER: "llvmpipe"},
    });
    if (run.status !== 0)
        throw new Error(`native benchmark exited ${run.status ?? run.signal ?? run.error}: ` +
                        (run.stderr || "").trim().split("\n").slice(-3).join(" / "));
    return run.stdout;
}

async function runPage(o) {
    const server = await serve(o.positional[0], "index.html");
    const browser = await launchChromium(o.browserArgs);
    const out = [], errors = [];
    try {
        const page = await browser.newPage();
        page.on("console", (m) => {
            if (m.type() === "log") out.push(m.text());
            else if (m.type() === "error") errors.push(m.text());
        });
        page.on("pageerror", (e) => errors.push(String(e)));
        page.on("crash", () => errors.push("the page crashed"));
        let profiler = null;
        if (o.profile) {
            profiler = await page.context().newCDPSession(page);
            await profiler.send("Profiler.enable");
            await profiler.send("Profiler.setSamplingInterval", {interval: 500});
            await profiler.send("Profiler.start");
        }
        const cpuBefore = browserProcessorSeconds();
        await page.goto(`http://127.0.0.1:${server.address().port}/index.html?benchmark&frames=${o.frames}` +
                        `&width=${o.width}&height=${o.height}` +
                        (o.rows ? `&rows=${encodeURIComponent(o.rows)}` : ""));
        // The program holds the page's thread until the table is done: poll slowly.
        await page.waitForFunction(() => document.title === "ready" || document.title.startsWith("failed:"), null,
                                   {timeout: o.timeout * 1000, polling: 1000});
        const cpuAfter = browserProcessorSeconds();
        const title = await page.title();
        if (title !== "ready") errors.push(`title "${title}"`);
        if (cpuBefore !== null && cpuAfter !== null)
            out.push(`browser processor time from the page's load to its table: ${(cpuAfter - cpuBefore).toFixed(2)} s`);
        if (profiler) printProfile((await profiler.send("Profiler.stop")).profile, o.profile);
        // Which GL beneath WebGL drew it (SwiftShader, or ANGLE on the machine's driver).
        const renderer = await page.evaluate(() => {
            const gl = document.createElement("canvas").getContext("webgl2");
            const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
            return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : "unknown";
        });
        out.push(`WebGL renderer: ${renderer}`);
    } finally {
        await browser.close();
        server.close();
    }
    if (errors.length) throw new Error(`the page's benchmark failed: ${errors.join(" / ")}`);
    return out.join("\n") + "\n";
}

// Self time by function name over the whole run (idle and program excluded from the share).
function printProfile(profile, count) {
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    for (let i = 0; i < profile.samples.length; i++) {
        const node = byId.get(profile.samples[i]);
        const f = node.callFrame;
        const name = f.functionName || `(anonymous ${path.basename(f.url || "")}:${f.lineNumber})`;
        self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i] || 0) / 1000);
    }
    const busy = [...self].filter(([name]) => name !== "(idle)" && name !== "(program)");
    const total = busy.reduce((sum, [, ms]) => sum + ms, 0);
    console.log(`\nthe page's thread by self time (${(total / 1000).toFixed(1)} s busy, idle left out):`);
    for (const [name, ms] of busy.sort((a, b) => b[1] - a[1]).slice(0, count))
        console.log(`${(ms / 1000).toFixed(2).padStart(9)} s ${(100 * ms / total).toFixed(1).padStart(5)} %  ${name}`);
}

// "in quads" divides each side's row by its own fill quad: the row's cost beyond what each
// side pays per pixel, and steadier than the clock on a loaded machine.
function printSideBySide(nativeText, pageText) {
    const native = parseRows(nativeText), page = parseRows(pageText);
    console.log("\nrow             native ms  fill ms    page ms  fill ms   page/native  in quads");
    for (const [name, n] of native) {
        const p = page.get(name);
        const ratio = p ? (p.median / n.median).toFixed(2) + "x" : "-";
        const quads = p && p.quads > 0 && n.quads > 0 ? (p.quads / n.quads).toFixed(2) + "x" : "-";
        console.log(`${name.padEnd(14)} ${n.median.toFixed(2).padStart(10)} ${n.fill.toFixed(3).padStart(8)} ` +
                    `${(p ? p.median.toFixed(2) : "-").padStart(10)} ${(p ? p.fill.toFixed(3) : "-").padStart(8)} ` +
                    `${ratio.padStart(13)} ${quads.padStart(9)}`);
    }
    const missing = [...page.keys()].filter((k) => !native.has(k));
    if (missing.length) console.log(`rows of the page only: ${missing.join(", ")}`);
}

async function main() {
    let o;
    try {
        o = parseArgs(process.argv.slice(2));
    } catch (e) {
        console.error(`run_benchmark: ${e.message}\n${usage}`);
        process.exit(2);
    }
    if (o.out) fs.mkdirSync(o.out, {recursive: true});
    let nativeText = null;
    if (o.native) {
        nativeText = runNative(o);
        if (o.out) fs.writeFileSync(path.join(o.out, "native.txt"), nativeText);
        console.log("native:\n" + nativeText);
    }
    const pageText = await runPage(o);
    if (o.out) fs.writeFileSync(path.join(o.out, "page.txt"), pageText);
    console.log(`page (headless Chromium${o.browserArgs.length ? " " + o.browserArgs.join(" ") : ", SwiftShader"}):\n` +
                pageText);
    if (!parseRows(pageText).size) throw new Error("the page printed no rows");
    if (nativeText) printSideBySide(nativeText, pageText);
}

main().catch((e) => {
    console.error(`run_benchmark: ${e.message || e}`);
    process.exit(1);
});
