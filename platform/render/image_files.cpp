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

void pngError(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
void pngWarning(png_structp, png_const_charp) {}

// Removes what a failed write left, but only a regular file: the path may name a device.
void removePartial(const std::string& path) {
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
        png_set_pHYs(png, info, png_uint_32(a.y), png_uint_32(a.x), PNG_RESOLUTION_UNKNOWN);
    }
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
        if (png_get_pHYs(png, info, &x, &y, &unit) == 0 || x == 0 || y == 0) x = y = 1;
        const auto g = std::gcd(x, y);
        *aspect = PixelAspect{int(y / g), int(x / g)};
    }
    for (int row = 0; row < image.height; ++row) {
        png_read_row(png, image.rgb.data() + size_t(row) * size_t(image.width) * 3, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

PixelAspect fourByThreeAspect(int width, int height) {
    // One pixel's width : height = (4 / width) : (3 / height) = 4 height : 3 width.
    const int x = 4 * height, y = 3 * width;
    const int g = std::gcd(x, y);
    return g == 0 ? PixelAspect{} : PixelAspect{x / g, y / g};
}

bool writePng(const std::string& path, const RgbImage& image, const PngOptions& options,
              std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
        if (error != nullptr) *error = "not an RGB picture";
        return false;
    }
    std::vector<png_bytep> rows(size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows[size_t(y)] =
            const_cast<png_bytep>(image.rgb.data() + size_t(y) * size_t(image.width) * 3);
    }
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        if (error != nullptr) *error = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool ok = encodePng(f, image, rows, options);
    ok = (std::fflush(f) == 0) && std::ferror(f) == 0 && ok;
    int why = errno;
    if (std::fclose(f) != 0) {
        ok = false;
        if (why == 0) why = errno;
    }
    if (!ok) {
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

void rgbToYuv420(const RgbImage& frame, uint8_t* yPlane, int yStride, uint8_t* uPlane, int uStride,
                 uint8_t* vPlane, int vStride) {
    const int w = frame.width, h = frame.height;
    const uint8_t* rgb = frame.rgb.data();
    // BT.601 studio range in 16.16 fixed point.
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = rgb + size_t(y) * size_t(w) * 3;
        uint8_t* out = yPlane + size_t(y) * size_t(yStride);
        for (int x = 0; x < w; ++x, p += 3) {
            out[x] = uint8_t(16 + ((16829 * p[0] + 33039 * p[1] + 6416 * p[2] + 32768) >> 16));
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        const uint8_t* top = rgb + size_t(2 * y) * size_t(w) * 3;
        const uint8_t* bottom = top + size_t(w) * 3;
        uint8_t* u = uPlane + size_t(y) * size_t(uStride);
        uint8_t* v = vPlane + size_t(y) * size_t(vStride);
        for (int x = 0; x < w / 2; ++x, top += 6, bottom += 6) {
            const int r = top[0] + top[3] + bottom[0] + bottom[3];
            const int g = top[1] + top[4] + bottom[1] + bottom[4];
            const int b = top[2] + top[5] + bottom[2] + bottom[5];
            // Sums of four pixels: the averages' coefficients divided by 4 (shift 18).
            u[x] = uint8_t(128 + ((-9714 * r - 19070 * g + 28784 * b + 131072) >> 18));
            v[x] = uint8_t(128 + ((28784 * r - 24103 * g - 4681 * b + 131072) >> 18));
        }
    }
}

const std::vector<uint8_t>& Yuv420Converter::convert(const RgbImage& frame) {
    const size_t w = size_t(frame.width), h = size_t(frame.height);
    const size_t stride = w * 3;
    const bool same = last_.width == frame.width && last_.height == frame.height;
    if (!same) {
        planes_.assign(w * h * 3 / 2, 0);
        last_.width = frame.width;
        last_.height = frame.height;
        last_.rgb.assign(frame.rgb.size(), 0);
    }
    uint8_t* y = planes_.data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    // Converts runs of changed row pairs as one piece.
    size_t pair = 0;
    const size_t pairs = h / 2;
    while (pair < pairs) {
        const size_t at = pair * 2 * stride;
        if (same && std::memcmp(&frame.rgb[at], &last_.rgb[at], 2 * stride) == 0) {
            ++pair;
            continue;
        }
        size_t end = pair + 1;
        while (end < pairs && (!same || std::memcmp(&frame.rgb[end * 2 * stride],
                                                    &last_.rgb[end * 2 * stride], 2 * stride) != 0))
            ++end;
        RgbImage piece;
        piece.width = frame.width;
        piece.height = int((end - pair) * 2);
        piece.rgb.assign(frame.rgb.begin() + std::ptrdiff_t(at),
                         frame.rgb.begin() + std::ptrdiff_t(end * 2 * stride));
        rgbToYuv420(piece, y + pair * 2 * w, int(w), u + pair * (w / 2), int(w / 2),
                    v + pair * (w / 2), int(w / 2));
        std::memcpy(&last_.rgb[at], &frame.rgb[at], (end - pair) * 2 * stride);
        pair = end;
    }
    return planes_;
}

Y4mWriter::~Y4mWriter() { close(); }

bool Y4mWriter::put(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) == size) return true;
    if (errno_ == 0) errno_ = errno != 0 ? errno : EIO;
    failed_ = true;
    return false;
}

bool Y4mWriter::open(const std::string& path, int width, int height, int fps) {
    close();
    failed_ = false;
    errno_ = 0;
    frames_ = 0;
    width_ = width;
    height_ = height;
    haveFrame_ = false;
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0) {
        errno_ = EINVAL;
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        errno_ = errno;
        return false;
    }
    // Frames go out in one write each; the header is the only small one.
    buffer_.resize(size_t(1) << 16);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    const PixelAspect a = fourByThreeAspect(width, height);
    char header[128];
    const int n = std::snprintf(header, sizeof header,
                                "YUV4MPEG2 W%d H%d F%d:1 Ip A%d:%d C420jpeg XYSCSS=420JPEG\n",
                                width, height, fps, a.x, a.y);
    return put(header, size_t(n));
}

bool Y4mWriter::writeFrame(const RgbImage& frame) {
    if (file_ == nullptr || frame.width != width_ || frame.height != height_) {
        failed_ = true;
        return false;
    }
    converter_.convert(frame);
    haveFrame_ = true;
    return repeatFrame();
}

bool Y4mWriter::repeatFrame() {
    if (file_ == nullptr || !haveFrame_) {
        failed_ = true;
        return false;
    }
    static const char tag[] = "FRAME\n";
    const std::vector<uint8_t>& planes = converter_.planes();
    if (!put(tag, sizeof tag - 1) || !put(planes.data(), planes.size())) return false;
    ++frames_;
    return true;
}

bool Y4mWriter::close() {
    if (file_ == nullptr) return !failed_;
    if (std::fflush(file_) != 0 && errno_ == 0) errno_ = errno;
    if (std::ferror(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) {
        failed_ = true;
        if (errno_ == 0) errno_ = errno;
    }
    if (failed_ && errno_ == 0) errno_ = EIO;
    file_ = nullptr;
    return !failed_;
}

} // namespace qx
