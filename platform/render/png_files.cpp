// SPDX-License-Identifier: MIT
// PNG files through libpng.  (The web build has no libpng and links a stand-in instead.)
#include "platform/render/image_files.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sys/stat.h>
#include <vector>

namespace qx {

namespace {

// Writes and reads 8-bit RGB PNG files, with the pixel aspect carried in the pHYs chunk. writePng
// and readPng own the FILE, while encodePng and decodePng own the libpng structures and free them
// on each way out. A libpng error jumps from this handler back to the setjmp in those two
// functions, which then return false. writePng combines that result with the stdio errors and
// removes the output if either failed.
void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// An empty handler keeps libpng from printing its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Removes what a failed write left, but only a regular file: the path may name a device.
void removePartial(const std::string& path) {
    // lstat looks at the path itself, so a symbolic link does not count as a regular file and is
    // left in place.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// libpng reports errors through longjmp; everything that must be released lives outside
// the function that calls setjmp.
bool encodePng(FILE* f, const RgbImage& image, const std::vector<png_bytep>& rows,
               const PngOptions& options) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Must be set before the libpng calls that follow, as an error in them jumps here. `png` and
    // `info` are not changed after this point, so their values still hold after the jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.fourByThree) {
        // pHYs counts pixels per unit: a pixel's width is 1/x, so x and y swap.
        const PixelAspect a = fourByThreeAspect(image.width, image.height);
        // A 720x400 picture has pixels of 20:27, stored as 27 by 20 pixels per unit. The unit is
        // unknown because only the ratio matters, not a physical size.
        png_set_pHYs(png, info, png_uint_32(a.y), png_uint_32(a.x), PNG_RESOLUTION_UNKNOWN);
    }
    // The level and filter have to be chosen before the image data is written.
    png_set_compression_level(png, options.level);
    if (options.level <= 2) {
        // The fast levels: one cheap filter instead of trying all five on every row.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `image` belongs to the caller, so a jump out of libpng cannot skip its destructor. It is
// untouched when the header is refused, but an error further on can leave it partly filled.
bool decodePng(FILE* f, RgbImage& image, PixelAspect* aspect) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // No conversions are requested from libpng, so only the layout that fits RgbImage as it stands
    // gets through: three bytes a pixel, rows in order.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    if (aspect != nullptr) {
        png_uint_32 x = 1, y = 1;
        int unit = 0;
        // A missing chunk or a zero count becomes 1:1, which also keeps the divisor below from
        // being zero. The swap that follows undoes the one in encodePng.
        if (png_get_pHYs(png, info, &x, &y, &unit) == 0 || x == 0 || y == 0) x = y = 1;
        const auto g = std::gcd(x, y);
        *aspect = PixelAspect{int(y / g), int(x / g)};
    }
    for (int row = 0; row < image.height; ++row) {
        png_read_row(png, image.rgb.data() + size_t(row) * size_t(image.width) * 3, nullptr);
    }
    // Reads the rest of the file after the pixels, so an error libpng raises there also fails the
    // read.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image, const PngOptions& options,
              std::string* error) {
    // The row pointers below assume exactly width * 3 bytes for each row, so a buffer of another
    // size is refused before the file is opened and truncated.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        if (error != nullptr) *error = "not an RGB picture";
        return false;
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        // libpng wants non-const pointers, but writing only reads the rows. They point into
        // `image`, with no copy made.
        rows[size_t(y)] =
            const_cast<png_bytep>(image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    }
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    // Cleared so that a value found later comes from the encoding or flushing and not from before.
    errno = 0;
    bool ok = encodePng(f, image, rows, options);
    // fflush stands first so that it runs even when encoding failed.
    ok = (std::fflush(f) == 0) && std::ferror(f) == 0 && ok;
    // Saved before fclose, which may change errno; the first cause is the one reported.
    int why = errno;
    if (std::fclose(f) != 0) {
        ok = false;
        if (why == 0) why = errno;
    }
    if (!ok) {
        // A zero here means that no system call gave a reason, so the failure is put down to the
        // encoder.
        if (error != nullptr) *error = why != 0 ? std::strerror(why) : "the PNG encoder failed";
        removePartial(path);
    }
    return ok;
}

bool readPng(const std::string& path, RgbImage& image, PixelAspect* aspect) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    const bool ok = decodePng(f, image, aspect);
    std::fclose(f);
    return ok;
}

} // namespace qx
