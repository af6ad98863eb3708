#pragma once
// The rendered file. It is written under a temporary name in the output's directory and
// renamed into place only by commitOutput, so a failed or interrupted render never leaves
// a partial file under the output's name; the temporary file is removed with the record.

#include <sndfile.h>

#include <cstddef>
#include <memory>
#include <string>

namespace render {

struct OutputFile {
    std::string path;
    std::string tempPath;  // empty once renamed into place
    int fd = -1;
    SNDFILE* sf = nullptr;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
};

// Refuses an output path that names the input file itself, through whatever path, before
// anything is written. Throws std::runtime_error.
void refuseInputAsOutput(const std::string& path, int inputFd);

// Whether the format's encoding clips samples beyond full scale (integer encodings do,
// float ones keep them).
bool clipsAtFullScale(int format);

// Creates the temporary file with the format (major format, encoding, rate, channels)
// of `format`. Throws std::runtime_error.
std::unique_ptr<OutputFile> createOutput(const std::string& path, const SF_INFO& format);

void writeFrames(OutputFile& out, const float* interleaved, size_t frames);

// Finishes the file, flushes it to disk and renames it to its final name.
void commitOutput(OutputFile& out);

} // namespace render
