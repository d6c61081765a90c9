// SPDX-License-Identifier: MIT
// qx-picture-gen: draws the closing picture and writes it as the show reads it.
//
//   qx-picture-gen --dat qx-ends.dat --png final.png --plain plain.png [--views DIR]
//
// --dat    the 64,000-byte picture file (the byte at file offset j is screen offset j + 1)
// --png    the picture as the reveal leaves it: its placement and its last palette
// --plain  the picture itself, every pixel of the buffer with the palette table
// --views  PNG files of the moments of the reveal, to judge how it plays
// --final-window, --final-dac  the 65,536-byte window and the 768-byte DAC as the reveal
//          leaves them, raw, to hold against a recording of the show
#include "assets/picture/font.h"
#include "assets/picture/painter.h"
#include "assets/picture/picture_layout.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace qx::art;

using Dac = std::array<uint8_t, 768>;
using Window = std::vector<uint8_t>; // the 65,536-byte mode-13h window

// Why the last write failed: libpng's own message, or else the system's.
struct WriteError {
    char text[200] = {};
};

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<WriteError*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message);
    png_longjmp(png, 1);
}
void onPngWarning(png_structp, png_const_charp) {}

// The PNG stream of a 320x200 RGB image to an open file.  libpng reports errors by
// longjmp to the setjmp here, so nothing in this frame may need a destructor: the rows
// come ready-made from the caller.
bool encodePng(FILE* f, const png_byte* rgb, WriteError& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes one output file, checked to its close.  On failure: one line naming the file and
// why, and what was written of it removed (a regular file only: never a device).
bool writeFile(const std::string& path, const uint8_t* data, size_t size, bool png) {
    WriteError error;
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        errno = 0;
        ok = png ? encodePng(f, data, error) : std::fwrite(data, 1, size, f) == size;
        ok = ok && std::fflush(f) == 0;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) return true;
    const int saved = errno;
    const char* why = saved != 0           ? std::strerror(saved)
                      : error.text[0] != 0 ? error.text
                                           : "write failed";
    std::fprintf(stderr, "qx-picture-gen: cannot write %s: %s\n", path.c_str(), why);
    std::error_code ec;
    if (f != nullptr && std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
    return false;
}

bool writePng(const std::string& path, const Window& pixels, const Dac& dac) {
    std::vector<png_byte> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t i = pixels[static_cast<size_t>(y * width + x)];
            for (int c = 0; c < 3; ++c) {
                const int v = dac[i * 3 + c] & 63;
                rgb[static_cast<size_t>((y * width + x) * 3 + c)] =
                    static_cast<png_byte>((v << 2) | (v >> 4));
            }
        }
    }
    return writeFile(path, rgb.data(), rgb.size(), true);
}

bool writeRaw(const std::string& path, const uint8_t* data, size_t size) {
    return writeFile(path, data, size, false);
}

// ---------------------------------------------------------------- the reveal's placements

Dac tableDac() {
    Dac d{};
    std::memcpy(d.data(), qx::picturePalette, d.size());
    return d;
}

void setEntry(Dac& d, int i, int r, int g, int b) {
    d[i * 3] = static_cast<uint8_t>(r & 63);
    d[i * 3 + 1] = static_cast<uint8_t>(g & 63);
    d[i * 3 + 2] = static_cast<uint8_t>(b & 63);
}

