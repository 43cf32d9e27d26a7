// The browser build end to end in headless Chromium: every page draws frames
// in its palette's colours, keys reach the programs, programs report their
// end, and no page error occurs. Prints "N passed, N failed".
//
// usage: node web_test.mjs SITE_DIR NATIVE_BIN_DIR
// The programs and their facts come from NATIVE_BIN_DIR/mode13-list --tsv.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const [site, nativeBin] = process.argv.slice(2);
if (!site || !nativeBin) {
  console.error("usage: node web_test.mjs SITE_DIR NATIVE_BIN_DIR");
  process.exit(2);
}
// name, summary, keys, start keys, data files, ray tracer (1/0), own frame rate
const catalog = spawnSync(`${nativeBin}/mode13-list`, ["--tsv"], { encoding: "utf8" });
if (catalog.status !== 0) throw new Error(`${nativeBin}/mode13-list --tsv: status ${catalog.status}`);
const facts = new Map(catalog.stdout.trim().split("\n").map(line => {
  const [name, , , startKeys, , rayTracer, pacedFps] = line.split("\t");
  return [name, { startKeys, rayTracer: rayTracer === "1", pacedFps: Number(pacedFps) }];
}));
const programs = [...facts.keys()];
// The keys a program needs to reach its frames, before any of the test's own.
const withStartKeys = (program, keys = "") =>
  [facts.get(program).startKeys, keys].filter(k => k).join(",");

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  throw new Error("no chromium on PATH (set CHROMIUM to its path)");
}

async function freePort() {
  return new Promise(resolve => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1"],
                       { cwd: dir, stdio: "ignore" });
  for (let i = 0; i < 100; ++i) {
    try {
      await fetch(`http://127.0.0.1:${port}/index.html`);
      return { server, base: `http://127.0.0.1:${port}` };
    } catch { await new Promise(r => setTimeout(r, 100)); }
  }
  throw new Error("the web server did not start");
}

// The canvas as a frame: a hash, the count of lit pixels in an area, and
// whether every pixel is a colour of the palette shown.
async function canvasState(page, area = [0, 0, 320, 200]) {
  return page.evaluate(([x0, y0, w, h]) => {
    const canvas = document.getElementById("screen");
    const data = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
    const words = new Uint32Array(data.buffer);
    const palette = new Set(Module.palette || []);
    let hash = 0, lit = 0, strangers = 0;
    for (let i = 0; i < words.length; ++i) {
      hash = (hash * 31 + words[i]) | 0;
      if (!palette.has(words[i])) ++strangers;
      const x = i % 320, y = Math.floor(i / 320);
      if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h && (words[i] & 0xFFFFFF) !== 0) ++lit;
    }
    return { hash, lit, strangers };
  }, area);
}

// The host's screenshots: 8-bit indexed PNGs. Returns 0xAABBGGRR words, as
// the canvas holds them.
function readIndexedPng(path) {
  const file = readFileSync(path);
  let at = 8, width = 0, height = 0, palette = [], data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at), type = file.toString("latin1", at + 4, at + 8);
    const chunk = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") { width = chunk.readUInt32BE(0); height = chunk.readUInt32BE(4); }
    if (type === "PLTE") for (let i = 0; i < length; i += 3)
      palette.push((0xFF000000 | chunk[i + 2] << 16 | chunk[i + 1] << 8 | chunk[i]) >>> 0);
    if (type === "IDAT") data.push(chunk);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const rows = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const value = raw[y * (width + 1) + 1 + x];
      const left = x > 0 ? rows[y * width + x - 1] : 0, up = y > 0 ? rows[(y - 1) * width + x] : 0;
      const corner = x > 0 && y > 0 ? rows[(y - 1) * width + x - 1] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * width + x] = (value + predicted) & 255;
    }
  }
  return Array.from(rows, index => palette[index]);
}

const waitFrames = (page, n, timeout = 30000) =>
  page.waitForFunction(count => window.mode13.frames >= count, n, { timeout });

let passed = 0, failed = 0;
async function check(name, body) {
  try {
    await body();
    ++passed;
    console.log(`ok   ${name}`);
  } catch (error) {
    ++failed;
    console.log(`FAIL ${name}: ${error.message.split("\n")[0]}`);
  }
}
function expect(condition, message) { if (!condition) throw new Error(message); }

const { server, base } = await serve(site);
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});

async function open(program, query = "") {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  await page.goto(`${base}/${program}.html${query}`);
  return { page, errors };
}

