// The browser build end to end in headless Chromium, served from a sub-folder:
// every page draws frames in its palette's colours and matches the native
// build; the picture fits the window at several sizes with sharp scaling;
// full screen, taps, buttons, pause and one-frame steps, the frame rate,
// screenshots, videos and GIFs, the looks (crt against the native window's),
// the explanations beside the effect, the tables over the picture, moment
// links, the tour and the user's own pictures work; a stop shows its message;
// the page weight stays within bounds; no page error or failed request
// occurs. The ray tracers run on threads where the server isolates the page
// (./web.sh --serve) and on one thread on a plain server, both equal to
// native, and orbtrace leaves the cores idle when paused or ended. Prints "N passed,
// N failed"; ONLY=REGEX runs the checks whose names match.
//
// usage: node web_test.mjs SITE_DIR NATIVE_BIN_DIR
// The programs and their facts come from NATIVE_BIN_DIR/mode13-list --tsv.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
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

const root = fileURLToPath(new URL("../..", import.meta.url));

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

// Serves dir as ./web.sh --serve does (cross-origin isolated), or as a plain
// static host that sends no isolation headers.
async function serve(dir, isolated) {
  const port = await freePort();
  const server = isolated
    ? spawn("python3", [join(root, "scripts/web_pages.py"), "--serve", dir, String(port)],
            { stdio: ["ignore", "pipe", "ignore"] })
    : spawn("python3", ["-u", "-m", "http.server", String(port), "--bind", "127.0.0.1"],
            { cwd: dir, stdio: ["ignore", "pipe", "ignore"] });
  // Both say "Serving ..." once they listen.
  const listening = await new Promise(resolve => {
    let said = "";
    server.stdout.on("data", data => { said += data; if (said.includes("Serving")) resolve(true); });
    server.on("exit", () => resolve(false));
  });
  if (!listening) throw new Error("the web server did not start");
  server.stdout.resume();
  return { server, base: `http://127.0.0.1:${port}` };
}

// The picture the page computed (before scaling) as a frame: a hash, the
// count of lit pixels in an area, and how many pixels are no colour of the
// palette shown.
async function canvasState(page, area = [0, 0, 320, 200]) {
  return page.evaluate(([x0, y0, w, h]) => {
    const data = mode13.source.getContext("2d").getImageData(0, 0, 320, 200).data;
    const words = new Uint32Array(data.buffer), colours = mode13.frame.palette;
    const palette = new Set(Array.from({ length: 256 }, (_, i) =>
      (0xFF000000 | colours[3 * i + 2] << 16 | colours[3 * i + 1] << 8 | colours[3 * i]) >>> 0));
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
const sourcePixels = page => page.evaluate(() => Array.from(new Uint32Array(
  mode13.source.getContext("2d").getImageData(0, 0, 320, 200).data.buffer)));

const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
const crc32 = bytes => (bytes.reduce((crc, b) => crcTable[(crc ^ b) & 255] ^ (crc >>> 8), 0xFFFFFFFF) ^ 0xFFFFFFFF) >>> 0;

// An 8-bit PNG (indexed, RGB or RGBA), every chunk's CRC checked: its size,
// the samples of each pixel, and for an indexed one the palette (RGB bytes).
function readPng(file) {
  expect(file.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), "no PNG signature");
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const data = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at), name = file.toString("latin1", at + 4, at + 8);
    const chunk = file.subarray(at + 8, at + 8 + length);
    expect(crc32(file.subarray(at + 4, at + 8 + length)) === file.readUInt32BE(at + 8 + length), `bad CRC in ${name}`);
    if (name === "IHDR") {
      width = chunk.readUInt32BE(0); height = chunk.readUInt32BE(4); type = chunk[9];
      expect(chunk[8] === 8 && chunk[12] === 0, "not an 8-bit, non-interlaced PNG");
    }
    if (name === "PLTE") palette = Buffer.from(chunk);
    if (name === "IDAT") data.push(chunk);
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[type], stride = width * channels;
  const raw = inflateSync(Buffer.concat(data)), samples = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x], i = y * stride + x;
      const left = x >= channels ? samples[i - channels] : 0, up = y > 0 ? samples[i - stride] : 0;
      const corner = x >= channels && y > 0 ? samples[i - stride - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      samples[i] = (value + predicted) & 255;
    }
  }
  return { width, height, channels, samples, palette };
}

// The host's screenshots as 0xAABBGGRR words, as the canvas holds them.
function screenshotWords(path) {
  const { samples, palette } = readPng(readFileSync(path));
  return Array.from(samples, i => (0xFF000000 | palette[3 * i + 2] << 16 | palette[3 * i + 1] << 8 | palette[3 * i]) >>> 0);
}

function firstDifference(a, b) {
  const first = a.findIndex((word, i) => (word >>> 0) !== (b[i] >>> 0));
  return first < 0 && a.length === b.length ? "" : `first difference at pixel (${first % 320}, ${Math.floor(first / 320)})`;
}

// A 24/32-bit xwd grab as { width, height, rgb } (3 bytes a pixel).
function readXwd(data) {
  const field = i => data.readUInt32BE(4 * i);
  const [width, height, order, bits, stride] = [field(4), field(5), field(7), field(11), field(12)];
  expect(bits === 32, `an xwd grab of ${bits} bits a pixel`);
  const start = field(0) + 12 * field(19), rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const at = start + y * stride + 4 * x, to = 3 * (y * width + x);
      if (order === 0) rgb.set([data[at + 2], data[at + 1], data[at]], to);
      else rgb.set([data[at + 1], data[at + 2], data[at + 3]], to);
    }
  return { width, height, rgb };
}

// The native window's crt look of the window_pattern fixture's grey
// pattern at 960x720, grabbed under Xvfb, and the pattern's 320x200 picture
// (a binary PPM: the pixel look at 320x200 is the picture itself), as
// tests/common/window_looks_test.sh takes them.
function windowCrt(work) {
  const pattern = resolve(nativeBin, "window_pattern");
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 1700x1300x24", "bash", "-c", `set -e
    "${pattern}" picture grey pixel 320x200 "${work}/grey.ppm"
    "${pattern}" grey --look crt --scale 3 2>"${work}/crt.err" &
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^window_pattern" | head -n 1)
    sleep 1.5
    xwd -silent -id "$window" -out "${work}/crt.xwd"
    xdotool key --window "$window" a 2>/dev/null || true
    wait`], { encoding: "utf8", timeout: 60000 });
  expect(run.status === 0, `the window's crt under Xvfb: status ${run.status} ${run.stderr}`);
  const ppm = readFileSync(join(work, "grey.ppm"));
  return { grab: readXwd(readFileSync(join(work, "crt.xwd"))), source: ppm.subarray(ppm.length - 320 * 200 * 3) };
}

// The mean change of brightness from each row to the next, over the middle
// half of the columns: scan lines make it large, a flat picture small.
function rowToRow({ width, height, samples, channels }) {
  const rows = Array.from({ length: height }, (_, y) => {
    let sum = 0;
    for (let x = width >> 2; x < (3 * width) >> 2; ++x)
      for (let c = 0; c < 3; ++c) sum += samples[(y * width + x) * channels + c];
    return sum / (3 * (width >> 1));
  });
  return rows.slice(1).reduce((sum, row, y) => sum + Math.abs(row - rows[y]), 0) / (height - 1);
}

