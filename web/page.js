// The page around one program: the picture in the window in its look
// (pixel, sharp or crt), full screen, keys from the keyboard, taps and
// buttons, pause and one-frame steps, screenshots, videos and GIFs, the
// explanation beside the picture and its tables over it, links to a moment,
// the tour of all programs, and the user's own pictures converted in the
// page. What is needed only when asked for loads then (crt.js, record.js,
// explain.js, tables.js, png.js, own.js). The program itself (NAME.js, or
// NAME-threads.js, which this loads) reports to the Module callbacks below.
(() => {
"use strict";
const config = JSON.parse(document.getElementById("config").textContent);  // name, files, threads
const $ = id => document.getElementById(id);
const screen = $("screen"), stage = $("stage"), statusLine = $("status");

// Host options from the address: ?fps=0 (uncapped), ?frames=N, ?keys=LIST.
// The page's own: ?look=pixel|sharp|crt, ?explain (the explanation open),
// ?tour=SECONDS (each effect in turn after its title card).
const params = new URLSearchParams(location.search);
const args = ["--data", "/data"];
for (const name of ["fps", "frames", "keys"])
  if (params.has(name)) args.push("--" + name, params.get(name));
const touring = params.has("tour");
if (touring && !params.has("keys") && config.startKeys) args.push("--keys", config.startKeys);
// The host's frame period in seconds: a recording gives each frame this long.
const framePeriod = 1 / (Number(params.get("fps")) || config.fps || 70);

// The program on threads where it has a threaded build and the page may run
// one (SharedArrayBuffer needs a cross-origin isolated page: the server's
// Cross-Origin-Opener-Policy and -Embedder-Policy headers), else on one.
const build = config.threads && window.crossOriginIsolated ? `${config.name}-threads` : config.name;

// What the page saw, for people and for the tests. frameTime(from): the mean
// time a frame took after frame `from` (1, 2, 4, ...: the clock is noted at
// each power of two), not counting the time given back to the page between
// frames; from a later frame it leaves out the browser's first, slower code
// (the program starts on its quick first compile). frame: the last picture
// shown, as palette indices and the palette. build: the script that runs;
// helpers: the threads helping with its frames.
window.mode13 = {
  build, helpers: 0,
  frames: 0, first: 0, last: 0, yielded: 0, end: null, messages: [], keysTaken: [],
  waiting: false, paused: false, dirty: false, held: null,
  frame: { indices: new Uint8Array(320 * 200), palette: new Uint8Array(768), shown: false },
  source: document.createElement("canvas"),
  look: "sharp",
  marks: [],  // the clock and the time given back at frames 2, 4, 8, ...
  frameTime(from = 1) {
    const mark = from === 1 ? { at: this.first, yielded: 0 } : this.marks[Math.log2(from) - 1];
    return mark && this.frames > from ? (this.last - mark.at - this.yielded + mark.yielded) / (this.frames - from) : 0;
  },
};
const source = mode13.source;
source.width = 320;
source.height = 200;
const sourceContext = source.getContext("2d");
const sourceImage = sourceContext.createImageData(320, 200);

// ---- The picture: nearest-neighbour to the largest whole multiple of 320x200
// that fits, then smoothly to the final size, so that every row and column
// of the picture is as high and as wide as the others.
function sharpCanvas() {
  const middle = document.createElement("canvas");
  return (target, width, height) => {
    const context = target.getContext("2d");
    const across = Math.max(1, Math.floor(width / 320)), down = Math.max(1, Math.floor(height / 200));
    if (middle.width !== 320 * across || middle.height !== 200 * down) {
      middle.width = 320 * across;
      middle.height = 200 * down;
    }
    const middleContext = middle.getContext("2d");
    middleContext.imageSmoothingEnabled = false;
    middleContext.drawImage(source, 0, 0, middle.width, middle.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";  // bilinear
    context.drawImage(middle, 0, 0, width, height);
  };
}
// The pixel look: each source pixel a block of whole multiples (square to
// 1:1.5 high, the nearer to the mode's 1:1.2 of two alike), centred.
function pixelArea(width, height) {
  let best = [1, 1];
  for (let ky = 1; ky * 200 <= height; ++ky)
    for (let kx = 1; kx * 320 <= width; ++kx) {
      const offShape = (x, y) => Math.abs(5 * y - 6 * x) / x;
      if (kx > ky || 2 * ky > 3 * kx) continue;
      const [bx, by] = best;
      if (kx * ky > bx * by || (kx * ky === bx * by && offShape(kx, ky) < offShape(bx, by))) best = [kx, ky];
    }
  const [w, h] = [320 * best[0], 200 * best[1]];
  return [(width - w) >> 1, (height - h) >> 1, w, h];
}
function pixelCanvas(target, width, height) {
  const context = target.getContext("2d");
  context.fillStyle = "#000";
  context.fillRect(0, 0, width, height);
  context.imageSmoothingEnabled = false;
  context.drawImage(source, ...pixelArea(width, height));
}
const drawSharp = sharpCanvas(), drawRecording = sharpCanvas();
const drawLooks = { pixel: pixelCanvas, sharp: drawSharp, crt: drawSharp };
const drawScreen = (...to) => drawLooks[mode13.look](...to);
mode13.drawLook = (look, ...to) => drawLooks[look](...to);  // for the tests

// The crt look through WebGL with the window's shader (crt.js, loaded when
// first chosen); sharp where the browser has no WebGL.
let crtLoad = null;
function setLook(look) {
  if (!drawLooks[look]) return;
  mode13.look = look;
  $("look").value = look;
  mode13.dirty = true;
  if (look !== "crt" || crtLoad) return;
  const sharpInstead = why => { $("look-note").textContent = `(${why}: crt is shown sharp)`; };
  crtLoad = loadScript("crt.js").then(() => {
    const crt = mode13Crt(source);
    if (crt) drawLooks.crt = crt;
    else sharpInstead("no WebGL here");
    mode13.crt = Boolean(crt);
    mode13.dirty = true;
  }).catch(error => {
    sharpInstead(error.message);
    mode13.crt = false;
  });
}
function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src} could not be loaded`));
    document.head.append(script);
  });
}

// The canvas as large as the stage allows at 4:3, in whole device pixels.
function fit() {
  const ratio = window.devicePixelRatio || 1;
  const box = stage.getBoundingClientRect();
  const room = [Math.floor(box.width * ratio), Math.floor(box.height * ratio)];
  let height = Math.min(room[1], Math.floor(room[0] * 3 / 4)), width = Math.round(height * 4 / 3);
  if (width > room[0]) width = room[0];
  width = Math.max(width, 4);
  height = Math.max(height, 3);
  if (screen.width !== width || screen.height !== height) {
    screen.width = width;
    screen.height = height;
  }
  screen.style.width = `${width / ratio}px`;
  screen.style.height = `${height / ratio}px`;
  mode13.dirty = true;
}
new ResizeObserver(fit).observe(stage);
addEventListener("resize", fit);
fit();

// Each display refresh shows the latest frame (and adds it to a recording).
let recording = null;
function show() {
  requestAnimationFrame(show);
  if (!mode13.dirty) return;
  mode13.dirty = false;
  drawScreen(screen, screen.width, screen.height);
  const layer = tableLayers[tableAt];
  mode13.overlayShown = layer?.ready ? config.overlays[tableAt].name : null;
  if (layer?.ready) {
    const context = screen.getContext("2d");
    context.globalAlpha = 0.5;
    context.imageSmoothingEnabled = false;
    context.drawImage(layer, ...(mode13.look === "pixel" ? pixelArea(screen.width, screen.height)
                                                          : [0, 0, screen.width, screen.height]));
    context.globalAlpha = 1;
  }
}

// ---- Tables on the picture: the explain pictures whose tables map onto
// the screen (config.overlays), one after the other, half transparent over
// the running frame; each cropped from its picture onto a 320x200 layer
// (tables.js, loaded when first asked for).
let tableAt = -1;
const tableLayers = [];
function toggleTables() {
  if (!config.overlays.length) return;
  tableAt = tableAt + 1 < config.overlays.length ? tableAt + 1 : -1;
  const table = config.overlays[tableAt];
  mode13.overlay = table ? table.name : null;
  $("tables").firstChild.textContent = table ? `Table: ${table.name} ` : "Tables on the picture ";
  if (table && !tableLayers[tableAt]) {
    const layer = tableLayers[tableAt] = document.createElement("canvas");
    import("./tables.js").then(tables => tables.draw(layer, table, () => { mode13.dirty = true; }));
  }
  tableLayers[tableAt]?.follow?.();  // frames went by while it was off
  mode13.tableLayer = tableLayers[tableAt] || null;
  mode13.dirty = true;
}
requestAnimationFrame(show);

// ---- Words for the viewer.
let rateFrames = 0, rateTime = 0, rateTimer = 0;
function say(text) { statusLine.textContent = text; }
function sayRunning() {
  if (mode13.end || mode13.waiting) return;
  if (mode13.paused) return say("Paused: press P or Resume to go on.");
  if (mode13.tour?.over) return say("The tour is over: that was the last effect.");
  // Between the frames' own times, which keep to the host's timeline.
  const [frames, time] = [mode13.frames, mode13.last];
  if (rateTime && time > rateTime) {
    const rate = (frames - rateFrames) * 1000 / (time - rateTime);
    say(`Running at ${rate.toFixed(rate < 10 ? 1 : 0)} frames a second.`);
  } else {
    say("Running.");
  }
  rateFrames = frames;
  rateTime = time;
}

// ---- The program's reports.
window.Module = {
  arguments: args,
  print: text => console.log(text),
  printErr: text => { mode13.messages.push(text); console.log(text); },
  onRuntimeInitialized: () => {
    // The user's own data files replace the packaged ones.
    for (const file of ownFiles()) Module.FS.writeFile(`/data/${file}`, fromBase64(sessionStorage.getItem(ownKey(file))));
    // On a tour, the program's title card (the gallery film's) for a second first.
    if (!touring) return;
    Module._web_title_card();
    mode13.tour = { card: true };
    setTimeout(() => {
      mode13.tour.card = false;
      Module.callMain(args);
    }, 1000);
  },
  noInitialRun: touring,
  onPresent: (pixels, indices, palette) => {
    sourceImage.data.set(pixels);
    sourceContext.putImageData(sourceImage, 0, 0);
    mode13.frame.indices.set(indices);
    mode13.frame.palette.set(palette);
    mode13.frame.shown = true;
    mode13.dirty = true;
    tableLayers[tableAt]?.follow?.();  // a table of the frame itself follows it
    keepForGif(indices, palette);
    if (recording) recording.add(drawRecording);
  },
  onFrame: milliseconds => {  // the host's clock, which is performance.now()
    mode13.last = milliseconds;
    mode13.held = null;
    if (++mode13.frames === 1) {
      mode13.first = mode13.last;
      mode13.yielded = 0;
    }
    if (mode13.frames === 2 ** (mode13.marks.length + 1)) mode13.marks.push({ at: mode13.last, yielded: mode13.yielded });
    if (touring) tourOn();
    if (mode13.waiting || !rateTimer) {
      mode13.waiting = false;
      if (!rateTimer) rateTimer = setInterval(sayRunning, 1000);
      sayRunning();
    }
  },
  onYield: milliseconds => { if (mode13.frames > 0) mode13.yielded += milliseconds; },
  // Paused, the host holds after `frames` frames: a turn of its wait each call.
  onHeld: frames => { mode13.held = { frames, turns: mode13.held?.frames === frames ? mode13.held.turns + 1 : 1 }; },
  onWait: frames => {
    mode13.waiting = true;
    say(frames === 0 ? "Press any key or tap to start." : "Press any key or tap to go on.");
  },
  onKeyTaken: key => mode13.keysTaken.push({ frame: mode13.frames, key }),
  onHelpers: count => { mode13.helpers = count; },
  onExit: code => { if (!mode13.end) Module.onProgramEnd(code, false); },
  onProgramEnd: (code, endedByHost) => {
    mode13.end = { code, endedByHost };
    clearInterval(rateTimer);
    statusLine.replaceChildren(code === 0 ? "Finished \u2014 " : `Stopped: ${mode13.messages.at(-1) || `status ${code}`} \u2014 `);
    const again = document.createElement("button");
    again.id = "again";
    again.textContent = "run again";
    again.onclick = () => location.reload();
    statusLine.append(again);
    $("exit").textContent = `${config.name} ended with exit status ${code}` + (endedByHost ? " (ended by the host)." : ".");
    $("messages").textContent = mode13.messages.join("\n");
    $("pause").disabled = true;
    if (code !== 0) $("details").open = true;
  },
};

// A threaded build's workers all run one small script: fetched once and
// started from memory, not fetched again for each worker.
if (build === config.name) loadScript(`${build}.js`);
else fetch(`${build}.worker.js`).then(response => response.blob()).then(blob => {
  const worker = URL.createObjectURL(blob);
  Module.locateFile = (path, directory) => path.endsWith(".worker.js") ? worker : directory + path;
}).catch(() => {}).then(() => loadScript(`${build}.js`));
// Then the effect for ?tour=SECONDS (10 when not given) of its frames, and
// the next one, until the last.
function tourOn() {
  const seconds = Number(params.get("tour")) || 10;
  if (mode13.frames * framePeriod < seconds || mode13.tour.leaving) return;
  const at = config.programs.indexOf(config.name);
  if (at === config.programs.length - 1) return (mode13.tour.over = true);
  mode13.tour.leaving = true;
  location.assign(`${config.next}.html?tour=${params.get("tour")}`);
}

// ---- Keys, taps and buttons.
const press = byte => { if (!mode13.end && Module._web_press) Module._web_press(byte); };
const pageKeys = { f: toggleFullScreen, p: togglePause, s: savePicture, r: toggleRecording, n: stepFrame,
                   g: saveGif, m: linkToMoment, l: nextLook, h: toggleExplanation, t: toggleTables };
addEventListener("keydown", event => {
  if (event.ctrlKey || event.altKey || event.metaKey || event.target instanceof HTMLInputElement ||
      event.target instanceof HTMLSelectElement) return;
  const action = pageKeys[event.key.length === 1 ? event.key.toLowerCase() : ""];
  if (!action) return;
  event.preventDefault();
  event.stopImmediatePropagation();  // the program never sees the page's keys
  action();
}, true);
for (const button of document.querySelectorAll("button[data-key]"))
  button.addEventListener("click", () => { pageKeys[button.dataset.key](); screen.focus(); });
for (const button of document.querySelectorAll("button[data-press]"))
  button.addEventListener("click", () => { press(button.dataset.press.charCodeAt(0)); screen.focus(); });
// A tap on the picture is a space.
screen.addEventListener("touchstart", event => { event.preventDefault(); press(32); }, { passive: false });
screen.addEventListener("dblclick", toggleFullScreen);
screen.focus();
$("look").addEventListener("change", () => { setLook($("look").value); screen.focus(); });
function nextLook() { setLook({ pixel: "sharp", sharp: "crt", crt: "pixel" }[mode13.look]); }
setLook(params.get("look") || "sharp");
$("how").addEventListener("click", event => { event.preventDefault(); toggleExplanation(); });

// ---- Full screen: the picture alone, letter-boxed.
function toggleFullScreen() {
  if (document.fullscreenElement) return document.exitFullscreen();
  if (document.body.classList.contains("full-window")) {
    document.body.classList.remove("full-window");
    return fit();
  }
  const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
  const fallback = () => { document.body.classList.add("full-window"); fit(); };
  if (!request) return fallback();
  Promise.resolve(request.call(stage)).catch(fallback);
}
document.addEventListener("fullscreenchange", () => {
  $("full").firstChild.textContent = document.fullscreenElement ? "Leave full screen " : "Full screen ";
  fit();
});

// ---- Pause: the host freezes at its next frame.
function togglePause() {
  if (mode13.end || !Module._web_pause) return;
  Module._web_pause();
  mode13.paused = !mode13.paused;
  rateTime = 0;  // no rate across the pause
  $("pause").firstChild.textContent = mode13.paused ? "Resume " : "Pause ";
  $("step").disabled = !mode13.paused;
  if (!mode13.waiting) sayRunning();
}

// ---- One frame on while paused (the host's step).
function stepFrame() {
  if (!mode13.paused || mode13.end || !Module._web_step) return;
  Module._web_step();
}

// ---- Link to this moment: this page at this frame with the keys taken so
// far, which the host plays again to the same picture.
function linkToMoment() {
  if (!mode13.frames) return;
  const moment = new URLSearchParams();
  for (const name of ["fps", "look"]) if (params.has(name)) moment.set(name, params.get(name));
  const keys = [params.get("keys"), ...mode13.keysTaken.map(({ frame, key }) => `${frame}:${key}`)];
  // Paused, the count has gone on to the frame being held: the picture is
  // the one a run to one frame fewer ends on.
  const frames = mode13.paused ? mode13.frames - 1 : mode13.frames;
  moment.set("frames", frames);
  if (keys.some(k => k)) moment.set("keys", keys.filter(k => k).join(","));
  const address = `${location.origin}${location.pathname}?${moment}`;
  mode13.moment = address;
  navigator.clipboard?.writeText(address).catch(() => {});
  const link = document.createElement("a");
  link.href = address;
  link.textContent = `frame ${frames}`;
  statusLine.replaceChildren("Link to this moment (copied): ", link);
}

// ---- "How it works": the effect's explanation (effects/NAME.html, through
// explain.js), loaded when first opened, beside the picture (below it on a
// narrow screen).
const explain = $("explain");
let explanationLoad = null;
function toggleExplanation() {
  const open = explain.hidden;
  explain.hidden = !open;
  document.body.classList.toggle("explaining", open);
  fit();
  if (!open || explanationLoad) return;
  const address = new URL($("how").getAttribute("href"), location.href);
  explain.textContent = "Loading the explanation\u2026";
  explanationLoad = import("./explain.js").then(module => module.load(address, explain))
    .then(() => { mode13.explained = true; })
    .catch(error => { explain.textContent = `The explanation could not be loaded: ${error.message}.`; });
}

// ---- Save picture: the last frame shown as the 320x200 indexed PNG the
// native --screenshot writes (png.js, loaded when first asked for).
function download(blob, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}
let saved = 0;
async function savePicture() {
  if (!mode13.frame.shown) return;
  const indices = mode13.frame.indices.slice(), palette = mode13.frame.palette.slice();
  download(await (await import("./png.js")).indexedPng(indices, palette), `${config.name}-${++saved}.png`);
}

// ---- Record video and Save GIF (record.js, loaded when first asked for).
// A recording takes each frame the program presents, one frame period each.
let recorder = null;
const recordLoad = () => (recorder ??= import("./record.js"));
async function toggleRecording() {
  const button = $("record").firstChild;
  if (recording) {
    const done = recording;
    recording = null;
    button.textContent = "Record video ";
    const video = await done.stop();
    mode13.recorded = { size: video.blob.size, type: video.blob.type, frames: video.frames };
    return download(video.blob, `${config.name}.${video.extension}`);
  }
  try {
    recording = await (await recordLoad()).startRecording(source, framePeriod);
  } catch (error) {
    return say(`This browser cannot record video: ${error.message}.`);
  }
  button.textContent = "Stop recording ";
}
// The last seconds for a GIF: every second frame (browsers hold a GIF's
// frame at least 2/100 s) as its indices and palette.
const gifFrames = [], gifSeconds = 4;
let gifCount = 0;
function keepForGif(indices, palette) {
  if (gifCount++ % 2) return;
  gifFrames.push({ indices: indices.slice(), palette: palette.slice() });
  if (gifFrames.length * 2 * framePeriod > gifSeconds) gifFrames.shift();
}
async function saveGif() {
  if (!gifFrames.length) return;
  const blob = (await recordLoad()).gif(gifFrames, 2 * framePeriod);
  mode13.gif = { size: blob.size, frames: gifFrames.length };
  download(blob, `${config.name}.gif`);
}

// ---- The user's own pictures: converted in the page by mode13-convert's own
// code (convert.js, loaded with own.js when first asked for) as its target of this
// program's effect makes them, one data file at a time, kept in this tab's
// session storage, and read by the program in place of the packaged files.
const ownKey = file => `mode13:${config.name}:${file}`;
const ownFiles = () => config.files.filter(file => sessionStorage.getItem(ownKey(file)) !== null);
const fromBase64 = text => Uint8Array.from(atob(text), c => c.charCodeAt(0));

// The panel and the conversion (own.js, loaded when first asked for).
const panel = $("own-panel"), own = () => import("./own.js");
const ownPage = { config, panel, ownKey };
const openPanel = async dropped => (await own()).openPanel(ownPage, dropped);
if (config.files.length) {
  $("own").onclick = () => (panel.hidden ? openPanel() : (panel.hidden = true));
  const back = $("default");
  back.hidden = ownFiles().length === 0;
  back.onclick = () => {
    for (const file of config.files) sessionStorage.removeItem(ownKey(file));
    location.reload();
  };
  // Dropped onto the picture: the one file it can be, or a choice.
  stage.addEventListener("dragover", event => event.preventDefault());
  stage.addEventListener("drop", async event => {
    event.preventDefault();
    const image = event.dataTransfer.files[0];
    if (!image) return;
    if (config.files.length > 1) return openPanel(image);
    (await own()).useDropped(ownPage, config.files[0], image);
  });
  if (ownFiles().length) $("own").title = `Now showing your own ${ownFiles().join(", ")}`;
}
if (params.has("explain")) toggleExplanation();
})();
