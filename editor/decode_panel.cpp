#include "decode_panel.h"

#include "panel.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>

namespace bgui {

cairo_surface_t* decodePanel() {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(KORVOPANEL_JPG, int(KORVOPANEL_JPG_len), &w, &h, &n, 3);
    if (!px) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        stbi_image_free(px);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        const unsigned char* in = px + size_t(y) * size_t(w) * 3;
        unsigned char* row = data + size_t(y) * size_t(stride);
        for (int x = 0; x < w; ++x, in += 3) {
            const uint32_t word = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            std::memcpy(row + size_t(x) * 4, &word, 4);
        }
    }
    cairo_surface_mark_dirty(s);
    stbi_image_free(px);
    return s;
}

}  // namespace bgui
