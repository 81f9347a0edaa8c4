// What the browser's WebGL pays a pixel: full-screen quads (640 x 480) of a 256 x 256
// mipmapped texture, magnified and minified (coordinates x4), drawn with each filter and
// with blending, depth test and colour mask switched, timed by the browser's processor time
// (all its processes) and by the clock, each the median of --repeat runs of --quads quads.
// Processor time holds on a loaded machine where the clock does not; it counts every thread
// the GL draws with, so it may exceed the clock. WebGL's finish does not wait: each run ends
// by reading a pixel back.
"use strict";
const {launchChromium, browserProcessorSeconds, readOptions} = require("../web_support.cjs");

const usage = `usage: node fill_cost.cjs [options]
  --quads N       quads a run (default 200)
  --repeat N      runs of each setting, the median kept (default 3)
  --browser-args "A B"  more Chromium switches, e.g. "--use-angle=gl-egl --ignore-gpu-blocklist"`;

// Each setting from the defaults: no blending, no depth test, all channels written, the
// magnification filter LINEAR.
const kSettings = [
    ["flat colour", {colour: true}],
    ["nearest", {min: "NEAREST", mag: "NEAREST"}],
    ["linear", {min: "LINEAR"}],
    ["linear, nearest level", {min: "LINEAR_MIPMAP_NEAREST"}],
    ["trilinear", {min: "LINEAR_MIPMAP_LINEAR"}],
    ["trilinear, blend one one", {min: "LINEAR_MIPMAP_LINEAR", blend: ["ONE", "ONE"]}],
    ["trilinear, blend alpha", {min: "LINEAR_MIPMAP_LINEAR", blend: ["SRC_ALPHA", "ONE_MINUS_SRC_ALPHA"]}],
    ["trilinear, depth test lequal", {min: "LINEAR_MIPMAP_LINEAR", depth: "LEQUAL"}],
    ["trilinear, depth test, no writes", {min: "LINEAR_MIPMAP_LINEAR", depth: "LEQUAL", depthMask: false}],
    ["trilinear, alpha not written", {min: "LINEAR_MIPMAP_LINEAR", alphaMask: false}],
];

function parseArgs(argv) {
    const o = {quads: 200, repeat: 3, browserArgs: []};
    readOptions(argv, (a, value, count) => {
        if (a === "--quads") o.quads = count(value(), 1, 100000);
        else if (a === "--repeat") o.repeat = count(value(), 1, 100);
        else if (a === "--browser-args") o.browserArgs = value().split(/\s+/).filter(Boolean);
        else if (a === "--help" || a === "-h") {
            console.log(usage);
            process.exit(0);
        } else throw new Error(`unknown option ${a}`);
    });
    return o;
}

// In the page: a 640 x 480 canvas, the quad, the texture and the two programs.
function setUpPage() {
    const canvas = document.createElement("canvas");
    canvas.width = 640;
    canvas.height = 480;
    document.body.appendChild(canvas);
    const gl = canvas.getContext("webgl2", {antialias: false, alpha: true, depth: true, premultipliedAlpha: false});
    if (!gl) return "no WebGL 2";
    const program = (fragment) => {
        const p = gl.createProgram();
        const vertex = `#version 300 es
        in vec2 p; uniform float scale; out vec2 uv;
        void main() { uv = (p * 0.5 + 0.5) * scale; gl_Position = vec4(p, 0.5, 1.0); }`;
        for (const [type, text] of [[gl.VERTEX_SHADER, vertex], [gl.FRAGMENT_SHADER, fragment]]) {
            const s = gl.createShader(type);
            gl.shaderSource(s, text);
            gl.compileShader(s);
            gl.attachShader(p, s);
        }
        gl.bindAttribLocation(p, 0, "p");
        gl.linkProgram(p);
        return p;
    };
    const textured = program(`#version 300 es
    precision highp float; in vec2 uv; uniform sampler2D t; out vec4 o;
    void main() { o = texture(t, uv) * 0.25; }`);
    const flat = program(`#version 300 es
    precision highp float; out vec4 o; void main() { o = vec4(0.1); }`);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    const texels = new Uint8Array(256 * 256 * 4);
    for (let i = 0; i < texels.length; i++) texels[i] = (i * 37) & 255;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 256, 0, gl.RGBA, gl.UNSIGNED_BYTE, texels);
    gl.generateMipmap(gl.TEXTURE_2D);
    gl.viewport(0, 0, 640, 480);
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    window.fill = {
        gl,
        apply(s, scale) {
            gl.useProgram(s.colour ? flat : textured);
            if (!s.colour) gl.uniform1f(gl.getUniformLocation(textured, "scale"), scale);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl[s.min || "LINEAR"]);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl[s.mag || "LINEAR"]);
            if (s.blend) {
                gl.enable(gl.BLEND);
                gl.blendFunc(gl[s.blend[0]], gl[s.blend[1]]);
            } else {
                gl.disable(gl.BLEND);
            }
            if (s.depth) {
                gl.enable(gl.DEPTH_TEST);
                gl.depthFunc(gl[s.depth]);
            } else {
                gl.disable(gl.DEPTH_TEST);
            }
            gl.depthMask(s.depthMask !== false);
            gl.colorMask(true, true, true, s.alphaMask !== false);
        },
        draw(n) {
            for (let i = 0; i < n; i++) gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
            return gl.getError();
        },
    };
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
    let o;
    try {
        o = parseArgs(process.argv.slice(2));
    } catch (e) {
        console.error(`fill_cost: ${e.message}\n${usage}`);
        process.exit(2);
    }
    const browser = await launchChromium(o.browserArgs);
    try {
        const page = await browser.newPage();
        const renderer = await page.evaluate(setUpPage);
        console.log(`WebGL renderer: ${renderer}`);
        if (renderer === "no WebGL 2") process.exit(1);
        console.log(`ms a 640 x 480 quad, median of ${o.repeat} runs of ${o.quads}: processor / clock`);
        console.log(`${"setting".padEnd(34)} ${"magnified".padStart(15)} ${"minified x4".padStart(15)}`);
        for (const [name, setting] of kSettings) {
            const cells = [];
            for (const scale of [1, 4]) {
                const cpu = [], clock = [];
                for (let r = 0; r < o.repeat; r++) {
                    await page.evaluate(([s, k]) => {
                        fill.apply(s, k);
                        fill.draw(10);
                    }, [setting, scale]);
                    const c0 = browserProcessorSeconds(), t0 = performance.now();
                    const error = await page.evaluate((n) => fill.draw(n), o.quads);
                    const c1 = browserProcessorSeconds(), t1 = performance.now();
                    if (error) throw new Error(`WebGL error ${error} in "${name}"`);
                    cpu.push((c1 - c0) * 1000 / o.quads);
                    clock.push((t1 - t0) / o.quads);
                }
                cells.push(`${median(cpu).toFixed(2)} / ${median(clock).toFixed(2)}`.padStart(15));
            }
            console.log(`${name.padEnd(34)} ${cells.join(" ")}`);
        }
    } finally {
        await browser.close();
    }
}

main().catch((e) => {
    console.error(`fill_cost: ${e.message}`);
    process.exit(1);
});
