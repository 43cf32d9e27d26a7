// The stb image libraries, compiled here once (so that they are built with
// the same flags, sanitizers and fuzzing instrumentation as our code).
// Only the formats the converter offers: stb_image also guesses TGA, PSD,
// PIC, PNM and HDR from a few bytes, which turns stray files into images.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG  // the decoder's reasons in words a user can read
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>