// A whole-window move of k: offsets k..k+63,999 to 0..63,999, ascending.
void move(Window& w, int k) {
    for (int o = 0; o < 64'000; ++o) w[static_cast<size_t>(o)] = w[static_cast<size_t>(o + k)];
}

struct Moment {
    const char* name;
    Window window;
    Dac dac;
};

// The picture's places and colours at the moments the viewer can tell apart.
std::vector<Moment> revealMoments(const std::vector<uint8_t>& picture) {
    std::vector<Moment> out;
    const Dac table = tableDac();
    Window w(65'536, 0);
    for (int n = 1; n <= fileSize; ++n)
        w[static_cast<size_t>((n + 16'255) & 0xFFFF)] = picture[static_cast<size_t>(n)];
    Dac dac{};
    setEntry(dac, starWhite, 63, 63, 63);
    for (int i = 1; i <= 4; ++i) setEntry(dac, i, table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
    out.push_back({"1-flicker", w, dac});
    for (int i = 0; i < 5; ++i) move(w, 640);
    for (int i = 0; i < 10; ++i) move(w, 1'280);
    out.push_back({"2-risen", w, dac});
    setEntry(dac, signOuterTube, 63, 63, 63);
    setEntry(dac, groupName, 50, 50, 63);
    setEntry(dac, signInnerTube, 40, 0, 63);
    out.push_back({"3-white-tube", w, dac});
    setEntry(dac, signOuterTube, 63, 0, 0);
    for (int i = firstLetter; i <= lastLetter; ++i) setEntry(dac, i, 0, 63, 5);
    out.push_back({"4-lit", w, dac});
    for (int i = 0; i < 4; ++i) move(w, 8);
    for (int i = 0; i < 22; ++i) move(w, 10);
    out.push_back({"5-home", w, dac});
    std::fill(w.begin(), w.begin() + 64'000, 0);
    std::copy(picture.begin(), picture.begin() + rowsShownAtOnce * width, w.begin());
    w[0] = 0; // the buffer's offset 0 is never loaded
    out.push_back({"6-placed", w, dac});
    for (int i = 16; i <= 255; ++i)
        setEntry(dac, i, table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
    w[static_cast<size_t>(lastStarY * width + lastStarX)] = starWhite;
    setEntry(dac, shadowRed, 30, 5, 7);
    for (int y = wipeTop; y <= wipeBottom; ++y) {
        for (int x = wipeLeft; x <= wipeRight; ++x)
            w[static_cast<size_t>(y * width + x)] = picture[static_cast<size_t>(y * width + x)];
    }
    out.push_back({"7-final", w, dac});
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qx-picture-gen --dat FILE [--png FILE] [--plain FILE] [--views DIR]\n"
                 "                      [--final-window FILE] [--final-dac FILE]\n");
    return 64;
}

} // namespace

int main(int argc, char** argv) {
    std::string dat, png, plain, views, finalWindow, finalDac;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--dat") dat = argv[++i];
        else if (a == "--png") png = argv[++i];
        else if (a == "--plain") plain = argv[++i];
        else if (a == "--views") views = argv[++i];
        else if (a == "--final-window") finalWindow = argv[++i];
        else if (a == "--final-dac") finalDac = argv[++i];
        else return usage();
    }
    if (dat.empty()) return usage();
    if (!fontsAreWellFormed()) return 2;

    const std::vector<uint8_t> picture = drawPicture();
    if (!writeRaw(dat, picture.data() + 1, static_cast<size_t>(fileSize))) return 1;
    const std::vector<Moment> moments = revealMoments(picture);
    if (!png.empty() && !writePng(png, moments.back().window, moments.back().dac)) return 1;
    if (!plain.empty()) {
        Window w(picture.begin(), picture.end());
        w.resize(65'536, 0);
        if (!writePng(plain, w, tableDac())) return 1;
    }
    if (!finalWindow.empty() &&
        !writeRaw(finalWindow, moments.back().window.data(), moments.back().window.size()))
        return 1;
    if (!finalDac.empty() &&
        !writeRaw(finalDac, moments.back().dac.data(), moments.back().dac.size()))
        return 1;
    if (!views.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(views, ec);
        if (ec) {
            std::fprintf(stderr, "qx-picture-gen: cannot make the folder %s: %s\n", views.c_str(),
                         ec.message().c_str());
            return 1;
        }
        for (const Moment& m : moments)
            if (!writePng(views + "/" + m.name + ".png", m.window, m.dac)) return 1;
    }
    return 0;
}
