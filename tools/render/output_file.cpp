#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace render {

namespace {

std::runtime_error writeError(const OutputFile& out, const std::string& why) {
    return std::runtime_error("cannot write " + out.path + ": " + why);
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp creates the file private (0600); the finished file gets the permissions any
// newly created file would get.
void giveUsualMode(int fd) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

} // namespace

void refuseInputAsOutput(const std::string& path, int inputFd) {
    struct stat in{}, out{};
    if (fstat(inputFd, &in) != 0 || stat(path.c_str(), &out) != 0) return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw std::runtime_error(path + " is the input file; write the output to another file");
}

bool clipsAtFullScale(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return false;
    default:
        return true;
    }
}

OutputFile::~OutputFile() {
    if (sf) sf_close(sf);
    if (fd >= 0) close(fd);
    if (!tempPath.empty()) unlink(tempPath.c_str());
}

std::unique_ptr<OutputFile> createOutput(const std::string& path, const SF_INFO& format) {
    auto out = std::make_unique<OutputFile>();
    out->path = path;
    if (path.empty() || path.back() == '/') throw writeError(*out, "not a file name");
    std::string templ = directoryOf(path) + "/." + baseName(path) + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    out->fd = mkstemp(name.data());
    if (out->fd < 0) throw writeError(*out, std::strerror(errno));
    out->tempPath = name.data();
    giveUsualMode(out->fd);
    SF_INFO info{};
    info.samplerate = format.samplerate;
    info.channels = format.channels;
    info.format = format.format;
    out->sf = sf_open_fd(out->fd, SFM_WRITE, &info, SF_FALSE);
    if (!out->sf) throw writeError(*out, sf_strerror(nullptr));
    // The plug-in's output may exceed full scale; integer encodings clip it rather than wrap.
    sf_command(out->sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return out;
}

void writeFrames(OutputFile& out, const float* interleaved, size_t frames) {
    if (sf_writef_float(out.sf, interleaved, sf_count_t(frames)) != sf_count_t(frames))
        throw writeError(out, sf_strerror(out.sf));
}

void commitOutput(OutputFile& out) {
    const int err = sf_close(out.sf);
    out.sf = nullptr;
    if (err != SF_ERR_NO_ERROR) throw writeError(out, sf_error_number(err));
    if (fsync(out.fd) != 0) throw writeError(out, std::strerror(errno));
    const int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0) throw writeError(out, std::strerror(errno));
    if (std::rename(out.tempPath.c_str(), out.path.c_str()) != 0) throw writeError(out, std::strerror(errno));
    out.tempPath.clear();
}

} // namespace render
