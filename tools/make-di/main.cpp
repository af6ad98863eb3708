// korvo-make-di OUT.wav: writes a few seconds of synthetic direct-input bass, mono,
// 48 kHz, 24-bit WAV, to try the amplifier with.

#include "pluck.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || std::strncmp(argv[1], "-", 1) == 0) {
        std::fputs("usage: korvo-make-di OUT.wav\n", stderr);
        return 1;
    }
    constexpr int RATE = 48000;
    const auto samples = di::renderRiff(di::demoRiff(), RATE);
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* sf = sf_open(argv[1], SFM_WRITE, &info);
    if (!sf) {
        std::fprintf(stderr, "korvo-make-di: cannot write %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t n = sf_count_t(samples.size());
    const bool ok = sf_writef_float(sf, samples.data(), n) == n;
    if (sf_close(sf) != 0 || !ok) {
        std::fprintf(stderr, "korvo-make-di: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
