// The decoder's implementation, compiled once for the tests (JPEG only).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
