// ./web.sh --watch scanfield on a copy of the tree, its page open in headless
// Chromium: a save that changes a colour constant of scanfield's folder
// rebuilds the page, which reloads itself and shows the new colour; a save
// that does not compile prints the compiler's error and leaves the page as
// it was; ending the loop ends its server.
//
// usage: node web_watch_test.mjs SOURCE_DIR WORK_DIR
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const [source, work] = process.argv.slice(2).map(p => p && resolve(p));
if (!source || !work) {
  console.error("usage: node web_watch_test.mjs SOURCE_DIR WORK_DIR");
  process.exit(2);
}
const fail = message => { throw new Error(message); };
const generous = 600000;  // ms: a first emscripten build on a busy machine
const patient = 120000;   // ms: a page's load, its frames, its reload on a busy machine

rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
const tree = join(work, "tree");
const copy = spawnSync(join(source, "tests/support/tree_copy.sh"), [source, tree, "all"], { stdio: "inherit" });
if (copy.status !== 0) fail("the copy of the tree did not build");
// The page's npm libraries from the tree's own install, not from the registry.
symlinkSync(join(source, "tests/web/node_modules"), join(tree, "tests/web/node_modules"));

const port = await new Promise(done => {
  const server = createServer().listen(0, "127.0.0.1", () => {
    const { port } = server.address();
    server.close(() => done(port));
  });
});
let said = "";
const loop = spawn(join(tree, "web.sh"), ["--watch", "scanfield", "--serve", String(port)],
                   { cwd: tree, env: { ...process.env, JOBS: process.env.JOBS ?? "8" } });
for (const stream of [loop.stdout, loop.stderr]) stream.on("data", chunk => { said += chunk; });
const ended = new Promise(done => loop.on("exit", (code, signal) => done({ code, signal })));
// Resolves once the loop has said a line matching `pattern` after `from`.
async function saying(pattern, from = 0, timeout = generous) {
  const until = Date.now() + timeout;
  while (!pattern.test(said.slice(from))) {
    if (loop.exitCode !== null) fail(`web.sh ended (${loop.exitCode}) before saying ${pattern}:\n${said}`);
    if (Date.now() > until) fail(`web.sh never said ${pattern}:\n${said}`);
    await new Promise(r => setTimeout(r, 200));
  }
}

const findChromium = () => process.env.CHROMIUM ||
  ["chromium", "chromium-browser", "google-chrome"].map(name =>
    spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim()).find(p => p) ||
  fail("no chromium on PATH (set CHROMIUM to its path)");
const browser = await chromium.launch({ executablePath: findChromium(), args: ["--disable-gpu", "--no-first-run"] });
try {
  await saying(/watching scanfield\//);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(error.message));
  let loads = 0;
  page.on("load", () => { ++loads; });
  // The server answers once it is up; then the page.
  for (let tries = 0; ; ++tries) {
    const up = await fetch(`http://127.0.0.1:${port}/scanfield.version`).then(r => r.ok, () => false);
    if (up) break;
    if (tries > 600) fail("the page server never answered");
    await new Promise(r => setTimeout(r, 200));
  }
  await page.goto(`http://127.0.0.1:${port}/scanfield.html`, { timeout: patient });
  // Entry 31 of the palette, the top of the first ramp, once frames are drawn.
  const topOfFirstRamp = () => page.waitForFunction(() => {
    const m = window.mode13;
    return m && m.frames > 2 && m.frame && m.frame.palette ? Array.from(m.frame.palette.slice(93, 96)) : null;
  }, null, { timeout: patient }).then(handle => handle.jsonValue());
  const [red, , blue] = await topOfFirstRamp();
  if (!(red > 0 && blue === 0)) fail(`the first ramp is not red before the edit: ${[red, blue]}`);

  // The red ramp made blue.
  const file = join(tree, "scanfield/scanfield.cpp");
  const code = readFileSync(file, "utf8");
  const edited = code.replace("entry(i * 7 / 5.0, 0, 0)", "entry(0, 0, i * 7 / 5.0)");
  if (edited === code) fail("the colour edit matched nothing");
  let from = said.length;
  writeFileSync(file, edited);
  await saying(/scanfield rebuilt; the page reloads/, from);
  await page.waitForFunction(() => document.readyState === "complete" && window.mode13, null, { timeout: patient });
  const deadline = Date.now() + patient;
  while (loads < 2 && Date.now() < deadline) await new Promise(r => setTimeout(r, 200));
  if (loads < 2) fail("the page did not reload after the rebuild");
  const [newRed, , newBlue] = await topOfFirstRamp();
  if (!(newRed === 0 && newBlue > 0)) fail(`the first ramp is not blue after the edit: ${[newRed, newBlue]}`);

  // A save that does not compile: the error is said, the page stays.
  from = said.length;
  writeFileSync(file, edited + "\nthis does not compile\n");
  await saying(/the build failed; the page keeps the last good build/, from);
  if (!/scanfield\.cpp:\d+:\d+: error:/.test(said.slice(from))) fail(`no compiler error shown:\n${said.slice(from)}`);
  await new Promise(r => setTimeout(r, 1500));  // polls that would reload, had the version gone up
  if (loads !== 2) fail(`the page reloaded after a failed build (${loads} loads)`);
  if (errors.length) fail(`page errors: ${errors.join("; ")}`);

  loop.kill("SIGTERM");
  await ended;
  const after = await fetch(`http://127.0.0.1:${port}/scanfield.html`).then(() => "answered", () => "gone");
  if (after !== "gone") fail("the page server outlived the loop");
  console.log("web watch: rebuilt, reloaded with the new colour; a broken save kept the page");
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  if (loop.exitCode === null) loop.kill("SIGTERM");
  await browser.close();
}
