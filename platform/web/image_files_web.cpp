// Picture files in the web build, which has no libpng and records no video: each one says
// so on standard error and reports failure, so the recorder's other outputs are still made.
#include "platform/render/image_files.h"

#include <cstdio>

namespace qx {

namespace {

void notBuiltIn(const char* what, const std::string& path) {
    std::fprintf(stderr, "qx-capture: %s is not built into the web build: %s not written\n", what,
                 path.c_str());
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image) {
    (void)image;
    notBuiltIn("PNG writing", path);
    return false;
}

Y4mWriter::~Y4mWriter() { close(); }

bool Y4mWriter::open(const std::string& path) {
    notBuiltIn("video recording", path);
    failed_ = true;
    return false;
}

bool Y4mWriter::writeFrame(const RgbImage& frame) {
    (void)frame;
    failed_ = true;
    return false;
}

bool Y4mWriter::close() {
    file_ = nullptr; // never opened here
    return !failed_;
}

} // namespace qx
