// Screenshots as PNG files (libpng).
#include <png.h>

#include <cstdio>
#include <vector>

#include "ui/UiTesting.h"

// Writes the image as an 8-bit RGB PNG without alpha. Returns false on bad dimensions, on a pixel
// count that disagrees with them, on a file that cannot be opened, or on a libpng error.
bool UiSavePng(const UiImage& image, const std::string& path)
{
    if (image.cx <= 0 || image.cy <= 0 || image.px.size() != size_t(image.cx) * size_t(image.cy)) return false;
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng long-jumps back here on a write error, so this branch also cleans up after later
    // failures; info may still be null.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(pFile);
        return false;
    }
    png_init_io(png, pFile);
    png_set_IHDR(png, info, png_uint_32(image.cx), png_uint_32(image.cy), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(image.cx) * 3);
    for (int y = 0; y < image.cy; ++y) {
        for (int x = 0; x < image.cx; ++x) {
            const COLORREF cr = image.At(x, y);
            // A COLORREF keeps red in its low byte, then green, then blue, which is the order
            // written.
            row[size_t(x) * 3] = png_byte(cr & 0xFF);
            row[size_t(x) * 3 + 1] = png_byte((cr >> 8) & 0xFF);
            row[size_t(x) * 3 + 2] = png_byte((cr >> 16) & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts, so a failed final flush reports failure.
    return std::fclose(pFile) == 0;
}
