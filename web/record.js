// Recordings of the page, loaded when first asked for. startRecording: the
// program's own frames at 1600x1200 through WebCodecs, each frame one frame
// period on the host's timeline, H.264 in MP4 where the browser encodes it,
// else VP9 in WebM; the browser's MediaRecorder where WebCodecs is missing.
// gif: the last frames kept, in their own palettes, at their true speed.
import * as mp4 from "./vendor/mp4-muxer.js";
import * as webm from "./vendor/webm-muxer.js";
import { GIFEncoder } from "./vendor/gifenc.js";

const width = 1600, height = 1200;
// H.264 High at level 5.0: 1600x1200 at 70 frames a second is above 4.x's rate.
const choices = [
  { codec: "avc1.640032", muxer: mp4, container: "avc", type: "video/mp4", extension: "mp4" },
  { codec: "vp09.00.41.08", muxer: webm, container: "V_VP9", type: "video/webm", extension: "webm" },
];

async function encoderChoice(framerate) {
  for (const choice of choices) {
    const config = { codec: choice.codec, width, height, framerate, bitrate: 20e6, latencyMode: "quality" };
    if ((await VideoEncoder.isConfigSupported(config)).supported) return { ...choice, config };
  }
  return null;
}

// A recording: add(draw) takes the frame just presented (draw paints it
// onto a canvas at a size); stop() gives { blob, extension, frames }.
export async function startRecording(source, period) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const choice = window.VideoEncoder && await encoderChoice(Math.round(1 / period));
  if (!choice) return mediaRecorder(canvas);
  const target = new choice.muxer.ArrayBufferTarget();
  const muxer = new choice.muxer.Muxer({
    target, fastStart: choice.muxer === mp4 ? "in-memory" : undefined,
    video: { codec: choice.container, width, height, frameRate: Math.round(1 / period) },
    firstTimestampBehavior: "offset",
  });
  let failure = null, frames = 0;
  const encoder = new VideoEncoder({
    output: (chunk, metadata) => muxer.addVideoChunk(chunk, metadata),
    error: error => { failure = error; },
  });
  encoder.configure(choice.config);
  const microseconds = period * 1e6, keyEvery = Math.round(2 / period);
  return {
    add(draw) {
      if (failure) return;
      draw(canvas, width, height);
      const frame = new VideoFrame(canvas, { timestamp: Math.round(frames * microseconds),
                                             duration: Math.round(microseconds) });
      encoder.encode(frame, { keyFrame: frames % keyEvery === 0 });
      frame.close();
      ++frames;
    },
    async stop() {
      await encoder.flush();
      encoder.close();
      if (failure) throw failure;
      muxer.finalize();
      if (choice.muxer === webm) endWebmAtLastFrame(target.buffer, frames * period * 1000);
      return { blob: new Blob([target.buffer], { type: choice.type }), extension: choice.extension, frames };
    },
  };
}

// webm-muxer ends the segment where its last frame begins; its Duration
// element (ID 0x4489, an 8-byte float in milliseconds, in the segment's
// header) is set to where that frame ends.
function endWebmAtLastFrame(buffer, milliseconds) {
  const bytes = new Uint8Array(buffer), head = Math.min(bytes.length - 11, 4096);
  for (let i = 0; i < head; ++i)
    if (bytes[i] === 0x44 && bytes[i + 1] === 0x89 && bytes[i + 2] === 0x88)
      return new DataView(buffer).setFloat64(i + 3, milliseconds);
}

// The fallback: the canvas as the display refreshes, as WebM.
function mediaRecorder(canvas) {
  const type = ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"]
    .find(t => window.MediaRecorder && MediaRecorder.isTypeSupported(t));
  if (!type || !canvas.captureStream) throw new Error("neither WebCodecs nor MediaRecorder is here");
  const recorder = new MediaRecorder(canvas.captureStream(), { mimeType: type });
  const parts = [];
  let frames = 0;
  recorder.ondataavailable = event => parts.push(event.data);
  recorder.start(1000);
  return {
    add(draw) {
      draw(canvas, width, height);
      ++frames;
    },
    stop: () => new Promise(resolve => {
      recorder.onstop = () => resolve({ blob: new Blob(parts, { type: "video/webm" }), extension: "webm", frames });
      recorder.stop();
    }),
  };
}

// frames: { indices, palette } at 320x200, `period` seconds apart. GIF
// delays are in hundredths: each frame's is rounded from the running time,
// so the whole keeps its speed.
export function gif(frames, period) {
  const encoder = GIFEncoder();
  const colours = palette => Array.from({ length: 256 }, (_, i) => [palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]]);
  frames.forEach(({ indices, palette }, n) => {
    const delay = Math.round(100 * (n + 1) * period) - Math.round(100 * n * period);
    encoder.writeFrame(indices, 320, 200, { palette: colours(palette), delay: 10 * delay });
  });
  encoder.finish();
  return new Blob([encoder.bytes()], { type: "image/gif" });
}
