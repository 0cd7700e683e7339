/*
 * Loads grey images by looking at the file's first bytes, whatever its extension, and hands them
 * to a PGM parser, libpng's simplified API, libjpeg, libtiff or a BMP reader written here. Every
 * loader reports failure through Fail, so callers get nullopt plus an optional message. Colour
 * input is reduced to one byte per pixel by Luma or by the library itself. Saving writes PNG or
 * binary PGM, and EncodeJpeg compresses raw pixels into a memory buffer.
 */
#include "GreyImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {
using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The message is stored only when the caller passed a string, so callers that pass nullptr just
// get nullopt.
std::optional<GreyImage> Fail(std::string* pError, std::string message)
{
    if (pError) *pError = std::move(message);
    return std::nullopt;
}

// The weights sum to 1000 and the +500 rounds to nearest, so pure white (255, 255, 255) gives
// (255000 + 500) / 1000 = 255 and never overflows a byte.
uint8_t Luma(int r, int g, int b) { return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000); }

// Parses the header after the "P5" magic: width, height and maximum value, skipping white space
// and '#' comments up to the end of their line. A number stops growing once it reaches 100000, so
// the int cannot overflow.
std::optional<GreyImage> LoadPgm(const std::vector<uint8_t>& bytes, std::string* pError)
{
    size_t i = 2;
    int values[3] = {};
    for (int& v : values) {
        while (i < bytes.size()) {
            if (bytes[i] == '#') { while (i < bytes.size() && bytes[i] != '\n') ++i; }
            else if (isspace(bytes[i])) ++i;
            else break;
        }
        if (i >= bytes.size() || !isdigit(bytes[i])) return Fail(pError, "bad PGM header");
        while (i < bytes.size() && isdigit(bytes[i]) && v < 100000) v = v * 10 + (bytes[i++] - '0');
    }
    // Exactly one byte is skipped, because a pixel value such as 10 or 32 could look like more
    // white space and be eaten.
    ++i;  // the single white space after the maximum value
    // Only 8-bit PGM is accepted, and pixels are copied as they are, not rescaled when the maximum
    // is below 255.
    if (values[0] <= 0 || values[1] <= 0 || values[2] <= 0 || values[2] > 255) return Fail(pError, "unsupported PGM");
    const size_t cb = size_t(values[0]) * size_t(values[1]);
    // The first test keeps the unsigned subtraction from wrapping when ++i stepped past the end.
    // Bytes beyond width × height are ignored.
    if (bytes.size() < i || bytes.size() - i < cb) return Fail(pError, "truncated PGM");
    GreyImage image{values[0], values[1], std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(i + cb))};
    return image;
}

std::optional<GreyImage> LoadPng(const std::filesystem::path& path, std::string* pError)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Setting the format to grey after reading the header makes libpng convert colour or palette
    // images itself. PNG_IMAGE_SIZE then gives width × height bytes.
    if (!png_image_begin_read_from_file(&png, path.c_str())) return Fail(pError, png.message);
    png.format = PNG_FORMAT_GRAY;
    GreyImage image{int(png.width), int(png.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        return Fail(pError, message);
    }
    return image;
}

// mgr is the first member, so the pointer libjpeg keeps in info.err can be cast back to the whole
// JpegError inside error_exit.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

std::optional<GreyImage> LoadJpeg(const std::vector<uint8_t>& bytes, std::string* pError)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    // libjpeg's default error_exit ends the process. This one jumps back to the setjmp below, so
    // corrupt data becomes a failed load instead.
    error.mgr.error_exit = [](j_common_ptr p) { longjmp(reinterpret_cast<JpegError*>(p->err)->jump, 1); };
    GreyImage image;
    // setjmp returns 0 when first called and 1 when error_exit jumps back. On that path the
    // decompressor is destroyed before returning.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return Fail(pError, "corrupt JPEG");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header and before decompression starts, so libjpeg delivers one grey component
    // per pixel for colour files too.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    image.nWidth = int(info.output_width);
    image.nHeight = int(info.output_height);
    image.pixels.resize(size_t(image.nWidth) * size_t(image.nHeight));
    // Each call decodes one row straight into its place in pixels; output_scanline tells which row
    // comes next.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + size_t(info.output_scanline) * size_t(image.nWidth);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

