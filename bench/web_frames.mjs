// Browser frame times against native ones, measured in pairs: a run in
// headless Chromium and a native headless run one right after the other
// (their order alternating), so that both see the same machine. Per program:
// the median ratio of the pairs with the lowest and highest, against the
// limit of 1.8 times native. Uncapped, FRAMES frames a run (a ray tracer: its
// whole run); scanfield is left out (uncapped, its own delay paces it).
//
// usage: node bench/web_frames.mjs SITE_DIR NATIVE_BIN_DIR [PAIRS] [FRAMES] [PROGRAMS]
// (PROGRAMS: a comma list of the programs to measure, all by default; it may
// also come before the numbers, e.g. `... build/bin ripple,seraph`)
// (playwright-core from tests/web: `npm ci` there first; CHROMIUM names the
// browser when it is not `chromium` on the PATH)
import { spawnSync } from "node:child_process";
import { createReadStream, existsSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize, resolve, sep } from "node:path";

// The numbers are PAIRS and FRAMES in this order; the comma list may come
// anywhere after the directories.
const [site, nativeBin, ...rest] = process.argv.slice(2);
const isNumber = text => /^\d+$/.test(text);
const [pairArg = "5", frameArg = "10000"] = rest.filter(isNumber);
const only = rest.filter(text => !isNumber(text)).join(",");
const pairs = Number(pairArg), frames = Number(frameArg);
const chosen = only.split(",").filter(name => name);
if (!site || !nativeBin || !(pairs >= 5) || !(frames >= 2)) {
  console.error("usage: node bench/web_frames.mjs SITE_DIR NATIVE_BIN_DIR [PAIRS >= 5] [FRAMES >= 2] [PROGRAM,...]");
  process.exit(2);
}
const { chromium } = createRequire(new URL("../tests/web/package.json", import.meta.url))("playwright-core");
const limit = 1.8;

// name, summary, keys, start keys, data files, ray tracer (1/0), own frame rate
const listing = spawnSync(join(nativeBin, "mode13-list"), ["--tsv"], { encoding: "utf8" });
if (listing.status !== 0) throw new Error(`${nativeBin}/mode13-list --tsv: status ${listing.status}`);
const programs = listing.stdout.trim().split("\n").map(line => line.split("\t"))
  .map(([name, , , startKeys, , rayTracer, pacedFps]) => ({ name, startKeys, rayTracer: rayTracer === "1",
                                                          paced: Number(pacedFps) > 0 }))
  .filter(p => !p.paced && (chosen.length === 0 || chosen.includes(p.name)));
const unknown = chosen.filter(name => !programs.some(p => p.name === name));
if (unknown.length) {
  console.error(`web_frames.mjs: not a program measured here: ${unknown.join(", ")}`);
  process.exit(2);
}

// The site's files on a port of this machine.
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".css": "text/css" };
const root = resolve(site);
const server = createServer((request, response) => {
  const path = join(root, normalize(decodeURIComponent(new URL(request.url, "http://x").pathname)));
  if (!path.startsWith(root + sep) || !existsSync(path)) { response.writeHead(404).end(); return; }
  response.writeHead(200, { "Content-Type": types[extname(path)] || "application/octet-stream" });
  createReadStream(path).pipe(response);
});
await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;
const chromiumPath = process.env.CHROMIUM ||
  spawnSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).stdout.trim();
const browser = await chromium.launch({ executablePath: chromiumPath,
                                        args: ["--disable-gpu", "--no-first-run"] });

// Mean frame time in ms of one browser run and of one native run.
async function inBrowser(program) {
  const query = new URLSearchParams({ fps: "0" });
  if (!program.rayTracer) query.set("frames", String(frames));
  if (program.startKeys) query.set("keys", program.startKeys);
  const page = await browser.newPage();
  await page.goto(`${base}/${program.name}.html?${query}`);
  await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 300000 });
  const ms = await page.evaluate(() => window.mode13.frameTime());
  await page.close();
  return ms;
}
function natively(program) {
  const args = ["--headless", "--fps", "0", "--stats", "--data", join(nativeBin, "..", "data")];
  if (!program.rayTracer) args.push("--frames", String(frames));
  if (program.startKeys) args.push("--keys", program.startKeys);
  const run = spawnSync(join(nativeBin, program.name), args, { encoding: "utf8" });
  const found = run.stderr.match(/([\d.]+) ms a frame/);
  if (run.status !== 0 || !found) throw new Error(`${program.name}: native run failed: ${run.stderr}`);
  return Number(found[1]);
}

const median = values => {
  const sorted = [...values].sort((a, b) => a - b), n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const digits = ms => Math.max(0, 2 - Math.floor(Math.log10(ms)));
try {
  console.log(`browser against native, uncapped, ${pairs} pairs a program, ${frames} frames a run ` +
              "(a ray tracer: its whole run); frame times in ms, medians");
  console.log("| program | browser (ms) | native (ms) | browser / native, median (min-max) | at most 1.8 |");
  console.log("|---|---:|---:|---:|---|");
  for (const program of programs) {
    await inBrowser(program);  // the page's files in the cache first
    const web = [], native = [], ratios = [];
    for (let pair = 0; pair < pairs; ++pair) {
      let w, n;
      if (pair % 2 === 0) { w = await inBrowser(program); n = natively(program); }
      else { n = natively(program); w = await inBrowser(program); }
      web.push(w); native.push(n); ratios.push(w / n);
    }
    const m = median(ratios), w = median(web), n = median(native);
    console.log(`| \`${program.name}\` | ${w.toFixed(digits(w))} | ${n.toFixed(digits(n))} | ` +
                `${m.toFixed(2)} (${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}) | ` +
                `${m <= limit ? "yes" : "no"} |`);
  }
} finally {
  await browser.close();
  server.close();
}
