// Plays the live show in Chromium with a window (under X: the sound goes to the sound server
// the environment names, as a desktop browser's does) and writes the page's clock log on this
// machine's CLOCK_MONOTONIC, the clock a recorder of the sound server stamps its chunks with.
// The page logs performance.now(); Chromium takes it from CLOCK_MONOTONIC, so the two differ
// by a constant, found by asking the page for performance.now() between two readings of
// node's clock (also CLOCK_MONOTONIC): the reading with the shortest round trip places it
// within half that trip. Asked before and after the play, to show the constant held.
// Usage: run_heard_clock.cjs PAGE_DIR OUT_DIR [--seconds S] [--reported] [--query Q]
//   --seconds S  seconds of play, 10 to 220 (the music is 230 s long)
//   --reported  the page takes the latencies the audio context reports instead of its
//               output timestamp (the way it followed the sound before it had one)
//   --query Q   more page parameters (a=1&b=2)
// Writes OUT_DIR/clock.csv (monotonic_s,music_s), OUT_DIR/page.log (the console) and prints
// the clock's placing and the output's figures.
"use strict";
const fs = require("fs");
const path = require("path");
const {serve} = require("../web_support.cjs");

function parseArgs(argv) {
    const o = {positional: [], seconds: 60, reported: false, query: ""};
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        if (a === "--seconds") o.seconds = Number(argv[++i]);
        else if (a === "--reported") o.reported = true;
        else if (a === "--query") o.query = argv[++i] || "";
        else o.positional.push(a);
    }
    if (o.positional.length !== 2 || !(o.seconds >= 10 && o.seconds <= 220))
        throw new Error("usage: run_heard_clock.cjs PAGE_DIR OUT_DIR [--seconds 10..220] [--reported] [--query Q]");
    return o;
}

const monotonic = () => Number(process.hrtime.bigint()) / 1e9;

// CLOCK_MONOTONIC minus the page's performance.now(), seconds, with the round trip it was
// read in.
async function pageClockOffset(page) {
    let best = null;
    for (let i = 0; i < 60; i++) {
        const before = monotonic();
        const now = await page.evaluate(() => performance.now());
        const after = monotonic();
        if (!best || after - before < best.trip) best = {offset: (before + after) / 2 - now / 1000, trip: after - before};
    }
    return best;
}

