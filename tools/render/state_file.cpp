#include "state_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace render {

namespace {

struct Reader {
    const std::string* bytes;
    size_t pos = 0;
};

int64_t st_read(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto& r = *static_cast<Reader*>(stream->ctx);
    const size_t n = size_t(std::min<uint64_t>(size, r.bytes->size() - r.pos));
    std::memcpy(buffer, r.bytes->data() + r.pos, n);
    r.pos += n;
    return int64_t(n);
}

} // namespace

void loadStateFile(const Instance& inst, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read state " + path + ": " + std::strerror(errno));
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw std::runtime_error("cannot read state " + path);
    if (!inst.state) throw std::runtime_error("the plug-in cannot load a state");
    Reader reader{&bytes};
    const clap_istream_t stream = {&reader, st_read};
    if (!inst.state->load(inst.plugin, &stream)) throw std::runtime_error("the plug-in refuses the state in " + path);
}

} // namespace render
