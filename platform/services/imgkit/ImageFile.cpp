// Files go through the terminal root like every other file of the system:
// either separator, any case, nothing outside the root.
#include "ImageFile.h"

#include <fstream>
#include <new>
#include <system_error>

#include <png.h>

#include "BmpImage.h"
#include "ImgKit.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "core/SaveFile.h"
#include "core/TerminalRoot.h"

namespace fs = std::filesystem;

namespace {
constexpr BYTE PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct PngImageGuard {
    png_image* p;
    ~PngImageGuard() { png_image_free(p); }
};
}

Result<fs::path> HostPathOf(std::wstring_view terminalPath)
{
    // An empty path and any resolver failure both come back as IMG_ERR_FILE.
    if (terminalPath.empty()) return ErrorCode{IMG_ERR_FILE};
    Result<fs::path> path = ResolveTerminalPath(terminalPath);
    if (!path) return ErrorCode{IMG_ERR_FILE};
    return path;
}

Result<std::vector<BYTE>> ReadWholeFile(const fs::path& path)
{
    std::error_code ec;
    // The error_code overloads keep the file-system queries from throwing. A directory or a
    // missing file is not a regular file.
    if (!fs::is_regular_file(path, ec)) return ErrorCode{IMG_ERR_FILE};
    const uintmax_t cbFile = fs::file_size(path, ec);
    if (ec) return ErrorCode{IMG_ERR_FILE};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (cbFile > MAX_IMAGE_FILE_BYTES) return ErrorCode{IMG_ERR_TOO_LARGE};
    std::ifstream in(path, std::ios::binary);
    if (!in) return ErrorCode{IMG_ERR_FILE};
    std::vector<BYTE> bytes;
    try {
        bytes.resize(size_t(cbFile));
    } catch (const std::bad_alloc&) {
        return ErrorCode{IMG_ERR_NO_MEMORY};
    }
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that shrank while we read it is as unreadable as a missing one.
    if (in.gcount() != std::streamsize(bytes.size())) return ErrorCode{IMG_ERR_FILE};
    return bytes;
}

Result<void> WriteWholeFile(const fs::path& path, std::span<const BYTE> bytes)
{
    // Written beside the target under a name no listing shows and renamed
    // over it; on the storage card only into its free room.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The written file is given the permission bits 0644.
    if (!SaveFileWhole(path, text, 0644)) return ErrorCode{IMG_ERR_FILE};
    return {};
}

Result<RgbImage> DecodePng(std::span<const BYTE> data)
{
    if (data.size() > MAX_IMAGE_FILE_BYTES) return ErrorCode{IMG_ERR_TOO_LARGE};
    png_image png{};
    // The simplified libpng interface needs the version set before its first call.
    png.version = PNG_IMAGE_VERSION;
    // The guard frees libpng's state on every return below, including after a successful read.
    PngImageGuard guard{&png};
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) return ErrorCode{IMG_ERR_FORMAT};
    if (png.width == 0 || png.height == 0) return ErrorCode{IMG_ERR_FORMAT};
    // The size is checked before the picture is allocated.
    if (png.width > unsigned(MAX_IMAGE_SIDE) || png.height > unsigned(MAX_IMAGE_SIDE)) return ErrorCode{IMG_ERR_TOO_LARGE};
    Result<RgbImage> image = AllocateImage(int(png.width), int(png.height));
    if (!image) return image;
    // BGR matches the byte order of the picture's rows, and the picture's own stride is given as
    // the row stride.
    png.format = PNG_FORMAT_BGR;
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), png_int_32(image->Stride()), nullptr) ||
        PNG_IMAGE_FAILED(png))
        return ErrorCode{IMG_ERR_FORMAT};
    return image;
}

Result<RgbImage> DecodeAnyImage(std::span<const BYTE> data)
{
    // Formats are told apart by their leading bytes, in this order: FF D8 starts a JPEG, then come
    // the JPEG 2000 signatures, then 'BM', then the eight-byte PNG signature.
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return DecodeJpeg(data);
    if (LooksLikeJpeg2000(data)) return DecodeJpeg2000(data);
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data);
    if (data.size() >= sizeof PNG_SIGNATURE && std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), data.begin()))
        return DecodePng(data);
    return ErrorCode{IMG_ERR_FORMAT};
}