async function main() {
    const o = parseArgs(process.argv.slice(2));
    const [pageDir, outDir] = o.positional;
    fs.mkdirSync(outDir, {recursive: true});
    const server = await serve(pageDir, "index.html");
    const {chromium} = require("playwright-core");
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: false,
        args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic",
               "--autoplay-policy=no-user-gesture-required", "--window-size=800,700"],
    });
    const log = [];
    try {
        const page = await browser.newPage();
        page.on("console", (m) => log.push(`${m.type()}: ${m.text()}`));
        page.on("pageerror", (e) => log.push(`pageerror: ${e}`));
        const query = "?clock-log" + (o.query ? "&" + o.query : "");
        await page.goto(`http://127.0.0.1:${server.address().port}/index.html${query}`);
        await page.locator("#start:not([disabled])").waitFor({timeout: 300000});
        await page.locator('input[name="size"][value="640x480"]').check();
        await page.locator("#fullscreen").setChecked(false);
        const clockBefore = await pageClockOffset(page);
        await page.locator("#start").click();
        await page.waitForFunction(() => !!(window.Module && Module.showAudio && Module.clockLog), null,
                                   {timeout: 60000});
        if (o.reported)
            await page.evaluate(() => { Module.showAudioStampLatency = () => -1; });
        const output = await page.evaluate(() => {
            const c = Module.showAudio.context;
            return {rate: c.sampleRate, baseLatency: c.baseLatency, outputLatency: c.outputLatency,
                    timestamp: !!c.getOutputTimestamp};
        });
        // Chromium's own count of what its output had to make up (where it has one).
        const playoutStats = () => page.evaluate(() => {
            const c = Module.showAudio && Module.showAudio.context;
            const s = c && (c.playbackStats || c.playoutStats);
            if (!s) return null;
            const copy = {};
            for (const k in s) if (typeof s[k] === "number") copy[k] = s[k];
            return copy;
        });
        const statsAtStart = await playoutStats();
        const latencies = [];
        for (const end = Date.now() + o.seconds * 1000; Date.now() < end;) {
            await page.waitForTimeout(500);
            latencies.push(await page.evaluate(() => Module.audioLatencies()));
        }
        const statsAtEnd = await playoutStats();
        // Ended, the page is idle again and answers at once (a busy one takes a frame).
        await page.keyboard.press("Escape");
        await page.locator("#ended").waitFor({state: "visible", timeout: 60000});
        const text = await page.evaluate(() => Module.clockLog());
        const nowAtRead = await page.evaluate(() => performance.now() / 1000);
        const clockAfter = await pageClockOffset(page);
        const rows = text.trim().split("\n");
        if (rows[0] !== "monotonic_s,music_s") throw new Error(`clock log begins '${rows[0]}'`);
        if (rows.length < 20) {
            console.log(`SKIP: the page drew ${rows.length - 1} frames in ${o.seconds} s: too busy a machine to measure`);
            return 77;
        }
        const offset = (clockBefore.offset + clockAfter.offset) / 2;
        const out = ["monotonic_s,music_s"];
        for (const row of rows.slice(1)) {
            const [t, music] = row.split(",").map(Number);
            out.push(`${(t + offset).toFixed(6)},${music.toFixed(6)}`);
        }
        fs.writeFileSync(path.join(outDir, "clock.csv"), out.join("\n") + "\n");
        const last = rows[rows.length - 1].split(",").map(Number);
        console.log(`page: ${rows.length - 1} frames logged (${((rows.length - 1) / o.seconds).toFixed(1)} a second); ` +
                    `the last at ${last[1].toFixed(2)} s of music, ${(nowAtRead - last[0]).toFixed(1)} s before the log was read`);
        console.log(`page clock on CLOCK_MONOTONIC: before ${clockBefore.offset.toFixed(6)} s (round trip ` +
                    `${(clockBefore.trip * 1000).toFixed(2)} ms), after ${clockAfter.offset.toFixed(6)} s (round trip ` +
                    `${(clockAfter.trip * 1000).toFixed(2)} ms, the show ended): moved ${((clockAfter.offset - clockBefore.offset) * 1000).toFixed(2)} ms`);
        console.log(`audio context: ${output.rate} Hz, baseLatency ${(output.baseLatency * 1000).toFixed(1)} ms, ` +
                    `outputLatency ${(output.outputLatency * 1000).toFixed(1)} ms, output timestamp ` +
                    `${output.timestamp ? "yes" : "no"}; the page follows ${o.reported ? "the reported latencies" : "the output timestamp"}`);
        const sorted = (k) => latencies.filter((l) => l && l[k] >= 0).map((l) => l[k] * 1000).sort((a, b) => a - b);
        for (const [k, name] of [["stamp", "output timestamp"], ["reported", "outputLatency + baseLatency"]]) {
            const v = sorted(k);
            if (v.length)
                console.log(`latency by ${name}: median ${v[v.length >> 1].toFixed(1)} ms, 5-95 % ` +
                            `${v[Math.floor(0.05 * (v.length - 1))].toFixed(1)}-${v[Math.ceil(0.95 * (v.length - 1))].toFixed(1)} ms`);
        }
        if (statsAtEnd)
            console.log(`Chromium's playout statistics: at start ${JSON.stringify(statsAtStart)}, at end ${JSON.stringify(statsAtEnd)}`);
        // Each placing is good to half its round trip.
        const limit = 0.005 + (clockBefore.trip + clockAfter.trip) / 2;
        if (Math.abs(clockAfter.offset - clockBefore.offset) > limit) {
            console.log(`FAIL the page's clock moved against CLOCK_MONOTONIC by more than ${(limit * 1000).toFixed(1)} ms`);
            return 1;
        }
    } finally {
        fs.writeFileSync(path.join(outDir, "page.log"), log.join("\n") + "\n");
        await browser.close();
        server.close();
    }
    return 0;
}

main().then((status) => process.exit(status), (e) => {
    console.error(`run_heard_clock: ${e.message || e}`);
    process.exit(1);
});
