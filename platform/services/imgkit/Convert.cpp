// The image factory and file conversion between JPEG 2000 and JPEG.
#include <atomic>
#include <string_view>

#include "Factory.h"
#include "ImageFile.h"
#include "ImgKit.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "core/Strings.h"

namespace {
// Users of the factory; the chip reader's dialog takes it for its whole run.
std::atomic<int> s_nFactoryUsers{0};

// Only these two formats can be converted. The exports check this first, which is what lets
// DecodeAs and EncodeAs treat any other value as JPEG.
bool IsKnownFormat(int nFormat) { return nFormat == IMG_FORMAT_JP2 || nFormat == IMG_FORMAT_JPG; }

Result<RgbImage> DecodeAs(std::span<const BYTE> data, int nFormat)
{
    return nFormat == IMG_FORMAT_JP2 ? DecodeJpeg2000(data) : DecodeJpeg(data);
}

Result<std::vector<BYTE>> EncodeAs(const RgbImage& image, int nFormat)
{
    // JPEG output always uses the fixed JPEG_QUALITY.
    return nFormat == IMG_FORMAT_JP2 ? EncodeJpeg2000(image) : EncodeJpeg(image, JPEG_QUALITY);
}

// Both paths are resolved before anything is read, so a bad destination fails without any decoding
// work. Each step's error code is returned as it stands.
int Convert(std::string_view source, int nSourceFormat, std::string_view dest, int nDestFormat)
{
    Result<std::filesystem::path> sourcePath = HostPathOf(WideFromUtf8(source));
    Result<std::filesystem::path> destPath = HostPathOf(WideFromUtf8(dest));
    if (!sourcePath) return int(sourcePath.Error());
    if (!destPath) return int(destPath.Error());
    Result<std::vector<BYTE>> bytes = ReadWholeFile(*sourcePath);
    if (!bytes) return int(bytes.Error());
    Result<RgbImage> image = DecodeAs(*bytes, nSourceFormat);
    if (!image) return int(image.Error());
    Result<std::vector<BYTE>> encoded = EncodeAs(*image, nDestFormat);
    if (!encoded) return int(encoded.Error());
    Result<void> written = WriteWholeFile(*destPath, *encoded);
    return written ? IMG_OK : int(written.Error());
}
}

// A count, not a flag: the factory stays ready until every init has been matched by an exit.
bool IsImageFactoryReady() { return s_nFactoryUsers.load() > 0; }

extern "C" int IMG_InitImageFactory(void) noexcept
{
    ++s_nFactoryUsers;
    return IMG_OK;
}

extern "C" int IMG_ExitImageFactory(void) noexcept
{
    int nUsers = s_nFactoryUsers.load();
    // When another thread changed the count, compare_exchange_weak reloads nUsers. The check then
    // repeats on the fresh value, so the count never drops below zero.
    do {
        if (nUsers <= 0) return IMG_ERR_NOT_READY;  // an extra exit must not disarm another user's init
    } while (!s_nFactoryUsers.compare_exchange_weak(nUsers, nUsers - 1));
    return IMG_OK;
}

extern "C" int IMG_ImageConvert(const char* pszSource, int nSourceFormat, const char* pszDest,
                                int nDestFormat) noexcept
{
    // Arguments are checked before readiness, so a bad call reports IMG_ERR_ARGUMENT even when no
    // factory is up.
    if (pszSource == nullptr || pszDest == nullptr || !IsKnownFormat(nSourceFormat) || !IsKnownFormat(nDestFormat))
        return IMG_ERR_ARGUMENT;
    if (!IsImageFactoryReady()) return IMG_ERR_NOT_READY;
    // Nothing may leave a noexcept C export, so an allocation failure becomes IMG_ERR_NO_MEMORY.
    try {
        return Convert(pszSource, nSourceFormat, pszDest, nDestFormat);
    } catch (const std::bad_alloc&) {
        return IMG_ERR_NO_MEMORY;
    } catch (...) {
        return IMG_ERR_FILE;  // the file system's own exceptions
    }
}
