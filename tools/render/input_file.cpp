#include "input_file.h"

#include <stdexcept>

namespace render {

InputFile::~InputFile() {
    if (sf) sf_close(sf);
}

std::unique_ptr<InputFile> openInput(const std::string& path) {
    auto in = std::make_unique<InputFile>();
    in->path = path;
    in->sf = sf_open(path.c_str(), SFM_READ, &in->info);
    if (!in->sf) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    if (in->info.channels != 1 && in->info.channels != 2)
        throw std::runtime_error(path + " has " + std::to_string(in->info.channels) +
                                 " channels; only mono and stereo files can be rendered");
    return in;
}

size_t readFrames(InputFile& in, float* interleaved, size_t frames) {
    const sf_count_t n = sf_readf_float(in.sf, interleaved, sf_count_t(frames));
    if (n < 0 || sf_error(in.sf) != SF_ERR_NO_ERROR)
        throw std::runtime_error("cannot read " + in.path + ": " + sf_strerror(in.sf));
    return size_t(n);
}

} // namespace render