// Runs a native program headless; returns its screenshot's words.
function nativeShot(program, frames, keys, dataDir, shot) {
  const run = spawnSync(`${nativeBin}/${program}`, ["--headless", "--frames", String(frames), "--data", dataDir,
    "--screenshot", shot, ...(keys ? ["--keys", keys] : [])], { encoding: "utf8" });
  expect(run.status === 0, `native run: status ${run.status} ${run.stderr}`);
  return screenshotWords(shot);
}

// The CPU time in seconds of a process and all its descendants (Linux).
function treeCpuSeconds(pid) {
  const stats = readdirSync("/proc").filter(name => /^\d+$/.test(name)).flatMap(name => {
    try {
      // The fields after the command's closing parenthesis: state, ppid, ... utime (12th), stime.
      const fields = readFileSync(`/proc/${name}/stat`, "utf8").split(") ").pop().split(" ");
      return [{ pid: Number(name), parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) }];
    } catch { return []; }  // ended meanwhile
  });
  const tree = new Set([pid]);
  for (let grown = true; grown;) {
    grown = false;
    for (const stat of stats)
      if (!tree.has(stat.pid) && tree.has(stat.parent)) {
        tree.add(stat.pid);
        grown = true;
      }
  }
  return stats.filter(stat => tree.has(stat.pid)).reduce((sum, stat) => sum + stat.ticks, 0) / 100;  // USER_HZ
}

const waitFrames = (page, n, timeout = 30000) =>
  page.waitForFunction(count => window.mode13.frames >= count, n, { timeout });

// ONLY=REGEX runs only the checks whose names match (while working on some).
const only = process.env.ONLY ? new RegExp(process.env.ONLY) : null;
let passed = 0, failed = 0;
async function check(name, body) {
  if (only && !only.test(name)) return;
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
// Until the page has drawn `count` more animation frames: the browser's own
// turns, not the clock's.
const animationFrames = (page, count) => page.evaluate(n => new Promise(resolve => {
  const next = () => (--n > 0 ? requestAnimationFrame(next) : resolve());
  requestAnimationFrame(next);
}), count);
// Paused: until the host holds and has turned its wait `turns` times (the
// host's own count, not the clock's); the frames it holds after.
async function held(page, turns = 1) {
  await page.waitForFunction(n => (window.mode13.held?.turns ?? 0) >= n, turns);
  return page.evaluate(() => window.mode13.held);
}

const scratch = mkdtempSync(join(tmpdir(), "mode13-web-"));
// The site as a sub-folder of what is served, and beside it a copy of one
// page whose packaged picture is damaged: its header announces more image
// bytes than follow.
const served = join(scratch, "served");
mkdirSync(served);
symlinkSync(resolve(site), join(served, "mode13"));
const damaged = join(served, "damaged");
mkdirSync(damaged);
for (const file of ["burrow_a.html", "burrow_a.js", "burrow_a.wasm", "burrow_a.data", "page.js", "style.css", "favicon.svg"])
  cpSync(join(site, file), join(damaged, file));
const data = readFileSync(join(damaged, "burrow_a.data"));
data.writeUInt16LE(0xFFFF, 5);  // ANGELS.PKQ is the package's only file
writeFileSync(join(damaged, "burrow_a.data"), data);

const { server, base: host } = await serve(served, true);
const base = `${host}/mode13`;
const { server: plainServer, base: plainHost } = await serve(served, false);
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});

// A page in a context of its own (a window size, a touch screen; init: a
// script run before the page's own); page.done() closes it and fails on any
// page error seen.
async function open(program, query = "", { init, ...context } = {}, folder = base) {
  const browserContext = await browser.newContext({ acceptDownloads: true, ...context });
  const page = await browserContext.newPage();
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  page.on("console", message => { if (message.type() === "error") errors.push(message.text()); });
  page.on("response", response => { if (response.status() >= 400) errors.push(`${response.status()} for ${response.url()}`); });
  await page.goto(`${folder}/${program}.html${query}`);
  page.done = async () => {
    await browserContext.close();
    expect(errors.length === 0, `page errors: ${errors.join("; ")}`);
  };
  return { page };
}
const ended = (page, timeout = 60000) => page.waitForFunction(() => window.mode13.end !== null, null, { timeout });
const keysQuery = keys => keys ? `keys=${encodeURIComponent(keys)}` : "";
const query = (...parts) => { const q = parts.filter(p => p).join("&"); return q ? `?${q}` : ""; };
const frameCount = page => page.evaluate(() => window.mode13.frames);

// A stripe on every other row (or column) of the picture, drawn straight into
// the page's 320x200 picture (which the program no longer updates), then a
// screenshot of the canvas: the brightness of each stripe summed along a line
// across the stripes, in device pixels. Sharp scaling gives every stripe the
// same sum; nearest-neighbour at a fractional size gives some a whole pixel
// more than others. Returns each stripe's sum and its count of full-white
// pixels, which smooth scaling alone would blur away.
async function stripes(page, across) {
  await page.evaluate(across => {
    Module.onPresent = () => {};
    const context = mode13.source.getContext("2d");
    context.fillStyle = "#000";
    context.fillRect(0, 0, 320, 200);
    context.fillStyle = "#fff";
    for (let i = 0; i < (across ? 320 : 200); i += 2)
      across ? context.fillRect(i, 0, 1, 200) : context.fillRect(0, i, 320, 1);
    mode13.dirty = true;
  }, across);
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shot = readPng(await page.locator("#screen").screenshot());
  const length = across ? shot.width : shot.height;
  const line = Array.from({ length }, (_, i) => {
    const x = across ? i : shot.width >> 1, y = across ? shot.height >> 1 : i;
    return shot.samples[(y * shot.width + x) * shot.channels] / 255;
  });
  // A stripe: a run of pixels brighter than black (the screenshot may hold a
  // pixel of the page around the canvas at either end).
  const stripes = [];
  let sum = 0, full = 0;
  for (const value of [...line, 0]) {
    if (value > 0.01) sum += value, full += value >= 0.95;
    else if (sum > 0) stripes.push({ sum, full }), sum = full = 0;
  }
  expect(stripes.length === (across ? 160 : 100), `${stripes.length} stripes seen`);
  return stripes.slice(1, -1);
}

