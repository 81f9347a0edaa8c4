// What the browser test runners share: PNG reading and writing (8-bit RGB, no npm package),
// a static file server on 127.0.0.1, headless Chromium with SwiftShader, and the RMS
// comparison with its side-by-side picture (reference | browser | 4x difference).
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const zlib = require("zlib");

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

function paeth(a, b, c) {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Decodes a non-interlaced 8-bit greyscale, RGB or RGBA PNG (what the show's capture and
// common tools write) to top-down RGB; alpha is dropped. Anything else throws, naming why.
// SOURCE is a file name or the file's bytes.
function readPng(source) {
    const data = Buffer.isBuffer(source) ? source : fs.readFileSync(source);
    const file = Buffer.isBuffer(source) ? "PNG data" : source;
    if (data.length < 8 || data.readUInt32BE(0) !== 0x89504e47 || data.readUInt32BE(4) !== 0x0d0a1a0a)
        throw new Error(`${file}: not a PNG`);
    let w = 0, h = 0, colorType = -1;
    const idat = [];
    for (let at = 8; at + 8 <= data.length;) {
        const len = data.readUInt32BE(at), type = data.toString("latin1", at + 4, at + 8);
        if (at + 12 + len > data.length) throw new Error(`${file}: chunk ${type} runs past the end`);
        const body = data.subarray(at + 8, at + 8 + len);
        if (crc32(data.subarray(at + 4, at + 8 + len)) !== data.readUInt32BE(at + 8 + len))
            throw new Error(`${file}: chunk ${type} fails its CRC`);
        if (type === "IHDR") {
            w = body.readUInt32BE(0);
            h = body.readUInt32BE(4);
            colorType = body[9];
            if (body[8] !== 8 || ![0, 2, 6].includes(colorType) || body[12] !== 0)
                throw new Error(`${file}: depth ${body[8]}, colour type ${colorType}, interlace ${body[12]}; ` +
                                "only 8-bit grey, RGB or RGBA without interlacing is read");
            if (!w || !h || w > 16384 || h > 16384) throw new Error(`${file}: ${w} x ${h} pixels`);
        } else if (type === "IDAT") {
            idat.push(body);
        } else if (type === "IEND") {
            break;
        }
        at += 12 + len;
    }
    if (colorType < 0 || !idat.length) throw new Error(`${file}: no IHDR or no IDAT`);
    const bpp = {0: 1, 2: 3, 6: 4}[colorType], stride = w * bpp;
    const raw = zlib.inflateSync(Buffer.concat(idat));
    if (raw.length < (stride + 1) * h) throw new Error(`${file}: ${raw.length} bytes of pixels, too few`);
    const px = Buffer.alloc(stride * h);
    for (let y = 0; y < h; y++) {
        const filter = raw[y * (stride + 1)], src = y * (stride + 1) + 1, row = y * stride, prev = row - stride;
        for (let i = 0; i < stride; i++) {
            const a = i >= bpp ? px[row + i - bpp] : 0, b = y ? px[prev + i] : 0,
                  c = y && i >= bpp ? px[prev + i - bpp] : 0;
            let pred;
            switch (filter) {
            case 0: pred = 0; break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) >> 1; break;
            case 4: pred = paeth(a, b, c); break;
            default: throw new Error(`${file}: row ${y} has filter type ${filter}`);
            }
            px[row + i] = (raw[src + i] + pred) & 0xff;
        }
    }
    const rgb = Buffer.alloc(w * h * 3);
    for (let p = 0; p < w * h; p++)
        for (let k = 0; k < 3; k++) rgb[p * 3 + k] = px[p * bpp + (bpp === 1 ? 0 : k)];
    return {w, h, rgb};
}

// Serves the files of DIR (no subfolders) on 127.0.0.1 at a free port; "/" is INDEX.
function serve(dir, index) {
    const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css",
                   ".png": "image/png"};
    const server = http.createServer((req, res) => {
        const name = path.basename(new URL(req.url, "http://x").pathname) || index;
        const file = path.join(dir, name);
        if (!fs.existsSync(file) || !fs.statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
        res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Debian's Chromium, headless, WebGL through SwiftShader; CHROMIUM names another binary.
function launchChromium(extraArgs = []) {
    const {chromium} = require("playwright-core");
    return chromium.launch({
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        args: ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox",
               "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--disable-quic", ...extraArgs], // playwright gives the browser a fresh profile of its own
    });
}

// Processor seconds (user and system) used so far by this process's descendants that are
// still running: the browser and its GPU and renderer processes. Linux only; null elsewhere.
function browserProcessorSeconds() {
    let entries;
    try {
        entries = fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name));
    } catch (e) {
        return null;
    }
    const parent = new Map(), ticks = new Map();
    for (const pid of entries) {
        try {
            // The command name is in parentheses and may hold spaces: fields follow the last ")".
            const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
            const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            parent.set(Number(pid), Number(f[1]));
            ticks.set(Number(pid), Number(f[11]) + Number(f[12]));
        } catch (e) {
            // gone meanwhile
        }
    }
    let sum = 0;
    for (const [pid, t] of ticks) {
        for (let p = parent.get(pid); p; p = parent.get(p))
            if (p === process.pid) {
                sum += t;
                break;
            }
    }
    return sum / 100; // USER_HZ
}

// RMS of the RGB difference and the reference's own spread (RMS about its mean), both as
// fractions of full scale: a reference with nothing drawn would pass any blank page.
function compareRgb(reference, test) {
    let sum = 0, mean = 0;
    for (let i = 0; i < test.length; i++) {
        const d = (test[i] - reference[i]) / 255;
        sum += d * d;
        mean += reference[i] / 255;
    }
    mean /= test.length;
    let spread = 0;
    for (let i = 0; i < test.length; i++) spread += (reference[i] / 255 - mean) ** 2;
    return {rms: Math.sqrt(sum / test.length), spread: Math.sqrt(spread / test.length)};
}

// FILE: reference | test | 4x their difference, side by side (top-down RGB, W x H each).
function writeSideBySide(file, w, h, reference, test) {
    const sheet = Buffer.alloc(w * 3 * h * 3);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++)
            for (let c = 0; c < 3; c++) {
                const i = (y * w + x) * 3 + c, row = y * w * 9;
                sheet[row + x * 3 + c] = reference[i];
                sheet[row + (w + x) * 3 + c] = test[i];
                sheet[row + (2 * w + x) * 3 + c] = Math.min(255, 4 * Math.abs(test[i] - reference[i]));
            }
    writePng(file, 3 * w, h, sheet);
}

// Walks a script's options: each(option, value, count) for every argument, where value()
// takes the argument after the option and count(text, lo, hi) reads a whole number in range.
function readOptions(argv, each) {
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i], value = () => {
            if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
            return argv[++i];
        };
        const count = (text, lo, hi) => {
            const n = Number(text);
            if (!/^\d+$/.test(text) || n < lo || n > hi) throw new Error(`${a} needs a whole number from ${lo} to ${hi}`);
            return n;
        };
        each(a, value, count);
    }
}

module.exports = {readOptions, crc32, writePng, readPng, serve, launchChromium, browserProcessorSeconds, compareRgb,
                  writeSideBySide};
