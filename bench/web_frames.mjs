// Browser frame times against native ones, measured in pairs: a run in
// headless Chromium and a native headless run one right after the other
// (their order alternating), so that both see the same machine. Per program:
// the median ratio of the pairs with the lowest and highest, over the whole
// run and over its frames after the first half (rounded down to a power of
// two): the browser starts a program on quickly compiled code and swaps in
// its optimised code some milliseconds later, which the second figure leaves
// out. A ray tracer's frames differ from one another, so it has the first
// only. The limit is 1.5 times native, on the second figure where there is
// one. Each pair also has a native run with 128-bit vectors only, as the
// page's WebAssembly has (the C library told that the processor lacks AVX2,
// which the programs' AVX2 paths ask it about): the browser against that
// run is the cost of WebAssembly itself, the rest is the vectors' width (a
// program whose only native vectors are AVX2 ones draws the plain way in that
// run, which the page's 128-bit vectors beat: a ratio below 1).
// Uncapped, FRAMES frames a run (a ray tracer: its whole run); scanfield is
// left out (uncapped, its own delay paces it). The pages are served
// cross-origin isolated, as ./web.sh --serve does, so the ray tracers run on
// threads.
//
// usage: node bench/web_frames.mjs SITE_DIR NATIVE_BIN_DIR [PAIRS] [FRAMES] [PROGRAMS]
// (PROGRAMS: a comma list of the programs to measure; all by default. It may
// come right after NATIVE_BIN_DIR: the counts are told from it by being numbers)
// (playwright-core from tests/web: `npm ci` there first; CHROMIUM names the
// browser when it is not `chromium` on the PATH)
import { spawnSync } from "node:child_process";
import { createReadStream, existsSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize, resolve, sep } from "node:path";

const [site, nativeBin, ...rest] = process.argv.slice(2);
const counts = rest.filter(arg => /^\d+$/.test(arg)), lists = rest.filter(arg => !/^\d+$/.test(arg));
const [pairArg = "5", frameArg = "10000"] = counts, [only = ""] = lists;
const pairs = Number(pairArg), frames = Number(frameArg);
const chosen = only.split(",").filter(name => name);
if (!site || !nativeBin || !(pairs >= 5) || !(frames >= 2) || counts.length > 2 || lists.length > 1) {
  console.error("usage: node bench/web_frames.mjs SITE_DIR NATIVE_BIN_DIR [PAIRS >= 5] [FRAMES >= 2] [PROGRAM,...]");
  process.exit(2);
}
const { chromium } = createRequire(new URL("../tests/web/package.json", import.meta.url))("playwright-core");
const limit = 1.5;
// The first frame of the browser's steady figure.
const steadyFrom = 2 ** Math.floor(Math.log2(frames / 2));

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
  response.writeHead(200, { "Content-Type": types[extname(path)] || "application/octet-stream",
                            "Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp",
                            "Cross-Origin-Resource-Policy": "same-origin" });
  createReadStream(path).pipe(response);
});
await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}`;
const chromiumPath = process.env.CHROMIUM ||
  spawnSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).stdout.trim();
const browser = await chromium.launch({ executablePath: chromiumPath,
                                        args: ["--disable-gpu", "--no-first-run"] });

// Mean frame time in ms of one browser run (over the whole run, and after
// frame steadyFrom) and of one native run.
async function inBrowser(program) {
  const query = new URLSearchParams({ fps: "0" });
  if (!program.rayTracer) query.set("frames", String(frames));
  if (program.startKeys) query.set("keys", program.startKeys);
  const page = await browser.newPage();
  await page.goto(`${base}/${program.name}.html?${query}`);
  await page.waitForFunction(() => window.mode13.end !== null, null, { timeout: 300000 });
  const ms = await page.evaluate(from => [window.mode13.frameTime(), window.mode13.frameTime(from)], steadyFrom);
  await page.close();
  return ms;
}
function natively(program, vectors128 = false) {
  const args = ["--headless", "--fps", "0", "--stats", "--data", join(nativeBin, "..", "data")];
  if (!program.rayTracer) args.push("--frames", String(frames));
  if (program.startKeys) args.push("--keys", program.startKeys);
  const env = vectors128 ? { ...process.env, GLIBC_TUNABLES: "glibc.cpu.hwcaps=-AVX2" } : process.env;
  const run = spawnSync(join(nativeBin, program.name), args, { encoding: "utf8", env });
  const found = run.stderr.match(/([\d.]+) ms a frame/);
  if (run.status !== 0 || !found) throw new Error(`${program.name}: native run failed: ${run.stderr}`);
  return Number(found[1]);
}

const median = values => {
  const sorted = [...values].sort((a, b) => a - b), n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
};
const digits = ms => Math.max(0, 2 - Math.floor(Math.log10(ms)));
const ms = value => value.toFixed(digits(value));
const ratio = values => `${median(values).toFixed(2)} (${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)})`;
try {
  console.log(`browser against native, uncapped, ${pairs} pairs a program, ${frames} frames a run ` +
              `(a ray tracer: its whole run); frame times in ms, medians; "steady": the browser's frames ` +
              `after frame ${steadyFrom}`);
  console.log("| program | browser (ms) | browser, steady (ms) | native (ms) | native, 128-bit (ms) " +
              "| browser / native, median (min-max) | steady / native | steady / native 128-bit " +
              `| at most ${limit} |`);
  console.log("|---|---:|---:|---:|---:|---:|---:|---:|---|");
  for (const program of programs) {
    await inBrowser(program);  // the page's files in the cache first
    const web = [], steady = [], native = [], native128 = [], ratios = [], steadyRatios = [], ratios128 = [];
    for (let pair = 0; pair < pairs; ++pair) {
      let w, n, n128;
      if (pair % 2 === 0) { w = await inBrowser(program); n = natively(program); n128 = natively(program, true); }
      else { n128 = natively(program, true); n = natively(program); w = await inBrowser(program); }
      web.push(w[0]); steady.push(w[1]); native.push(n); native128.push(n128);
      const judged = program.rayTracer ? w[0] : w[1];
      ratios.push(w[0] / n); steadyRatios.push(judged / n); ratios128.push(judged / n128);
    }
    const steadyText = text => program.rayTracer ? "" : text();
    console.log(`| \`${program.name}\` | ${ms(median(web))} | ${steadyText(() => ms(median(steady)))} | ` +
                `${ms(median(native))} | ${ms(median(native128))} | ${ratio(ratios)} | ` +
                `${steadyText(() => ratio(steadyRatios))} | ${ratio(ratios128)} | ` +
                `${median(steadyRatios) <= limit ? "yes" : "no"} |`);
  }
} finally {
  await browser.close();
  server.close();
}
