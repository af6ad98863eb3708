#include "input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace render {

InputFile::~InputFile() {
    if (sf) sf_close(sf);
    if (fd >= 0) close(fd);
}

std::unique_ptr<InputFile> openInput(const std::string& path) {
    auto in = std::make_unique<InputFile>();
    in->path = path;
    // Opening the file first gives the system's reason when it cannot be read at all.
    in->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in->fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    in->sf = sf_open_fd(in->fd, SFM_READ, &in->info, SF_FALSE);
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
