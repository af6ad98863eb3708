#include "state.h"

#include "host_services.h"
#include "number_text.h"
#include "params.h"
#include "plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr int32_t PEAK_KEY = 999;
constexpr std::size_t MAX_STATE = 65536;
constexpr std::size_t READ_CHUNK = 256;
constexpr std::size_t SAVE_SIZE = 1024;
constexpr double MAX_PEAK = 1000;

// Parameters that texts from before their introduction do not mention take the value
// that reproduces how those versions sounded; the rest take their defaults.
double missingValue(int32_t id) {
    switch (id) {
    case P_MISMATCH: return 0;  // no power tube mismatch
    case P_MAINS: return 0;  // 60 Hz mains
    case P_SUPPLY: return 1;  // full power supply
    default: return PD[id].def;
    }
}

// Reads the whole stream, or returns false when it is longer than any state we write
// could be. A read error ends the text where it happened; a read that claims more
// bytes than were asked for is treated as one.
bool readAll(const clap_istream_t& stream, std::string& text) {
    char chunk[READ_CHUNK];
    for (;;) {
        const int64_t n = stream.read(&stream, chunk, sizeof chunk);
        if (n <= 0 || uint64_t(n) > sizeof chunk) return true;
        text.append(chunk, std::size_t(n));
        if (text.size() > MAX_STATE) return false;
    }
}

// A key outside the 32-bit range is not a key we know, rather than an alias of one.
bool keyOf(std::string_view line, int32_t& key) {
    const long k = parseInteger(std::string(line).c_str());
    if (k < std::numeric_limits<int32_t>::min() || k > std::numeric_limits<int32_t>::max()) return false;
    key = int32_t(k);
    return true;
}

std::size_t formatState(const Plugin& p, char* buf) {
    std::size_t len = 0;
    auto line = [&](int32_t key, double v) {
        len += std::size_t(std::snprintf(buf + len, SAVE_SIZE - len, "%d=", key));
        char num[FIXED_TEXT_SIZE];
        const std::size_t n = g17Text(num, v);
        std::memcpy(buf + len, num, n);
        len += n;
        buf[len++] = '\n';
    };
    for (int32_t id = 0; id < N_PARAMS; ++id) line(id, p.params[id].load());
    line(PEAK_KEY, p.inPeak.load());
    return len;
}

// Lines in any order, the last of repeated keys winning; unknown keys, lines without
// "=" and values that are not finite numbers are skipped.
void loadText(Plugin& p, std::string_view text) {
    ParamValues value;
    std::array<bool, N_PARAMS> seen{};
    double peak = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        int32_t key = 0;
        if (eq == std::string_view::npos || !keyOf(line.substr(0, eq), key)) continue;
        const double v = parseNumber(std::string(line.substr(eq + 1)).c_str());
        if (key == PEAK_KEY) {
            peak = std::isfinite(v) && v > 0 ? std::min(v, MAX_PEAK) : 0;
        } else if (key >= 0 && key < N_PARAMS && std::isfinite(v)) {
            value[key] = clampParam(key, v);
            seen[key] = true;
        }
    }
    for (int32_t id = 0; id < N_PARAMS; ++id)
        if (!seen[id]) value[id] = missingValue(id);
    // The fixed 0 dBFS reference, as before the automatic one existed.
    if (!seen[P_REFERENCE]) value[P_REFERENCE] = 1;

    p.inPeak.exchange(peak);
    bool changed = false;
    for (int32_t id = 0; id < N_PARAMS; ++id) changed |= p.params[id].exchange(value[id]) != value[id];
    p.paramsDirty.exchange(true);
    // Hosts keep showing the old values until told that they changed.
    if (changed) {
        const clap_host_params_t* hp = hostParams(p);
        if (hp && hp->rescan) hp->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
    }
    if (p.active.load() && wantedMode(p) != p.mode.load()) ask_main(p);
}

} // namespace

const clap_plugin_state_t EXT_STATE = {st_save, st_load};

bool st_save(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    Plugin* p = pluginOf(plugin);
    if (!p || !stream || !stream->write) return false;
    char buf[SAVE_SIZE];
    const std::size_t len = formatState(*p, buf);
    for (std::size_t done = 0; done < len;) {
        const int64_t n = stream->write(stream, buf + done, len - done);
        if (n <= 0 || uint64_t(n) > len - done) return false;
        done += std::size_t(n);
    }
    return true;
}

bool st_load(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    Plugin* p = pluginOf(plugin);
    if (!p || !stream || !stream->read) return false;
    try {
        std::string text;
        if (!readAll(*stream, text)) return false;
        loadText(*p, text);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

