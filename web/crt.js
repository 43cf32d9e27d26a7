// The crt look in WebGL: the window's crt fragment shader (mode13CrtShader,
// from the same GLSL file, set just before this), in GLSL ES with a float
// precision, over the whole 4:3 canvas as the window draws it over its
// picture's area. mode13Crt(source) returns the drawing function, or null
// without WebGL.
window.mode13Crt = source => {
  "use strict";
  const canvas = document.createElement("canvas");
  const gl = canvas.getContext("webgl", { antialias: false, alpha: false, preserveDrawingBuffer: true });
  if (!gl) return null;
  const vertex = `attribute vec2 corner;
varying vec2 where;
void main() {
    where = corner;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}`;
  const compile = (type, text) => {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  };
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER, vertex));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER, `precision highp float;\n${window.mode13CrtShader}`));
  gl.bindAttribLocation(program, 0, "corner");
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
  gl.useProgram(program);
  // The 320x200 picture, linear texels as in the window's crt.
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [name, value] of [[gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
                               [gl.TEXTURE_MIN_FILTER, gl.LINEAR], [gl.TEXTURE_MAG_FILTER, gl.LINEAR]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.enableVertexAttribArray(0);
  gl.uniform1i(gl.getUniformLocation(program, "picture"), 0);
  const area = gl.getUniformLocation(program, "area"), beams = gl.getUniformLocation(program, "beams");
  const rasterLines = 400;
  return (target, width, height) => {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    gl.viewport(0, 0, width, height);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, gl.RGB, gl.UNSIGNED_BYTE, source);
    gl.uniform2f(area, width, height);
    // 400 scan lines where there are three pixels for each, else pairs as one.
    gl.uniform1f(beams, height >= 3 * rasterLines ? rasterLines : rasterLines / 2);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    target.getContext("2d").drawImage(canvas, 0, 0, width, height);
  };
};
