#include "utf16.h"

namespace v3a {

namespace {

// Reads one code point from UTF-8; malformed bytes read as U+FFFD so a bad text cannot stall.
char32_t nextCodePoint(const unsigned char*& p) {
    const unsigned lead = *p++;
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

bool put(char*& out, const char* end, char32_t cp) {
    const int n = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (end - out < n) return false;
    if (n == 1) {
        *out++ = static_cast<char>(cp);
        return true;
    }
    static constexpr unsigned char LEAD[] = {0, 0, 0xC0, 0xE0, 0xF0};
    *out++ = static_cast<char>(LEAD[n] | (cp >> (6 * (n - 1))));
    for (int i = n - 2; i >= 0; --i) *out++ = static_cast<char>(0x80 | ((cp >> (6 * i)) & 0x3F));
    return true;
}

}  // namespace

void toUtf16(const char* text, int16_t* out, size_t capacity) {
    if (capacity == 0) return;
    size_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        const char32_t cp = nextCodePoint(p);
        if (cp >= 0x10000) {
            if (n + 2 >= capacity) break;
            out[n++] = static_cast<int16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<int16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            if (n + 1 >= capacity) break;
            out[n++] = static_cast<int16_t>(cp);
        }
    }
    out[n] = 0;
}

void toUtf8(const int16_t* text, char* out, size_t capacity) {
    if (capacity == 0) return;
    const char* end = out + capacity - 1;
    for (const int16_t* p = text; p && *p; ++p) {
        char32_t cp = static_cast<uint16_t>(*p);
        const auto low = static_cast<uint16_t>(p[1]);
        if (cp >= 0xD800 && cp < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++p;
        }
        if (!put(out, end, cp)) break;
    }
    *out = 0;
}

}  // namespace v3a