std::optional<GreyImage> LoadTiff(const std::filesystem::path& path, std::string* pError)
{
    // A null handler turns off libtiff warnings for the whole process, not just this file.
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tif) return Fail(pError, "cannot open TIFF");
    uint32_t nWidth = 0, nHeight = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &nWidth);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &nHeight);
    if (nWidth == 0 || nHeight == 0 || nWidth > 20000 || nHeight > 20000) return Fail(pError, "bad TIFF size");
    std::vector<uint32_t> rgba(size_t(nWidth) * nHeight);
    // Asking for top-left orientation gives rows from top to bottom, like the other loaders. The 0
    // means a decoding error does not stop the read.
    if (!TIFFReadRGBAImageOriented(tif.get(), nWidth, nHeight, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return Fail(pError, "unreadable TIFF");
    GreyImage image{int(nWidth), int(nHeight), std::vector<uint8_t>(rgba.size())};
    for (size_t i = 0; i < rgba.size(); ++i)
        image.pixels[i] = Luma(TIFFGetR(rgba[i]), TIFFGetG(rgba[i]), TIFFGetB(rgba[i]));
    return image;
}

std::optional<GreyImage> LoadBmp(const std::vector<uint8_t>& bytes, std::string* pError)
{
    // Reads a little-endian 32-bit value. The top byte is widened to uint32_t before the shift by
    // 24, so that shift happens in unsigned arithmetic.
    auto u32 = [&](size_t o) { return uint32_t(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | uint32_t(bytes[o + 3]) << 24); };
    // 54 bytes hold the 14-byte file header and the 40-byte info header, which is where offsets
    // 10, 18, 22 and 28 are read from.
    if (bytes.size() < 54) return Fail(pError, "truncated BMP");
    const uint32_t offBits = u32(10);
    const int32_t nWidth = int32_t(u32(18));
    const int32_t nHeightSigned = int32_t(u32(22));
    const int nBits = bytes[28] | bytes[29] << 8;
    // A negative height marks rows stored from the top. The range check bounds both signs.
    if (nWidth <= 0 || nWidth > 20000 || nHeightSigned == 0 || nHeightSigned < -20000 || nHeightSigned > 20000)
        return Fail(pError, "bad BMP size");
    if (nBits != 8 && nBits != 24 && nBits != 32) return Fail(pError, "unsupported BMP depth");
    const int nHeight = nHeightSigned < 0 ? -nHeightSigned : nHeightSigned;
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits is 9 bytes, rounded up to 12.
    const size_t cbRow = (size_t(nWidth) * size_t(nBits) / 8 + 3) & ~size_t(3);
    // offBits is checked first so the subtraction cannot wrap. Dividing the rest by cbRow avoids
    // overflowing cbRow × nHeight.
    if (offBits > bytes.size() || (bytes.size() - offBits) / cbRow < size_t(nHeight)) return Fail(pError, "truncated BMP");
    GreyImage image{nWidth, nHeight, std::vector<uint8_t>(size_t(nWidth) * size_t(nHeight))};
    for (int y = 0; y < nHeight; ++y) {
        // Positive height means rows are stored bottom-up, so output row 0 reads the last stored
        // row.
        const int nSourceRow = nHeightSigned < 0 ? y : nHeight - 1 - y;
        const uint8_t* pRow = bytes.data() + offBits + size_t(nSourceRow) * cbRow;
        for (int x = 0; x < nWidth; ++x) {
            uint8_t v;
            if (nBits == 8) v = pRow[x];  // palette assumed grey
            else {
                const uint8_t* p = pRow + size_t(x) * size_t(nBits / 8);
                // Pixels are stored blue, green, red, with a fourth unused or alpha byte at 32
                // bits, hence the reversed order.
                v = Luma(p[2], p[1], p[0]);
            }
            image.pixels[size_t(y) * size_t(nWidth) + size_t(x)] = v;
        }
    }
    return image;
}
}

std::optional<GreyImage> LoadGreyImage(const std::filesystem::path& path, std::string* pError)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return Fail(pError, "cannot open " + path.string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // PNG and TIFF are read again from the path by their libraries; the other formats are parsed
    // from the bytes already in memory.
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == '5') return LoadPgm(bytes, pError);
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P') return LoadPng(path, pError);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return LoadJpeg(bytes, pError);
    // "II" and "MM" are the TIFF byte-order marks.
    if (bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
        return LoadTiff(path, pError);
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return LoadBmp(bytes, pError);
    return Fail(pError, "unknown image format: " + path.string());
}

bool SaveGreyImage(const std::filesystem::path& path, const GreyImage& image)
{
    // Refuses an image whose pixel count disagrees with its size, so the writers never read past
    // the vector.
    if (image.nWidth <= 0 || image.nHeight <= 0 || image.pixels.size() != size_t(image.nWidth) * size_t(image.nHeight))
        return false;
    // The extension is compared exactly, so ".PNG" or any other extension produces a PGM file.
    if (path.extension() == ".png") {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = uint32_t(image.nWidth);
        png.height = uint32_t(image.nHeight);
        png.format = PNG_FORMAT_GRAY;
        return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
    }
    std::ofstream file(path, std::ios::binary);
    file << "P5\n" << image.nWidth << ' ' << image.nHeight << "\n255\n";
    file.write(reinterpret_cast<const char*>(image.pixels.data()), std::streamsize(image.pixels.size()));
    // The stream state reports both a failed open and a failed write.
    return bool(file);
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* pPixels, int nWidth, int nHeight, int nComponents, int nQuality)
{
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
    jpeg_mem_dest(&compress, &pBuffer, &nSize);
    compress.image_width = JDIMENSION(nWidth);
    compress.image_height = JDIMENSION(nHeight);
    compress.input_components = nComponents;
    // The components and colour space must be set before jpeg_set_defaults, which picks its
    // defaults from them.
    compress.in_color_space = nComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&compress);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&compress, nQuality, TRUE);
    jpeg_start_compress(&compress, TRUE);
    const size_t nStride = size_t(nWidth) * size_t(nComponents);
    while (compress.next_scanline < compress.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pPixels) + size_t(compress.next_scanline) * nStride;
        jpeg_write_scanlines(&compress, &row, 1);
    }
    jpeg_finish_compress(&compress);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied into the vector and then
    // released with free.
    std::vector<uint8_t> bytes(pBuffer, pBuffer + nSize);
    jpeg_destroy_compress(&compress);
    std::free(pBuffer);
    return bytes;
}
