// A 320x200 picture of palette indices as an indexed PNG, the palette at 8
// bits a component, as the native --screenshot writes it.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
function pngChunk(type, data) {
  const chunk = new Uint8Array(12 + data.length), view = new DataView(chunk.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) chunk[4 + i] = type.charCodeAt(i);
  chunk.set(data, 8);
  let crc = 0xFFFFFFFF;
  for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ chunk[i]) & 255] ^ (crc >>> 8);
  view.setUint32(8 + data.length, (crc ^ 0xFFFFFFFF) >>> 0);
  return chunk;
}
export async function indexedPng(indices, palette) {
  const rows = new Uint8Array(200 * 321);  // each row: filter 0, then its pixels
  for (let y = 0; y < 200; ++y) rows.set(indices.subarray(y * 320, y * 320 + 320), y * 321 + 1);
  const packed = await new Response(new Blob([rows]).stream().pipeThrough(new CompressionStream("deflate"))).arrayBuffer();
  const header = new Uint8Array(13), view = new DataView(header.buffer);
  view.setUint32(0, 320);
  view.setUint32(4, 200);
  header[8] = 8;  // bits a pixel
  header[9] = 3;  // indexed colour
  return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk("IHDR", header),
                   pngChunk("PLTE", palette), pngChunk("IDAT", new Uint8Array(packed)), pngChunk("IEND", new Uint8Array())],
                  { type: "image/png" });
}
