// A table of an explain picture that maps onto the screen, as a 320x200
// layer for the page to lay over the picture: cropped from the picture's plot
// (at `plot`) to its place on the screen (`to`), or for the tunnels' quarter
// table spread over the four quarters as a frame turns them. drawn() is
// called once the layer is ready (and each time it is drawn again).
//
// A table the program itself exports for the frame it has just shown is
// drawn from that instead, and again after each frame: the page calls the
// layer's follow() when a frame is presented.
const liveTables = { refined: ["_orbtrace_refined_blocks", outlineRefinedBlocks] };

export function draw(layer, table, drawn) {
  [layer.width, layer.height] = [320, 200];
  const [exported, drawLive] = liveTables[table.name] || [];
  if (exported && window.Module[exported]) {
    layer.follow = () => {
      drawLive(layer, window.Module[exported]());
      layer.ready = true;
      drawn();
    };
    return layer.follow();
  }
  drawPicture(layer, table, drawn);
}

// orbtrace's blocks traced ray by ray, outlined in red: the mask at `address`
// holds a byte for each block of columns 2..77 of rows 6..43, 4x4 pixels each.
function outlineRefinedBlocks(layer, address) {
  const [columns, rows] = [76, 38];
  const mask = new Uint8Array(window.Module.HEAPU8.buffer, address, columns * rows);
  const context = layer.getContext("2d");
  const image = context.createImageData(320, 200), out = new Uint32Array(image.data.buffer);
  const red = new Uint32Array(new Uint8Array([220, 40, 40, 255]).buffer)[0];
  for (let y = 0; y < rows; ++y)
    for (let x = 0; x < columns; ++x) {
      if (!mask[columns * y + x]) continue;
      const corner = (24 + 4 * y) * 320 + 8 + 4 * x;
      for (let i = 0; i < 4; ++i) {
        out[corner + i] = out[corner + 3 * 320 + i] = red;
        out[corner + i * 320] = out[corner + i * 320 + 3] = red;
      }
    }
  context.putImageData(image, 0, 0);
}

function drawPicture(layer, { src, plot, to }, drawn) {
  const image = new Image();
  image.onload = () => {
    const context = layer.getContext("2d");
    context.imageSmoothingEnabled = false;
    if (to !== "quarters") context.drawImage(image, ...plot, ...to);
    else {
      // The tunnels' 160x160 quarter as a frame shows it: its lower 100 rows
      // at the top left, and three copies turned a quarter turn each.
      const quarter = document.createElement("canvas");
      [quarter.width, quarter.height] = [160, 160];
      const q = quarter.getContext("2d");
      q.imageSmoothingEnabled = false;
      q.drawImage(image, ...plot, 0, 0, 160, 160);
      const cells = new Uint32Array(q.getImageData(0, 0, 160, 160).data.buffer);
      const screenImage = context.createImageData(320, 200), out = new Uint32Array(screenImage.data.buffer);
      for (let y = 0; y < 100; ++y)
        for (let x = 0; x < 160; ++x) {
          out[y * 320 + x] = cells[(y + 60) * 160 + x];
          out[y * 320 + 160 + x] = cells[(159 - x) * 160 + y + 60];
          out[(100 + y) * 320 + x] = cells[x * 160 + 159 - y];
          out[(100 + y) * 320 + 160 + x] = cells[(159 - y) * 160 + 159 - x];
        }
      context.putImageData(screenImage, 0, 0);
    }
    layer.ready = true;
    drawn();
  };
  image.src = src;
}