try {
  // Each explanation is a page of its own, text/html, every picture loaded;
  // under each quoted piece of code a link to the lines of the source file it
  // quotes, which that file's page marks; no link to raw Markdown.
  await check("every explanation page is HTML with its pictures and links to the lines it quotes", async () => {
    const { page } = await open("index");
    for (const program of programs) {
      const response = await page.goto(`${base}/effects/${program}.html`);
      expect(response.ok() && response.headers()["content-type"].startsWith("text/html"),
             `${program}: ${response.status()} ${response.headers()["content-type"]}`);
      const seen = await page.evaluate(() => ({
        images: [...document.images].map(i => ({ src: i.getAttribute("src"), loaded: i.complete && i.naturalWidth > 0 })),
        quoted: [...document.querySelectorAll(".quoted a")].map(a => ({ href: a.href, code: a.closest("p").previousElementSibling.textContent })),
        markdown: [...document.links].filter(a => a.pathname.endsWith(".md")).length,
      }));
      expect(seen.images.length > 2 && seen.images.every(i => i.loaded),
             `${program}: not loaded: ${seen.images.filter(i => !i.loaded).map(i => i.src).join(", ")}`);
      expect(seen.quoted.length > 0 && seen.markdown === 0, `${program}: ${seen.quoted.length} quotes linked, ${seen.markdown} .md links`);
      for (const { href, code } of seen.quoted) {
        const source = await page.goto(href);  // null where only the address's #L part changed
        expect(!source || source.ok(), `${program}: ${href} is missing`);
        const marked = await page.$$eval(".marked", lines => lines.map(l => l.textContent.replace(/^\d+/, "").trim()));
        const lines = code.split("\n").map(l => l.trim()).filter(l => l);
        expect(marked[0] === lines[0] && marked.at(-1) === lines.at(-1),
               `${program}: ${href} marks "${marked[0]}" .. "${marked.at(-1)}", the quote is "${lines[0]}" .. "${lines.at(-1)}"`);
      }
    }
    await page.done();
  });

  // "How it works" (or ?explain) opens the explanation in the effect's page,
  // which goes on running: beside the picture on a wide screen, below it on a
  // phone.
  const readingCases = [
    { name: "beside the picture on a wide screen", viewport: { width: 1366, height: 768 }, below: false, opened: "click" },
    { name: "below the picture on a phone", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true,
      hasTouch: true, below: true, opened: "?explain" },
  ];
  for (const { name, below, opened, ...context } of readingCases) {
    await check(`How it works opens ${name} (${opened})`, async () => {
      const { page } = await open("burrow_a", opened === "click" ? "" : opened, context);
      await waitFrames(page, 5);
      if (opened === "click") await page.click("#how");
      await page.waitForFunction(() => window.mode13.explained && [...document.querySelectorAll("#explain img")]
        .every(i => i.complete && i.naturalWidth > 0), null, { timeout: 10000 });
      const before = await frameCount(page);
      await page.mouse.wheel(0, 400);
      await waitFrames(page, before + 20, 5000);
      const box = await page.evaluate(() => {
        const c = document.getElementById("screen").getBoundingClientRect(), e = document.getElementById("explain").getBoundingClientRect();
        return { canvas: [c.left, c.top, c.right, c.bottom], explain: [e.left, e.top, e.right, e.bottom], innerWidth, innerHeight,
                 heading: document.querySelector("#explain h1")?.textContent };
      });
      const [canvas, explain] = [box.canvas, box.explain];
      expect(box.heading?.startsWith("burrow_a"), `heading ${box.heading}`);
      expect(below ? explain[1] >= canvas[3] - 0.5 : explain[0] >= canvas[2] - 0.5, `canvas ${canvas}, explanation ${explain}`);
      expect(explain[2] <= box.innerWidth + 0.5 && explain[3] <= box.innerHeight + 0.5 && canvas[3] - canvas[1] > 150,
             `canvas ${canvas}, explanation ${explain} in ${box.innerWidth}x${box.innerHeight}`);
      await page.done();
    });
  }

  await check("index page lists every effect", async () => {
    const { page } = await open("index");
    const links = await page.$$eval("a.tile", tiles => tiles.map(t => t.getAttribute("href")));
    for (const program of programs) expect(links.includes(`${program}.html`), `no tile for ${program}`);
    await page.done();
  });

  for (const program of programs) {
    await check(`${program} draws frames in its palette`, async () => {
      // A title that waits for a key gets its start keys.
      const { page } = await open(program, query(keysQuery(withStartKeys(program))));
      await waitFrames(page, 3, 60000);
      const first = await canvasState(page);
      await waitFrames(page, 12, 60000);
      const later = await canvasState(page);
      expect(first.hash !== later.hash, "the canvas did not change");
      expect(later.strangers === 0, `${later.strangers} pixels are not palette colours`);
      expect(later.lit > 0, "the canvas is black");
      await page.done();
    });
  }

  // The page's last picture equals the native program's screenshot after the
  // same frames: the browser build computes every pixel the same.
  for (const program of programs) {
    await check(`${program} matches the native build pixel for pixel`, async () => {
      const frames = facts.get(program).rayTracer ? 7 : 40;
      const keys = withStartKeys(program, program === "globe_bump" ? "3:+,5:6" : "");
      const native = nativeShot(program, frames, keys, `${nativeBin}/../data`, join(scratch, `${program}.png`));
      const { page } = await open(program, query(`frames=${frames}`, keysQuery(keys)));
      await ended(page);
      const difference = firstDifference(await sourcePixels(page), native);
      expect(!difference, difference);
      await page.done();
    });
  }

  // The ray tracers' threaded builds where the server isolates the page,
  // their single-threaded ones on a plain static host (no isolation
  // headers): each runs 200 frames equal to the native run, the threaded one
  // with a helper for each core but one, at most nine, as natively, whose
  // workers' script the page fetched once for all of them.
  const threadCases = ["orbtrace", "orbtrace_fx"].flatMap(program => [
    { program, where: "an isolating server", folder: base, isolated: true, build: `${program}-threads` },
    { program, where: "a plain static server", folder: `${plainHost}/mode13`, isolated: false, build: program },
  ]);
  for (const { program, where, folder, isolated, build } of threadCases) {
    await check(`${program} on ${where} runs ${build}, equal to native`, async () => {
      const frames = 200;
      const native = nativeShot(program, frames, "", `${nativeBin}/../data`, join(scratch, `${build}.png`));
      const { page } = await open(program, query(`frames=${frames}`, "fps=0"), {}, folder);
      await ended(page);
      const seen = await page.evaluate(() => ({ isolated: crossOriginIsolated, build: mode13.build,
                                                 helpers: mode13.helpers, cores: navigator.hardwareConcurrency,
                                                 workerFetches: performance.getEntriesByType("resource")
                                                   .filter(r => r.name.endsWith(".worker.js")).length }));
      expect(seen.isolated === isolated && seen.build === build, JSON.stringify(seen));
      const helpers = isolated ? Math.max(0, Math.min(seen.cores - 1, 9)) : 0;
      expect(seen.helpers === helpers, `${seen.helpers} helpers on ${seen.cores} cores`);
      expect(seen.workerFetches === (isolated ? 1 : 0), `the workers' script fetched ${seen.workerFetches} times`);
      const difference = firstDifference(await sourcePixels(page), native);
      expect(!difference, difference);
      await page.done();
    });
  }

  // Between frames the helpers watch for the next one only briefly: a paused
  // page and an ended one keep no core busy (spinning helpers would keep
  // about one core each). The CPU time is that of this test's processes: the
  // browser's and the servers'.
  await check("orbtrace on threads leaves the cores idle when paused and when ended", async () => {
    const { page } = await open("orbtrace");  // at 70 frames a second: about 3 s
    await waitFrames(page, 20);
    expect(await page.evaluate(() => window.mode13.helpers > 0 || navigator.hardwareConcurrency < 2), "no helpers");
    // The CPU time over a stretch: a hundred turns of the host's paused wait
    // (10 ms each), or sixty of the page's animation frames after the end.
    const busy = async wait => {
      const before = treeCpuSeconds(process.pid);
      await wait();
      return treeCpuSeconds(process.pid) - before;
    };
    await page.keyboard.press("p");
    const turns = (await held(page)).turns;
    const paused = await busy(() => held(page, turns + 100));
    await page.keyboard.press("p");
    await ended(page);
    const afterwards = await busy(() => animationFrames(page, 60));
    expect(paused < 0.5 && afterwards < 0.5,
           `cores busy: ${paused.toFixed(2)} while paused, ${afterwards.toFixed(2)} after the end`);
    await page.done();
  });

  // The picture as large as the window allows, the page never scrolled, and
  // every row and column of the picture equally high and wide on the screen.
  const sizes = [
    { name: "1366x768", viewport: { width: 1366, height: 768 } },
    { name: "1920x1080", viewport: { width: 1920, height: 1080 } },
    { name: "2560x1440", viewport: { width: 2560, height: 1440 } },
    { name: "phone portrait", viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { name: "phone landscape", viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  ];
  for (const { name, ...context } of sizes) {
    await check(`the picture fits ${name} at 4:3 with equal rows and columns`, async () => {
      const { page } = await open("globe_bump", "", context);
      await waitFrames(page, 3);
      const box = await page.evaluate(() => {
        const canvas = document.getElementById("screen"), r = canvas.getBoundingClientRect();
        const status = document.getElementById("status").getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: canvas.width, height: canvas.height,
                 statusBottom: status.bottom, innerWidth, innerHeight,
                 scrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth };
      });
      expect(box.left >= 0 && box.top >= 0 && box.right <= box.innerWidth && box.bottom <= box.innerHeight,
             `canvas ${JSON.stringify(box)} leaves the viewport`);
      expect(Math.abs(box.width - box.height * 4 / 3) <= 1, `canvas ${box.width}x${box.height} is not 4:3`);
      expect(!box.scrolls && box.statusBottom <= box.innerHeight, "the page scrolls or the status line is cut");
      // Most of the room the text leaves: at least 60% of the window's width or height.
      const ratio = context.deviceScaleFactor || 1;
      expect(box.width / ratio >= 0.6 * box.innerWidth || box.height / ratio >= 0.6 * box.innerHeight,
             `a small picture: ${box.width}x${box.height}`);
      for (const across of [false, true]) {
        const seen = await stripes(page, across), mean = seen.reduce((a, s) => a + s.sum, 0) / seen.length;
        const worst = Math.max(...seen.map(s => Math.abs(s.sum - mean)));
        const what = `${across ? "columns" : "rows"} of ${mean.toFixed(2)} pixels`;
        expect(worst <= 0.2, `${what} are off by up to ${worst.toFixed(2)}`);
        expect(seen.every(s => s.full >= Math.max(1, Math.floor(mean) - 2)), `${what} are blurred`);
      }
      await page.done();
    });
  }

  await check("full screen on and off: F and a double-click", async () => {
    const { page } = await open("barrel_a", "", { viewport: { width: 1366, height: 768 } });
    await waitFrames(page, 3);
    const state = () => page.evaluate(() => {
      const r = document.getElementById("screen").getBoundingClientRect(), h = document.querySelector("header");
      return { full: document.fullscreenElement?.id ?? null, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
               width: r.width, height: r.height, innerWidth, innerHeight,
               header: h.getBoundingClientRect().height > 0 && document.elementFromPoint(innerWidth / 2, 5) === h.querySelector("h1") };
    });
    for (const toggle of [() => page.keyboard.press("f"), () => page.dblclick("#screen")]) {
      await toggle();
      await page.waitForFunction(() => document.fullscreenElement !== null &&
                                       document.querySelector("header").getBoundingClientRect().height === 0)
        .catch(() => {});  // the checks below say what is wrong
      const on = await state();
      expect(on.full === "stage" && !on.header, `full screen: ${JSON.stringify(on)}`);
      expect(on.left >= 0 && on.top >= 0 && on.right <= on.innerWidth + 0.5 && on.bottom <= on.innerHeight + 0.5 &&
             (Math.abs(on.width - on.innerWidth) < 1 || Math.abs(on.height - on.innerHeight) < 1),
             `the picture does not fill the screen: ${JSON.stringify(on)}`);
      await toggle();
      await page.waitForFunction(() => document.fullscreenElement === null &&
                                       document.querySelector("header").getBoundingClientRect().height > 0)
        .catch(() => {});
      const off = await state();
      expect(off.header, "the page's text is not back");
    }
    expect(await page.evaluate(() => window.mode13.end === null), "a page key reached the program");
    await page.done();
  });

  await check("a tap starts ripple", async () => {
    const { page } = await open("ripple", "", { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("Press any key or tap to start"));
    await animationFrames(page, 20);
    expect(await frameCount(page) === 0, "ripple left its title by itself");
    await page.tap("#screen");
    await waitFrames(page, 5, 5000);
    expect(await page.evaluate(() => window.mode13.keysTaken[0]?.key === " "), "the tap was no space");
    await page.done();
  });

  // Each button press is taken at one frame; the native program with those
  // keys at those frames shows the same last picture, and a different one
  // from the native program without them.
  await check("globe_bump's buttons work as its keys", async () => {
    const frames = 140;
    const { page } = await open("globe_bump", query(`frames=${frames}`));
    await waitFrames(page, 5);
    for (const key of ["+", "+", "+", "6", "6", "-"]) {
      await page.click(`button[data-press="${key}"]`);
      await waitFrames(page, (await frameCount(page)) + 3);
    }
    await ended(page);
    const taken = await page.evaluate(() => window.mode13.keysTaken);
    expect(taken.length === 6 && new Set(taken.map(t => t.frame)).size === 6, `keys taken: ${JSON.stringify(taken)}`);
    const keys = taken.map(t => `${t.frame}:${t.key}`).join(",");
    const data = `${nativeBin}/../data`;
    const native = nativeShot("globe_bump", frames, keys, data, join(scratch, "globe_keys.png"));
    const difference = firstDifference(await sourcePixels(page), native);
    expect(!difference, `with --keys ${keys}: ${difference}`);
    const plain = nativeShot("globe_bump", frames, "", data, join(scratch, "globe_plain.png"));
    expect(firstDifference(plain, native), "the keys changed nothing");
    await page.done();
  });

  await check("globe_bump: + typed grows the globe", async () => {
    const { page } = await open("globe_bump");
    await waitFrames(page, 5);
    const before = await canvasState(page, [0, 0, 160, 100]);
    await page.focus("#screen");
    for (let i = 0; i < 5; ++i) {
      await page.keyboard.type("+");
      await waitFrames(page, (await frameCount(page)) + 2);
    }
    const after = await canvasState(page, [0, 0, 160, 100]);
    expect(after.lit > before.lit * 1.2, `lit pixels ${before.lit} -> ${after.lit}`);
    await page.done();
  });

  // The rate over five seconds' worth of frames, by the times the host gave
  // them (the page's clock, whatever the display's). A busy machine may make
  // it slower, never faster than the cap: the exact pacing is the native
  // host's test on a clock it controls.
  for (const { program, fps } of [{ program: "barrel_a", fps: 0 }, { program: "seraph", fps: 35 }]) {
    const want = fps || 70;
    await check(`${program} runs at most ${want} frames a second${fps ? ` with ?fps=${fps}` : " by default"}`, async () => {
      const { page } = await open(program, fps ? `?fps=${fps}` : "");
      await waitFrames(page, 10);
      const at = () => page.evaluate(() => ({ frames: window.mode13.frames, time: window.mode13.last }));
      const start = await at();
      await waitFrames(page, start.frames + 5 * want, 120000);
      const end = await at();
      const rate = (end.frames - start.frames) * 1000 / (end.time - start.time);
      console.log(`  ${program}: ${rate.toFixed(2)} frames a second`);
      expect(rate > 0 && rate <= 1.03 * want, `${rate.toFixed(2)} frames a second`);
      await page.done();
    });
  }

  await check("pause stops the frame count, resume goes on", async () => {
    const { page } = await open("burrow_b");
    await waitFrames(page, 5);
    await page.keyboard.press("p");
    const paused = (await held(page)).frames;
    // A hundred turns of the host's wait later, not one frame more.
    await held(page, 100);
    expect(await frameCount(page) === paused, "frames went on while paused");
    expect((await page.textContent("#status")).includes("Paused"), "the page does not say it is paused");
    await page.click("#pause");
    await waitFrames(page, paused + 10, 5000);
    expect(await page.evaluate(() => window.mode13.end === null), "a page key reached the program");
    await page.done();
  });

  // While paused, N and the button each step exactly one frame on, and the
  // picture is then the native program's after as many frames.
  await check("one frame steps while paused, to the native picture", async () => {
    const { page } = await open("burrow_b");
    await waitFrames(page, 5);
    expect(await page.isDisabled("#step"), "the step button works while running");
    await page.keyboard.press("p");
    let frames = (await held(page)).frames;
    for (const step of [() => page.keyboard.press("n"), () => page.click("#step")]) {
      const before = await canvasState(page);
      await step();
      await waitFrames(page, frames + 1, 5000);
      const after = await held(page, 20);
      expect(after.frames === frames + 1 && await frameCount(page) === frames + 1,
             `${(await frameCount(page)) - frames} frames for one step`);
      expect((await canvasState(page)).hash !== before.hash, "the step drew nothing new");
      frames += 1;
    }
    expect((await page.textContent("#status")).includes("Paused"), "no longer paused after the steps");
    // Paused with N frames counted, the picture is the one a run to N - 1
    // frames ends on (the count has gone on to the frame being held).
    const native = nativeShot("burrow_b", frames - 1, "", `${nativeBin}/../data`, join(scratch, "burrow_b-steps.png"));
    const difference = firstDifference(await sourcePixels(page), native);
    expect(!difference, `paused after ${frames} frames: ${difference}`);
    await page.done();
  });

  // T lays each table that maps onto the screen over the running canvas in
  // turn, then none: the picture is then as before.
  const tableCases = [
    { program: "burrow_a", tables: ["depth", "angle", "shade"] },
    { program: "ripple", tables: ["slope"] },
    { program: "orbtrace", tables: ["refined"] },
  ];
  for (const { program, tables } of tableCases) {
    await check(`${program}: tables on the picture (${tables.join(", ")}) and off again`, async () => {
      const { page } = await open(program, query("frames=12", keysQuery(withStartKeys(program))));
      await ended(page);
      const shot = async () => {
        await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
        return page.locator("#screen").screenshot();
      };
      const plain = await shot(), seen = [];
      for (const table of [...tables, null]) {
        await page.keyboard.press("t");
        await page.waitForFunction(table => window.mode13.overlayShown === table, table);
        const name = await page.evaluate(() => window.mode13.overlay);
        expect(name === table, `${name} shown, ${table} expected`);
        const picture = await shot();
        expect(table ? !picture.equals(plain) && !seen.some(s => s.equals(picture)) : picture.equals(plain),
               table ? `${table} does not change the canvas` : "the picture is not as before");
        seen.push(picture);
      }
      await page.done();
    });
  }

  // orbtrace's table on the picture is the current frame's: the blocks traced
  // ray by ray, outlined, as the program leaves them after each frame, in
  // both builds. Read off the layer as a letter a block of columns 2..77,
  // rows 6..43: 1 outlined (corner drawn, inside clear), 0 empty, ? anything
  // else. mode13-explain outlines frame 60's (a run of 61 frames) in red.
  const refinedBlocks = () => {
    const layer = window.mode13.tableLayer, drawn = layer.getContext("2d").getImageData(0, 0, 320, 200).data;
    const red = (x, y) => [220, 40, 40, 255].every((v, c) => drawn[4 * (320 * y + x) + c] === v);
    const clear = (x, y) => drawn[4 * (320 * y + x) + 3] === 0;
    let blocks = "";
    for (let y = 24; y < 176; y += 4)
      for (let x = 8; x < 312; x += 4)
        blocks += red(x, y) && red(x + 3, y + 3) && clear(x + 1, y + 1) ? "1"
                : clear(x, y) && clear(x + 3, y + 3) && clear(x + 1, y + 1) ? "0" : "?";
    return { frames: window.mode13.frames, blocks };
  };
  const explainedFrame60 = () => {
    const explained = readPng(readFileSync(join(site, "effects/orbtrace/refined.png")));
    let blocks = "";
    for (let yq = 6; yq <= 43; ++yq)
      for (let xq = 2; xq <= 77; ++xq) {
        const at = explained.channels * (explained.width * (38 + 8 * yq) + 56 + 8 * xq);
        blocks += [220, 40, 40].every((v, c) => explained.samples[at + c] === v) ? "1" : "0";
      }
    return blocks;
  };
  // On from frame 5 to the end, paused and stepped on the way: on all along,
  // or off while the frames after the step go by and on again at the end.
  const followCases = threadCases.filter(({ program }) => program === "orbtrace").flatMap(({ folder, build }) =>
    [{ folder, build, away: false }, { folder, build, away: true }]);
  for (const { folder, build, away } of followCases) {
    await check(`${build}: the table on the picture outlines the current frame's refined blocks` +
                (away ? ", off for a while" : ""), async () => {
      const frame60 = explainedFrame60();
      expect(frame60.includes("1") && frame60.includes("0"), "mode13-explain's frame 60 has no outlines to compare");
      const { page } = await open("orbtrace", query("frames=61", "fps=20"), {}, folder);
      await waitFrames(page, 5);
      await page.keyboard.press("t");
      await page.waitForFunction(() => window.mode13.overlayShown === "refined");
      // Paused, then one frame on: the outline is redrawn for the new frame.
      await page.keyboard.press("p");
      await held(page);  // the host holds at its next frame
      const still = await page.evaluate(refinedBlocks);
      await page.keyboard.press("n");
      await page.waitForFunction(`(${refinedBlocks})().blocks !== ${JSON.stringify(still.blocks)}`)
        .catch(() => { throw new Error(`one frame on from frame ${still.frames}, the outline is as it was`); });
      const stepped = await page.evaluate(refinedBlocks);
      for (const { frames, blocks } of [still, stepped])
        expect(!blocks.includes("?") && blocks.includes("1"), `frame ${frames}: not outlines of blocks: ${blocks}`);
      expect(stepped.blocks !== frame60, `frame ${stepped.frames} outlines frame 60's blocks`);
      if (away) {
        await page.keyboard.press("t");
        await page.waitForFunction(() => window.mode13.overlayShown === null);
      }
      await page.keyboard.press("p");
      await ended(page);
      if (away) {
        await page.keyboard.press("t");
        await page.waitForFunction(() => window.mode13.overlayShown === "refined");
      }
      // The last frame, 60, outlined as natively.
      const last = await page.evaluate(refinedBlocks);
      expect(last.frames === 61, `ended after ${last.frames} frames`);
      const first = [...last.blocks].findIndex((b, i) => b !== frame60[i]);
      expect(first < 0, `block (${2 + first % 76}, ${6 + Math.floor(first / 76)}): ${last.blocks[first]} on the page, ` +
                        `${frame60[first]} natively`);
      await page.done();
    });
  }

  // The keys pressed and the frame reached, as an address: opened, the host
  // plays them again to the same picture.
  await check("a link to this moment reopens on the same picture", async () => {
    const { page } = await open("globe_bump");
    await waitFrames(page, 5);
    for (const key of ["+", "+", "6", "6", "-"]) {
      await page.click(`button[data-press="${key}"]`);
      await waitFrames(page, (await frameCount(page)) + 3);
    }
    await page.keyboard.press("p");
    await held(page);
    const shown = await sourcePixels(page);
    await page.keyboard.press("m");
    const moment = await page.evaluate(() => window.mode13.moment);
    expect(/[?&]frames=\d+/.test(moment) && /[?&]keys=/.test(moment), `the link: ${moment}`);
    expect((await page.getAttribute("#status a", "href")) === moment, "the link is not on the page");
    const again = await page.context().newPage();
    await again.goto(moment);
    await ended(again);
    const difference = firstDifference(await sourcePixels(again), shown);
    expect(!difference, `${moment}: ${difference}`);
    await page.done();
  });

  // Each page's previous and next links: around all eleven in their order.
  await check("previous and next go round every effect", async () => {
    for (const [i, program] of programs.entries()) {
      const text = await (await fetch(`${base}/${program}.html`)).text();
      const link = id => (text.match(new RegExp(`id="${id}" href="([^"]+)\\.html"`)) || [])[1];
      const [previous, next] = [programs.at(i - 1), programs[(i + 1) % programs.length]];
      expect(link("previous") === previous && link("next") === next,
             `${program}: previous ${link("previous")}, next ${link("next")}`);
    }
  });

  // Play all (from the index): from the first effect, each after its title
  // card, for ?tour=SECONDS of its frames, to the last, which says the tour
  // is over.
  await check("the tour visits all eleven after their title cards", async () => {
    const { page } = await open("index");
    expect(await page.getAttribute("text=play all", "href") === `${programs[0]}.html?tour=10`, "no play-all link");
    await page.goto(`${base}/${programs[0]}.html?tour=1`);
    const visited = [], cards = [];
    page.on("load", () => {
      visited.push(new URL(page.url()).pathname.split("/").pop().replace(".html", ""));
      cards.push(page.waitForFunction(() => window.mode13.tour?.card === true, null, { timeout: 10000 }).then(() => true, () => false));
    });
    visited.push(programs[0]);
    // The first card: the gallery film's, its name in yellow (14) and its
    // summary in grey (7) on black, in the default palette.
    await page.waitForFunction(() => window.mode13.tour?.card && window.mode13.frame.shown);
    const card = await page.evaluate(() => ({ colours: [...new Set(window.mode13.frame.indices)].sort((a, b) => a - b),
                                             yellow: Array.from(window.mode13.frame.palette.slice(42, 45)) }));
    expect(card.colours.join() === "0,7,14" && card.yellow.join() === "255,255,85", `the card: ${JSON.stringify(card)}`);
    cards.push(true);
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("tour is over"),
                               null, { timeout: 240000 });
    expect(visited.join(" ") === programs.join(" "), `visited: ${visited.join(" ")}`);
    const seen = await Promise.all(cards);
    expect(seen.every(card => card), `title cards seen: ${seen}`);
    await page.done();
  });

  await check("the saved picture is the native --screenshot in pixels and palette", async () => {
    const frames = 40, shot = join(scratch, "seraph-native.png");
    nativeShot("seraph", frames, "", `${nativeBin}/../data`, shot);
    const { page } = await open("seraph", `?frames=${frames}`);
    await ended(page);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    expect(download.suggestedFilename().endsWith(".png"), download.suggestedFilename());
    const saved = readPng(readFileSync(await download.path())), native = readPng(readFileSync(shot));
    expect(saved.width === 320 && saved.height === 200 && saved.channels === 1 && saved.palette, "not a 320x200 indexed PNG");
    expect(Buffer.from(saved.samples).equals(Buffer.from(native.samples)), "the pixels differ");
    expect(saved.palette.equals(native.palette), "the palettes differ");
    await page.done();
  });

  // Each frame the program presents is one frame period of the video, on
  // the host's timeline whatever the display's refresh: N frames recorded
  // give N frames over N/70 s, at 1600x1200; VP9 in WebM where the browser
  // encodes no H.264; the display's frames through MediaRecorder where it has
  // no WebCodecs.
  const recordCases = [
    { how: "H.264 in MP4", codec: "h264", file: "mp4", exact: true },
    { how: "VP9 in WebM without an H.264 encoder", codec: "vp9", file: "webm", exact: true, init: () => {
      const supported = VideoEncoder.isConfigSupported.bind(VideoEncoder);
      VideoEncoder.isConfigSupported = config => config.codec.startsWith("avc1") ? Promise.resolve({ supported: false }) : supported(config);
    } },
    { how: "MediaRecorder without WebCodecs", codec: "vp9", file: "webm", exact: false, init: () => { delete window.VideoEncoder; } },
  ];
  for (const { how, codec, file, exact, init } of recordCases) {
    await check(`R records at 1600x1200: ${how}${exact ? ", each frame 1/70 s" : ""}`, async () => {
      const { page } = await open("burrow_a", "", { init });
      await waitFrames(page, 5);
      await page.keyboard.press("r");
      await page.waitForFunction(() => document.getElementById("record").textContent.startsWith("Stop"));
      await waitFrames(page, (await frameCount(page)) + 40);
      const [download] = await Promise.all([page.waitForEvent("download", { timeout: 60000 }), page.keyboard.press("r")]);
      const recorded = await page.evaluate(() => window.mode13.recorded);
      expect(download.suggestedFilename() === `burrow_a.${file}`, download.suggestedFilename());
      const probe = spawnSync("ffprobe", ["-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "json", await download.path()],
        { encoding: "utf8" });
      expect(probe.status === 0, `ffprobe: ${probe.stderr}`);
      const { streams: [stream], format } = JSON.parse(probe.stdout);
      expect(stream.codec_name === codec && stream.width === 1600 && stream.height === 1200,
             `${stream.codec_name} ${stream.width}x${stream.height}`);
      if (exact) {
        expect(recorded.frames >= 40 && Number(stream.nb_read_frames) === recorded.frames,
               `${stream.nb_read_frames} frames decoded of ${recorded.frames} recorded`);
        const seconds = Number(format.duration), want = recorded.frames / 70;
        console.log(`     recorded ${stream.codec_name}, ${stream.width}x${stream.height}, ${stream.nb_read_frames} frames, ${seconds} s`);
        expect(Math.abs(seconds - want) <= 0.5 / 70, `${seconds} s for ${recorded.frames} frames (${want.toFixed(3)} s)`);
      } else {
        expect(Number(stream.nb_read_frames) > 0, "no frames");
      }
      expect(await page.evaluate(() => window.mode13.end === null), "a page key reached the program");
      await page.done();
    });
  }

  // The last seconds as a GIF in the program's palette at its true speed:
  // every second frame, its delays (in hundredths) adding up to 2/70 s each.
  await check("Save GIF keeps the last frames at their speed", async () => {
    const { page } = await open("ripple", query(keysQuery(withStartKeys("ripple"))));
    await waitFrames(page, 100);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#gif")]);
    const gif = readFileSync(await download.path());
    expect(gif.toString("latin1", 0, 6) === "GIF89a", "no GIF header");
    const probe = spawnSync("ffprobe", ["-v", "error", "-count_frames", "-show_entries",
      "stream=width,height,nb_read_frames:format=duration", "-of", "json", await download.path()], { encoding: "utf8" });
    expect(probe.status === 0, `ffprobe: ${probe.stderr}`);
    const { streams: [stream], format } = JSON.parse(probe.stdout), kept = await page.evaluate(() => window.mode13.gif.frames);
    expect(stream.width === 320 && stream.height === 200 && Number(stream.nb_read_frames) === kept,
           `${stream.width}x${stream.height}, ${stream.nb_read_frames} frames of ${kept}`);
    expect(Math.abs(Number(format.duration) - kept * 2 / 70) <= 0.011, `${format.duration} s for ${kept} frames`);
    await page.done();
  });

  // ?look=crt draws the window's crt shader in WebGL: on the grey pattern of
  // the window's looks test, scan lines (row-to-row changes well above
  // sharp's) and, at 960x720, the window's own crt picture within a few
  // levels.
  await check("?look=crt shows the scan-line raster and matches the window's crt", async () => {
    const { grab, source } = windowCrt(scratch);
    const { page } = await open("scanfield", "?look=crt", { viewport: { width: 1366, height: 900 } });
    await waitFrames(page, 3);
    await page.waitForFunction(() => window.mode13.crt !== undefined);
    expect(await page.evaluate(() => window.mode13.crt), "no WebGL crt in the page");
    await page.evaluate(rgb => {
      Module.onPresent = () => {};
      const image = new ImageData(320, 200), bytes = Uint8Array.from(atob(rgb), c => c.charCodeAt(0));
      for (let i = 0; i < 320 * 200; ++i) image.data.set([bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 255], 4 * i);
      mode13.source.getContext("2d").putImageData(image, 0, 0);
      mode13.dirty = true;
    }, Buffer.from(source).toString("base64"));
    const shown = async () => {
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      return readPng(await page.locator("#screen").screenshot());
    };
    const crt = rowToRow(await shown());
    await page.selectOption("#look", "sharp");
    const sharp = rowToRow(await shown());
    const window = rowToRow({ ...grab, samples: grab.rgb, channels: 3 });
    expect(crt > 4 * sharp + 1 && crt > 0.5 * window,
           `row-to-row change ${crt.toFixed(2)} in crt, ${sharp.toFixed(2)} in sharp, ${window.toFixed(2)} in the window's crt`);
    const drawn = readPng(Buffer.from(await page.evaluate(() => {
      const canvas = document.createElement("canvas");
      [canvas.width, canvas.height] = [960, 720];
      mode13.drawLook("crt", canvas, 960, 720);
      return canvas.toDataURL("image/png").split(",")[1];
    }), "base64"));
    expect(grab.width === 960 && grab.height === 720, `the window is ${grab.width}x${grab.height}`);
    let sum = 0, worst = 0, far = 0;
    for (let i = 0; i < 960 * 720; ++i)
      for (let c = 0; c < 3; ++c) {
        const d = Math.abs(drawn.samples[i * drawn.channels + c] - grab.rgb[3 * i + c]);
        sum += d;
        worst = Math.max(worst, d);
        far += d > 8;
      }
    const mean = sum / (960 * 720 * 3);
    console.log(`     crt: page against window mean ${mean.toFixed(3)}, at most ${worst}; row-to-row ${crt.toFixed(2)} (sharp ${sharp.toFixed(2)}, window ${window.toFixed(2)})`);
    expect(mean <= 1.5 && far <= 0.001 * 960 * 720 * 3,
           `page against window: mean difference ${mean.toFixed(3)}, ${far} samples off by more than 8, at most ${worst}`);
    await page.done();
  });

  // The pixel look: every source row and column a whole number of device
  // pixels, all alike and unblended; the look's key L goes pixel -> sharp ->
  // crt -> pixel.
  await check("?look=pixel shows whole multiples, and L goes through the looks", async () => {
    const { page } = await open("globe_bump", "?look=pixel", { viewport: { width: 1366, height: 768 } });
    await waitFrames(page, 3);
    for (const across of [false, true]) {
      const seen = await stripes(page, across);
      expect(seen.every(s => s.sum === seen[0].sum && s.full === s.sum && s.sum >= 2),
             `${across ? "columns" : "rows"}: ${JSON.stringify(seen.slice(0, 4))}`);
    }
    const looks = [];
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press("l");
      looks.push(await page.evaluate(() => `${window.mode13.look}/${document.getElementById("look").value}`));
    }
    expect(looks.join(" ") === "sharp/sharp crt/crt pixel/pixel", looks.join(" "));
    expect(await page.evaluate(() => window.mode13.end === null), "a page key reached the program");
    await page.done();
  });

  // Without WebGL the crt look says so and shows the sharp picture.
  await check("?look=crt without WebGL falls back to sharp", async () => {
    const noWebGl = () => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/.test(type) ? null : getContext.call(this, type, ...rest);
      };
    };
    const { page } = await open("scanfield", "?look=crt&frames=20", { init: noWebGl, viewport: { width: 1366, height: 768 } });
    await ended(page);
    await page.waitForFunction(() => window.mode13.crt !== undefined);
    expect(await page.evaluate(() => window.mode13.crt === false), "a crt without WebGL");
    expect((await page.textContent("#look-note")).includes("no WebGL"), "the page does not say why crt looks sharp");
    const shot = async () => {
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      return page.locator("#screen").screenshot();
    };
    const crt = await shot();
    await page.selectOption("#look", "sharp");
    expect(crt.equals(await shot()), "the fallback is not the sharp picture");
    await page.done();
  });

  // A picture converted in the page gives the bytes the effect's target of
  // mode13-convert writes for that file (fitted for the effect: burrow_a's
  // tile, what ripple shows), it alone is replaced, and the effect's frame on
  // it equals the native program's on that file; "Back to the default
  // picture" restores the packaged one. Through the file chooser, or by
  // dropping it onto the picture for a program of one file.
  const ownCases = [
    { program: "barrel_a", file: "DIST10.RAW", convert: ["barrel_a", "--shape"], image: "seraph/docs/stills/seraph.png", drop: false },
    { program: "ripple", file: "ANGELS.PKQ", convert: ["ripple"], image: "barrel/docs/stills/barrel_b.png", drop: true },
    { program: "burrow_a", file: "ANGELS.PKQ", convert: ["burrow_a"], image: "globe_bump/docs/stills/globe_bump.png", drop: false },
  ];
  for (const { program, file, convert, image, drop } of ownCases) {
    await check(`${program}: your own picture as ${file} (${drop ? "dropped" : "chosen"})`, async () => {
      const frames = 30, keys = withStartKeys(program);
      const mine = join(scratch, `${program}-data`);
      cpSync(`${nativeBin}/../data`, mine, { recursive: true });
      const converted = spawnSync(`${nativeBin}/mode13-convert`, [...convert, join(root, image), mine], { encoding: "utf8" });
      expect(converted.status === 0, `mode13-convert: ${converted.stderr}`);
      const { page } = await open(program, query(keysQuery(keys)));
      await waitFrames(page, 3);
      const reloaded = page.waitForEvent("load");
      if (drop) {
        const transfer = await page.evaluateHandle(bytes => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([Uint8Array.from(atob(bytes), c => c.charCodeAt(0))], "mine.png", { type: "image/png" }));
          return transfer;
        }, readFileSync(join(root, image)).toString("base64"));
        await page.dispatchEvent("#stage", "drop", { dataTransfer: transfer });
      } else {
        await page.click("#own");
        await page.setInputFiles(`input[data-file="${file}"]`, join(root, image));
      }
      await reloaded;
      const stored = await page.evaluate(key => sessionStorage.getItem(key), `mode13:${program}:${file}`);
      expect(stored && Buffer.from(stored, "base64").equals(readFileSync(join(mine, file))),
             `not the bytes mode13-convert ${convert.join(" ")} writes`);
      expect(await page.evaluate(() => sessionStorage.length === 1), "more than the one file replaced");
      expect(await page.isVisible("#default"), "no way back to the default picture");
      await page.goto(`${base}/${program}.html${query(`frames=${frames}`, keysQuery(keys))}`);
      await ended(page);
      const native = nativeShot(program, frames, keys, mine, join(scratch, `${program}-mine.png`));
      const difference = firstDifference(await sourcePixels(page), native);
      expect(!difference, `on the converted file: ${difference}`);
      const back = page.waitForEvent("load");
      await page.click("#default");
      await back;
      expect(await page.evaluate(() => sessionStorage.length === 0), "the own picture is still stored");
      expect(!(await page.isVisible("#default")), "still offers the way back");
      await page.done();
    });
  }

  // What a page loads before anyone asks for the converter.
  await check("every page loads at most 250 KB of JavaScript and WebAssembly", async () => {
    const heaviest = [];
    for (const program of programs) {
      const { page } = await open(program, query(keysQuery(withStartKeys(program))));
      await waitFrames(page, 2);
      const loaded = await page.evaluate(() => performance.getEntriesByType("resource")
        .filter(r => /\.(js|wasm)$/.test(new URL(r.name).pathname))
        .map(r => ({ name: new URL(r.name).pathname.split("/").pop(), size: r.encodedBodySize })));
      const total = loaded.reduce((sum, r) => sum + r.size, 0);
      expect(!loaded.some(r => r.name.startsWith("convert")), `${program} loads the converter unasked`);
      expect(loaded.length >= 2 && total <= 250000, `${program}: ${total} bytes (${loaded.map(r => r.name).join(", ")})`);
      heaviest.push([total, program]);
      await page.done();
    }
    heaviest.sort((a, b) => b[0] - a[0]);
    console.log(`     heaviest: ${heaviest[0][1]}, ${heaviest[0][0]} bytes of JavaScript and WebAssembly`);
  });

  await check("burrow_a: the first key shows the count, the second ends", async () => {
    const { page } = await open("burrow_a");
    await waitFrames(page, 10);
    await page.focus("#screen");
    await page.keyboard.type("a");
    await page.waitForFunction(() => document.getElementById("status").textContent.includes("Press any key or tap to go on"));
    expect(await page.evaluate(() => window.mode13.end === null), "ended on the first key");
    const text = await canvasState(page, [0, 0, 80, 8]);
    expect(text.lit > 0, "no frame count at the top left");
    await page.keyboard.type("b");
    await ended(page, 10000);
    const end = await page.evaluate(() => window.mode13.end);
    expect(end.code === 0 && !end.endedByHost, JSON.stringify(end));
    expect((await page.textContent("#status")).startsWith("Finished"), "the page does not say it finished");
    expect(await page.isVisible("#again"), "no run-again button");
    await page.done();
  });

  await check("orbtrace_fx finishes its 801 frames and reports the end", async () => {
    const { page } = await open("orbtrace_fx", "?fps=0");
    await ended(page, 120000);
    const state = await page.evaluate(() => ({ end: window.mode13.end, frames: window.mode13.frames }));
    expect(state.frames === 801, `${state.frames} frames`);
    expect(state.end.code === 0, `status ${state.end.code}`);
    expect((await page.textContent("#exit")).includes("exit status 0"), "no exit status on the page");
    await page.done();
  });

  await check("a stop on a damaged data file is shown in full", async () => {
    const { page } = await open("burrow_a", "", {}, `${host}/damaged`);
    await ended(page, 10000);
    const end = await page.evaluate(() => window.mode13.end);
    expect(end.code === 1 && !end.endedByHost, JSON.stringify(end));
    const status = await page.textContent("#status");
    expect(status.includes("Stopped: burrow_a: Bad file mode: ANGELS.PKQ"), `status: ${status}`);
    expect((await page.textContent("#messages")).includes("Bad file mode: ANGELS.PKQ"), "message not in the details");
    await page.done();
  });

  await check("an option error is shown in full", async () => {
    const { page } = await open("seraph", "?keys=nonsense");
    await ended(page, 10000);
    const end = await page.evaluate(() => window.mode13.end);
    expect(end.code === 2, `status ${end.code}`);
    expect((await page.textContent("#messages")).includes("--keys: unknown key"), "message not shown");
    await page.done();
  });

  // Frame times uncapped, beside the native ones (a report, not a test).
  if (!only) console.log("\nframe time uncapped (ms): browser | native");
  for (const program of programs.filter(p => !only && !facts.get(p).rayTracer && facts.get(p).pacedFps === 0)) {
    const keys = withStartKeys(program);
    const { page } = await open(program, query("fps=0", keysQuery(keys)));
    await waitFrames(page, 300, 60000);
    const web = await page.evaluate(() => window.mode13.frameTime());
    await page.done();
    const run = spawnSync(`${nativeBin}/${program}`,
      ["--headless", "--frames", "300", "--stats", ...(keys ? ["--keys", keys] : []),
       "--data", `${nativeBin}/../data`], { encoding: "utf8" });
    const native = (run.stderr.match(/([\d.]+) ms a frame/) || ["", "?"])[1];
    const ratio = Number(native) > 0 ? ` (${(web / Number(native)).toFixed(1)}x)` : "";
    console.log(`  ${program.padEnd(12)} ${web.toFixed(4)} | ${native.trim()}${ratio}`);
  }
} finally {
  await browser.close();
  server.kill();
  plainServer.kill();
  rmSync(scratch, { recursive: true, force: true });
}

console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