try {
  await check("index page lists every effect", async () => {
    const { page, errors } = await open("index");
    const links = await page.$$eval("a.tile", tiles => tiles.map(t => t.getAttribute("href")));
    for (const program of programs) expect(links.includes(`${program}.html`), `no tile for ${program}`);
    expect(errors.length === 0, errors.join("; "));
    await page.close();
  });

  for (const program of programs) {
    await check(`${program} draws frames in its palette`, async () => {
      // A title that waits for a key gets its start keys.
      const keys = withStartKeys(program);
      const { page, errors } = await open(program, keys ? `?keys=${encodeURIComponent(keys)}` : "");
      await waitFrames(page, 3, 60000);
      const first = await canvasState(page);
      await waitFrames(page, 12, 60000);
      const later = await canvasState(page);
      expect(first.hash !== later.hash, "the canvas did not change");
      expect(later.strangers === 0, `${later.strangers} pixels are not palette colours`);
      expect(later.lit > 0, "the canvas is black");
      expect(errors.length === 0, errors.join("; "));
      await page.close();
    });
  }

  // The page's last picture equals the native program's screenshot after the
  // same frames: the browser build computes every pixel the same.
  if (nativeBin) {
    const scratch = mkdtempSync(join(tmpdir(), "mode13-web-"));
    for (const program of programs) {
      await check(`${program} matches the native build pixel for pixel`, async () => {
        const frames = facts.get(program).rayTracer ? 7 : 40;
        const keys = withStartKeys(program, program === "globe_bump" ? "3:+,5:6" : "");
        const shot = join(scratch, `${program}.png`);
        const run = spawnSync(`${nativeBin}/${program}`, ["--headless", "--frames", String(frames),
          "--data", `${nativeBin}/../data`, "--screenshot", shot, ...(keys ? ["--keys", keys] : [])]);
        expect(run.status === 0, `native run: status ${run.status}`);
        const query = `?frames=${frames}` + (keys ? `&keys=${encodeURIComponent(keys)}` : "");
        const { page, errors } = await open(program, query);
        await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 60000 });
        const canvas = await page.evaluate(() => Array.from(new Uint32Array(
          document.getElementById("screen").getContext("2d").getImageData(0, 0, 320, 200).data.buffer)));
        const native = readIndexedPng(shot);
        const first = canvas.findIndex((word, i) => (word >>> 0) !== native[i]);
        expect(first < 0, `first difference at pixel (${first % 320}, ${Math.floor(first / 320)})`);
        expect(errors.length === 0, errors.join("; "));
        await page.close();
      });
    }
    rmSync(scratch, { recursive: true, force: true });
  }

  await check("globe_bump: + grows the globe", async () => {
    const { page, errors } = await open("globe_bump");
    await waitFrames(page, 5);
    const before = await canvasState(page, [0, 0, 160, 100]);
    await page.focus("#screen");
    for (let i = 0; i < 5; ++i) {
      await page.keyboard.type("+");
      await waitFrames(page, (await page.evaluate(() => window.mode13.frames)) + 2);
    }
    const after = await canvasState(page, [0, 0, 160, 100]);
    expect(after.lit > before.lit * 1.2, `lit pixels ${before.lit} -> ${after.lit}`);
    expect(errors.length === 0, errors.join("; "));
    await page.close();
  });

  await check("burrow_a: the first key shows the count, the second ends", async () => {
    const { page, errors } = await open("burrow_a");
    await waitFrames(page, 10);
    await page.focus("#screen");
    await page.keyboard.type("a");
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => window.mode13.end === null), "ended on the first key");
    const text = await canvasState(page, [0, 0, 80, 8]);
    expect(text.lit > 0, "no frame count at the top left");
    await page.keyboard.type("b");
    await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 10000 });
    const end = await page.evaluate(() => window.mode13.end);
    expect(end.code === 0 && !end.endedByHost, JSON.stringify(end));
    expect(await page.isVisible("#again"), "no run-again button");
    expect(errors.length === 0, errors.join("; "));
    await page.close();
  });

  await check("orbtrace_fx finishes its 801 frames and reports the end", async () => {
    const { page, errors } = await open("orbtrace_fx", "?fps=0");
    await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 120000 });
    const state = await page.evaluate(() => ({ end: window.mode13.end, frames: window.mode13.frames }));
    expect(state.frames === 801, `${state.frames} frames`);
    expect(state.end.code === 0, `status ${state.end.code}`);
    expect((await page.textContent("#status")).includes("exit status 0"), "no end line on the page");
    expect(errors.length === 0, errors.join("; "));
    await page.close();
  });

  await check("a stop message is shown in full", async () => {
    const { page } = await open("seraph", "?keys=nonsense");
    await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 10000 });
    const end = await page.evaluate(() => window.mode13.end);
    expect(end.code === 2, `status ${end.code}`);
    expect((await page.textContent("#messages")).includes("--keys: unknown key"), "message not shown");
    await page.close();
  });

  // Frame times uncapped, beside the native ones (a report, not a test).
  console.log("\nframe time uncapped (ms): browser | native");
  for (const program of programs.filter(p => !facts.get(p).rayTracer && facts.get(p).pacedFps === 0)) {
    const keys = withStartKeys(program);
    const { page } = await open(program, "?fps=0" + (keys ? `&keys=${encodeURIComponent(keys)}` : ""));
    await waitFrames(page, 300, 60000);
    const web = await page.evaluate(() => window.mode13.frameTime());
    await page.close();
    let native = "";
    if (nativeBin) {
      const run = spawnSync(`${nativeBin}/${program}`,
        ["--headless", "--frames", "300", "--stats", ...(keys ? ["--keys", keys] : []),
         "--data", `${nativeBin}/../data`], { encoding: "utf8" });
      native = (run.stderr.match(/([\d.]+) ms a frame/) || ["", "?"])[1];
    }
    const ratio = Number(native) > 0 ? ` (${(web / Number(native)).toFixed(1)}x)` : "";
    console.log(`  ${program.padEnd(12)} ${web.toFixed(4)} | ${native.trim()}${ratio}`);
  }
} finally {
  await browser.close();
  server.kill();
}

console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
