// Renders each feature program natively (Mesa, the reference) and in headless Chromium
// (SwiftShader, through the fixed-function layer) and compares the frames: RMS of the RGB
// difference at most 1 % of full scale. Writes NAME.png (native | browser | 4x difference)
// to OUT. Usage: node run_gl1_tests.cjs NATIVE_DIR WASM_DIR OUT [FEATURE...]
"use strict";
const {spawnSync} = require("child_process");
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");
const {chromium} = require("playwright-core");

const kLimit = 0.01;
const kFeatures = ["matrices_immediate", "texture_environments", "sphere_map", "lighting", "fog",
                   "client_arrays", "attrib_polygon_mode", "line_smooth"];

function readPpm(file) {
    const data = fs.readFileSync(file);
    const header = data.toString("latin1", 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    if (!header) throw new Error(`${file}: not a binary PPM`);
    const w = +header[1], h = +header[2];
    return {w, h, rgb: data.subarray(header[0].length, header[0].length + w * h * 3)};
}

function crc32(buf) {
    let c, crc = 0xffffffff;
    for (let n = 0; n < buf.length; n++) {
        c = (crc ^ buf[n]) & 0xff;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crc = (crc >>> 8) ^ c;
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function writePng(file, w, h, rgb) {
    const raw = Buffer.alloc((w * 3 + 1) * h);
    for (let y = 0; y < h; y++) rgb.copy(raw, y * (w * 3 + 1) + 1, y * w * 3, (y + 1) * w * 3);
    const chunk = (type, body) => {
        const len = Buffer.alloc(4);
        len.writeUInt32BE(body.length);
        const tb = Buffer.concat([Buffer.from(type, "latin1"), body]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(tb));
        return Buffer.concat([len, tb, crc]);
    };
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(w, 0);
    ihdr.writeUInt32BE(h, 4);
    ihdr[8] = 8; ihdr[9] = 2;
    fs.writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", ihdr),
                                          chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

// Serves DIR on 127.0.0.1 at a free port.
function serve(dir) {
    const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm"};
    const server = http.createServer((req, res) => {
        const name = path.basename(new URL(req.url, "http://x").pathname) || "page.html";
        if (name === "favicon.ico") { res.writeHead(204); res.end(); return; }
        const file = path.join(dir, name);
        if (!fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
        res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function main() {
    const [nativeDir, wasmDir, outDir, ...only] = process.argv.slice(2);
    if (!outDir) {
        console.error("usage: node run_gl1_tests.cjs NATIVE_DIR WASM_DIR OUT [FEATURE...]");
        process.exit(2);
    }
    fs.mkdirSync(outDir, {recursive: true});
    const features = only.length ? only : kFeatures;
    const server = await serve(wasmDir);
    const port = server.address().port;
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox",
               "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-quic"], // playwright gives the browser a fresh profile of its own
    });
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
            let sum = 0, mean = 0;
            for (let i = 0; i < web.length; i++) {
                const d = (web[i] - native.rgb[i]) / 255;
                sum += d * d;
                mean += native.rgb[i] / 255;
            }
            const rms = Math.sqrt(sum / web.length);
            // A reference with nothing drawn would pass any blank page: demand some picture.
            mean /= web.length;
            let spread = 0;
            for (let i = 0; i < web.length; i++) spread += (native.rgb[i] / 255 - mean) ** 2;
            spread = Math.sqrt(spread / web.length);
            const w = native.w, h = native.h, sheet = Buffer.alloc(w * 3 * h * 3);
            for (let y = 0; y < h; y++)
                for (let x = 0; x < w; x++)
                    for (let c = 0; c < 3; c++) {
                        const i = (y * w + x) * 3 + c, row = y * w * 9;
                        sheet[row + x * 3 + c] = native.rgb[i];
                        sheet[row + (w + x) * 3 + c] = web[i];
                        sheet[row + (2 * w + x) * 3 + c] = Math.min(255, 4 * Math.abs(web[i] - native.rgb[i]));
                    }
            writePng(path.join(outDir, `${feature}.png`), 3 * w, h, sheet);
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
