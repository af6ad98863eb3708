#include "utf16.h"

namespace vh {

std::string utf8(const int16_t* s, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < max && s[i] != 0; ++i) {
        char32_t c = uint16_t(s[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < max) {
            const char32_t lo = uint16_t(s[i + 1]);
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void utf16(const std::string& s, int16_t* out, std::size_t max) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size() && n + 1 < max;) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (c < 0x10000) {
            out[n++] = int16_t(c);
        } else if (n + 2 < max) {
            c -= 0x10000;
            out[n++] = int16_t(0xD800 + (c >> 10));
            out[n++] = int16_t(0xDC00 + (c & 0x3FF));
        } else {
            break;
        }
    }
    out[n] = 0;
}

}  // namespace vh
