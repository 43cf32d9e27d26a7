// "Use your own picture": the panel that offers the program's data files,
// and the image converted by mode13-convert's own code (convert.js, loaded
// here) into the file, kept in the tab's session storage (page.ownKey) for
// the program, which starts again on it. page: { config, panel, ownKey }.
function toBase64(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
let converterLoad = null;
function converter(config) {
  converterLoad ??= new Promise((resolve, reject) => {
    const script = document.createElement("script");
    script.src = "convert.js";
    script.onload = () => resolve(mode13Converter());
    script.onerror = () => reject(new Error("the converter could not be loaded"));
    document.head.append(script);
  }).then(module => {
    // Strings into the module's memory for the length of `work`.
    const text = (values, work) => {
      const at = values.map(value => {
        const size = module.lengthBytesUTF8(value) + 1, where = module._malloc(size);
        module.stringToUTF8(value, where, size);
        return where;
      });
      try { return work(...at); } finally { at.forEach(where => module._free(where)); }
    };
    return {
      // The part of this program's effect that makes the file ("" for its one
      // file), or null.
      part: file => text([config.name, file], (program, name) => {
        const at = module._convert_part(program, name);
        return at ? module.UTF8ToString(at) : null;
      }),
      // The data file's bytes, or throws what is wrong with the image.
      convert: (file, image) => text([config.name, file], (program, name) => {
        const at = module._malloc(image.length);
        module.HEAPU8.set(image, at);
        const error = module.UTF8ToString(module._convert_image(program, name, at, image.length));
        module._free(at);
        if (error) throw new Error(error);
        const output = module._convert_output();
        return module.HEAPU8.slice(output, output + module._convert_output_size());
      }),
    };
  });
  return converterLoad;
}

export async function openPanel({ config, panel, ownKey }, dropped) {
  panel.hidden = false;
  panel.textContent = "Loading the converter\u2026";
  let convert;
  try {
    convert = await converter(config);
  } catch (error) {
    panel.textContent = `Your own picture cannot be used here: ${error.message}.`;
    return;
  }
  panel.replaceChildren();
  const note = document.createElement("p");
  note.textContent = "Your picture stays in this browser; it is converted here, fitted to what the effect shows of it, " +
    "and the effect starts again on it.";
  panel.append(note);
  for (const file of config.files) {
    // What the file is to the effect: the converter's part ("" for its one picture).
    const part = convert.part(file), role = part === null ? file : part || "picture";
    const label = document.createElement("label");
    if (dropped) {
      const button = document.createElement("button");
      button.textContent = `Use it as the ${role}`;
      button.onclick = () => useImage(convert, { panel, ownKey }, file, dropped);
      label.append(button, ` (${file})`);
    } else {
      const input = document.createElement("input");
      input.type = "file";
      input.accept = "image/png,image/jpeg,image/bmp,image/gif";
      input.dataset.file = file;
      input.onchange = () => input.files[0] && useImage(convert, { panel, ownKey }, file, input.files[0]);
      label.append(part === "" ? `Your picture (${file}): ` : `Your picture as the ${role} (${file}): `, input);
    }
    panel.append(label);
  }
}
async function useImage(convert, { panel, ownKey }, file, image) {
  try {
    const bytes = convert.convert(file, new Uint8Array(await image.arrayBuffer()));
    sessionStorage.setItem(ownKey(file), toBase64(bytes));
    location.reload();
  } catch (error) {
    const line = document.createElement("p");
    line.className = "error";
    line.textContent = `${image.name} cannot be used: ${error.message}.`;
    panel.append(line);
    panel.hidden = false;
  }
}

// An image dropped onto the picture of a program of one data file: that file,
// or the panel where the converter cannot be had.
export async function useDropped(page, file, image) {
  try {
    useImage(await converter(page.config), page, file, image);
  } catch (error) {
    openPanel(page);
  }
}
