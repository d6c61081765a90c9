#include "platform/render/image_files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace qx {

namespace {

void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors through longjmp; everything that must be released lives outside
// the function that calls setjmp.
bool encodePng(FILE* f, const RgbImage& image, const std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::string& path, const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        return false;
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[size_t(y)] =
            const_cast<png_bytep>(image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = encodePng(f, image, rows);
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

Y4mWriter::~Y4mWriter() { close(); }

bool Y4mWriter::open(const std::string& path) {
    close();
    failed_ = false;
    frames_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    static const char header[] = "YUV4MPEG2 W720 H400 F70:1 Ip A20:27 C420jpeg XYSCSS=420JPEG\n";
    if (std::fwrite(header, 1, sizeof header - 1, file_) != sizeof header - 1) failed_ = true;
    return !failed_;
}

bool Y4mWriter::writeFrame(const RgbImage& frame) {
    if (file_ == nullptr || frame.width != textPixelsWide || frame.height != textPixelsHigh) {
        failed_ = true;
        return false;
    }
    constexpr int w = textPixelsWide, h = textPixelsHigh;
    std::vector<uint8_t>& planes = planes_;
    planes.resize(size_t(w) * h * 3 / 2);
    uint8_t* yPlane = planes.data();
    uint8_t* uPlane = yPlane + size_t(w) * h;
    uint8_t* vPlane = uPlane + size_t(w / 2) * (h / 2);
    const uint8_t* rgb = frame.rgb.data();
    // BT.601 studio range in 16.16 fixed point.
    for (int i = 0; i < w * h; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        yPlane[i] = uint8_t(16 + ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16));
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const uint8_t* p = rgb + (size_t(2 * y + dy) * w + size_t(2 * x + dx)) * 3;
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            }
            // Sums of four pixels: the averages' coefficients divided by 4 (shift 18).
            uPlane[y * (w / 2) + x] =
                uint8_t(128 + ((-9714 * r - 19070 * g + 28784 * b + 131072) >> 18));
            vPlane[y * (w / 2) + x] =
                uint8_t(128 + ((28784 * r - 24103 * g - 4681 * b + 131072) >> 18));
        }
    }
    static const char tag[] = "FRAME\n";
    if (std::fwrite(tag, 1, sizeof tag - 1, file_) != sizeof tag - 1 ||
        std::fwrite(planes.data(), 1, planes.size(), file_) != planes.size()) {
        failed_ = true;
        return false;
    }
    ++frames_;
    return true;
}

bool Y4mWriter::close() {
    if (file_ == nullptr) return !failed_;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

} // namespace qx
