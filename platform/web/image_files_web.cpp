// SPDX-License-Identifier: MIT
// PNG files in the web build, which has no libpng: writing one says so on standard error
// and reports failure, so the recorder's other outputs are still made.
#include "platform/render/image_files.h"

#include <cstdio>

namespace qx {

bool writePng(const std::string& /*path*/, const RgbImage& image, const PngOptions& options,
              std::string* error) {
    (void)image;
    (void)options;
    if (error != nullptr) *error = "PNG files are not built into the web build";
    return false;
}

bool readPng(const std::string& path, RgbImage& image, PixelAspect* aspect) {
    (void)path;
    (void)image;
    (void)aspect;
    return false;
}

} // namespace qx
