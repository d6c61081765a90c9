// SPDX-License-Identifier: MIT
// qx-icon-gen: writes the program's icon into a hicolor icon tree, one PNG a size:
// OUT/NxN/apps/qx-ends.png.  Usage: qx-icon-gen OUT SIZE...
#include "platform/render/icon.h"

#include <png.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Returns false on failure and prints nothing; main reports it. The row stride of 0 tells libpng
// that rows are packed, so icon.rgba must hold width * height * 4 bytes.
bool writeRgbaPng(const std::filesystem::path& path, const qx::RgbaImage& icon) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(icon.width);
    image.height = png_uint_32(icon.height);
    image.format = PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, icon.rgba.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

} // namespace

int main(int argc, char** argv) {
    // At least one size must follow OUT. Status 64 marks a bad command line or size, 74 a folder
    // or file that could not be written.
    if (argc < 3) {
        std::fprintf(stderr, "usage: qx-icon-gen OUT SIZE...\n");
        return 64;
    }
    const std::filesystem::path out = argv[1];
    // Sizes are handled in the order given, and the first failure ends the run; icons already
    // written stay on disk.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        int size = 0;
        const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
        // The whole argument must parse: "48px" stops at 'p', so end falls short and an empty
        // image results. An empty image is the one sign of a refused size tested below.
        const qx::RgbaImage icon = ec == std::errc() && end == arg.data() + arg.size()
                                       ? qx::drawIcon(size)
                                       : qx::RgbaImage{};
        if (icon.rgba.empty()) {
            std::fprintf(stderr, "qx-icon-gen: size %s is not a number from %d to %d\n",
                         arg.c_str(), qx::iconMinSize, qx::iconMaxSize);
            return 64;
        }
        // The folder name comes from the argument's own text: 48 gives OUT/48x48/apps.
        const std::filesystem::path dir = out / (arg + "x" + arg) / "apps";
        std::error_code dirError;
        std::filesystem::create_directories(dir, dirError);
        if (dirError || !writeRgbaPng(dir / "qx-ends.png", icon)) {
            std::fprintf(stderr, "qx-icon-gen: cannot write %s\n", (dir / "qx-ends.png").c_str());
            return 74;
        }
    }
    return 0;
}
