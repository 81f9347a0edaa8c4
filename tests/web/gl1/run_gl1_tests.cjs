// Renders each feature program natively (Mesa, the reference) and in headless Chromium
// (SwiftShader, through the fixed-function layer) and compares the frames: RMS of the RGB
// difference at most 1 % of full scale. Writes NAME.png (native | browser | 4x difference)
// to OUT. Usage: node run_gl1_tests.cjs NATIVE_DIR WASM_DIR OUT [FEATURE...]
"use strict";
const {spawnSync} = require("child_process");
const fs = require("fs");
const path = require("path");
const {serve, launchChromium, compareRgb, writeSideBySide} = require("../web_support.cjs");

const kLimit = 0.01;
const kFeatures = ["matrices_immediate", "texture_environments", "sphere_map", "lighting", "fog",
                   "client_arrays", "attrib_polygon_mode", "line_smooth", "batching",
                   "fragment_programs"];

function readPpm(file) {
    const data = fs.readFileSync(file);
    const header = data.toString("latin1", 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    if (!header) throw new Error(`${file}: not a binary PPM`);
    const w = +header[1], h = +header[2];
    return {w, h, rgb: data.subarray(header[0].length, header[0].length + w * h * 3)};
}

async function main() {
    const [nativeDir, wasmDir, outDir, ...only] = process.argv.slice(2);
    if (!outDir) {
        console.error("usage: node run_gl1_tests.cjs NATIVE_DIR WASM_DIR OUT [FEATURE...]");
        process.exit(2);
    }
    fs.mkdirSync(outDir, {recursive: true});
    const features = only.length ? only : kFeatures;
    const server = await serve(wasmDir, "page.html");
    const port = server.address().port;
    const browser = await launchChromium();
    let passed = 0, failed = 0;
    try {
        for (const feature of features) {
            const ppm = path.join(outDir, `${feature}.native.ppm`);
            const run = spawnSync(path.join(nativeDir, feature), [ppm],
                                  {env: {...process.env, SDL_VIDEODRIVER: "offscreen"}, encoding: "utf8"});
            if (run.status !== 0) {
                console.log(`FAIL ${feature}: native run exited ${run.status}: ${run.stderr.trim()}`);
                failed++;
                continue;
            }
            const native = readPpm(ppm);
            const page = await browser.newPage();
            const errors = [];
            page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
            page.on("pageerror", (e) => errors.push(String(e)));
            await page.goto(`http://127.0.0.1:${port}/page.html?feature=${feature}`);
            let title;
            try {
                await page.waitForFunction(() => document.title === "ready" || document.title.startsWith("error"),
                                           null, {timeout: 60000});
                title = await page.title();
            } catch (e) {
                title = "no frame within 60 s";
            }
            const pixels = title === "ready" ? await page.evaluate(() => window.gl1Pixels) : null;
            await page.close();
            if (!pixels || errors.length) {
                console.log(`FAIL ${feature}: ${title}${errors.length ? "; console: " + errors.join(" | ") : ""}`);
                failed++;
                continue;
            }
            const web = Buffer.from(pixels);
            const {rms, spread} = compareRgb(native.rgb, web);
            writeSideBySide(path.join(outDir, `${feature}.png`), native.w, native.h, native.rgb, web);
            const ok = rms <= kLimit && spread > 0.05;
            console.log(`${ok ? "PASS" : "FAIL"} ${feature}: RMS ${(100 * rms).toFixed(3)} % of full scale` +
                        ` (limit ${100 * kLimit} %), reference spread ${(100 * spread).toFixed(1)} %`);
            ok ? passed++ : failed++;
        }
    } finally {
        await browser.close();
        server.close();
    }
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
