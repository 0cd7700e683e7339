// libjpeg reports errors by calling back, and we leave the library with a
// jump. The jump lands in a function that holds no object with a destructor
// and keeps everything it needs in the codec object, which lives in the
// caller's frame; so no destructor is skipped and nothing we read after the
// jump was held in a register.
#include "JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "ImgKit.h"

namespace {
// A progressive file may announce any number of scans; beyond this it is an
// attack on our time, not a photograph.
constexpr int MAX_JPEG_SCANS = 1000;

struct JpegErrorTrap {
    jpeg_error_mgr mgr;  // first: libjpeg hands us a pointer to it
    jmp_buf jump;
    bool bDamaged = false;
};

[[noreturn]] void OnJpegError(j_common_ptr pInfo)
{
    longjmp(reinterpret_cast<JpegErrorTrap*>(pInfo->err)->jump, 1);
}

// Warnings are how libjpeg reports cut and damaged data (it then makes up
// the missing pixels); we take them as a corrupt file. Extra bytes between
// segments are harmless and common, so they pass.
void OnJpegMessage(j_common_ptr pInfo, int nLevel)
{
    if (nLevel >= 0) return;
    auto* pTrap = reinterpret_cast<JpegErrorTrap*>(pInfo->err);
    if (pInfo->err->msg_code != JWRN_EXTRANEOUS_DATA) pTrap->bDamaged = true;
}

void OnJpegProgress(j_common_ptr pInfo)
{
    if (!pInfo->is_decompressor) return;
    auto* pDecompress = reinterpret_cast<j_decompress_ptr>(pInfo);
    if (pDecompress->input_scan_number > MAX_JPEG_SCANS) OnJpegError(pInfo);
}

class CJpegReader
{
public:
    CJpegReader()
    {
        m_info.err = jpeg_std_error(&m_trap.mgr);
        m_trap.mgr.error_exit = OnJpegError;
        m_trap.mgr.emit_message = OnJpegMessage;
        m_progress.progress_monitor = OnJpegProgress;
    }
    ~CJpegReader()
    {
        if (m_bCreated) jpeg_destroy_decompress(&m_info);
    }
    CJpegReader(const CJpegReader&) = delete;
    CJpegReader& operator=(const CJpegReader&) = delete;

    // 0 or an IMG_ERR_ code; only trivially destructible locals (see above).
    int Decode(std::span<const BYTE> data)
    {
        if (setjmp(m_trap.jump)) return IMG_ERR_FORMAT;
        jpeg_create_decompress(&m_info);
        m_bCreated = true;
        m_info.progress = &m_progress;
        jpeg_mem_src(&m_info, data.data(), static_cast<unsigned long>(data.size()));
        if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK) return IMG_ERR_FORMAT;
        if (m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK) return IMG_ERR_FORMAT;
        if (m_info.image_width > unsigned(MAX_IMAGE_SIDE) || m_info.image_height > unsigned(MAX_IMAGE_SIDE))
            return IMG_ERR_TOO_LARGE;
        if (int n = Allocate(int(m_info.image_width), int(m_info.image_height)); n != IMG_OK) return n;
        m_info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&m_info);
        if (m_info.output_width != m_info.image_width || m_info.output_components != 3) return IMG_ERR_FORMAT;
        while (m_info.output_scanline < m_info.output_height) {
            JSAMPROW pRow = m_image.Row(int(m_info.output_scanline));
            if (jpeg_read_scanlines(&m_info, &pRow, 1) != 1) return IMG_ERR_FORMAT;
        }
        jpeg_finish_decompress(&m_info);
        return m_trap.bDamaged ? IMG_ERR_FORMAT : IMG_OK;
    }

    RgbImage& Image() { return m_image; }

private:
    int Allocate(int nWidth, int nHeight)
    {
        Result<RgbImage> image = AllocateImage(nWidth, nHeight);
        if (!image) return int(image.Error());
        m_image = image.Release();
        return IMG_OK;
    }

    jpeg_decompress_struct m_info{};
    JpegErrorTrap m_trap{};
    jpeg_progress_mgr m_progress{};
    bool m_bCreated = false;
    RgbImage m_image;
};

class CJpegWriter
{
public:
    CJpegWriter()
    {
        m_info.err = jpeg_std_error(&m_trap.mgr);
        m_trap.mgr.error_exit = OnJpegError;
    }
    ~CJpegWriter()
    {
        if (m_bCreated) jpeg_destroy_compress(&m_info);
        std::free(m_pOutput);  // jpeg_mem_dest allocates with malloc
    }
    CJpegWriter(const CJpegWriter&) = delete;
    CJpegWriter& operator=(const CJpegWriter&) = delete;

    int Encode(const RgbImage& image, int nQuality)
    {
        if (setjmp(m_trap.jump)) return IMG_ERR_NO_MEMORY;  // the only failure left once the input is checked
        jpeg_create_compress(&m_info);
        m_bCreated = true;
        jpeg_mem_dest(&m_info, &m_pOutput, &m_cbOutput);
        m_info.image_width = JDIMENSION(image.nWidth);
        m_info.image_height = JDIMENSION(image.nHeight);
        m_info.input_components = 3;
        m_info.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&m_info);
        jpeg_set_quality(&m_info, nQuality, TRUE);
        // Full-resolution colour: the pictures are small faces and photos,
        // where halved chroma smears the edges of eyes and lips.
        m_info.comp_info[0].h_samp_factor = 1;
        m_info.comp_info[0].v_samp_factor = 1;
        jpeg_start_compress(&m_info, TRUE);
        while (m_info.next_scanline < m_info.image_height) {
            // libjpeg's row type is not const; it only reads the input rows.
            JSAMPROW pRow = const_cast<BYTE*>(image.Row(int(m_info.next_scanline)));
            jpeg_write_scanlines(&m_info, &pRow, 1);
        }
        jpeg_finish_compress(&m_info);
        return IMG_OK;
    }

    std::span<const BYTE> Output() const { return {m_pOutput, size_t(m_cbOutput)}; }

private:
    jpeg_compress_struct m_info{};
    JpegErrorTrap m_trap{};
    bool m_bCreated = false;
    unsigned char* m_pOutput = nullptr;
    unsigned long m_cbOutput = 0;
};
}

Result<RgbImage> DecodeJpeg(std::span<const BYTE> data)
{
    if (data.size() > MAX_IMAGE_FILE_BYTES) return ErrorCode{IMG_ERR_TOO_LARGE};
    // Only a stream that starts with SOI is handed to libjpeg at all.
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return ErrorCode{IMG_ERR_FORMAT};
    CJpegReader reader;
    if (int n = reader.Decode(data); n != IMG_OK) return ErrorCode{n};
    return std::move(reader.Image());
}

Result<std::vector<BYTE>> EncodeJpeg(const RgbImage& image, int nQuality)
{
    if (image.nWidth <= 0 || image.nHeight <= 0 || image.pixels.size() != image.Stride() * size_t(image.nHeight))
        return ErrorCode{IMG_ERR_ARGUMENT};
    CJpegWriter writer;
    if (int n = writer.Encode(image, nQuality); n != IMG_OK) return ErrorCode{n};
    try {
        std::span<const BYTE> output = writer.Output();
        return std::vector<BYTE>(output.begin(), output.end());
    } catch (const std::bad_alloc&) {
        return ErrorCode{IMG_ERR_NO_MEMORY};
    }
}
