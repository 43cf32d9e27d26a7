// A table of an explain picture that maps onto the screen, as a 320x200
// layer for the page to lay over the picture: cropped from the picture's plot
// (at `plot`) to its place on the screen (`to`), or for the tunnels' quarter
// table spread over the four quarters as a frame turns them. drawn() is
// called once the layer is ready.
export function draw(layer, { src, plot, to }, drawn) {
  const image = new Image();
  [layer.width, layer.height] = [320, 200];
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
