// OpenJPEG reads and writes through memory streams of ours, so nothing is
// read past the buffer and nothing is written to disk half done; its
// messages are kept quiet, and only what it returns decides.
#include "Jpeg2000Codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <openjpeg.h>

#include "ImgKit.h"
#include "core/ByteReader.h"

namespace {
// The JP2 signature box, which forms the first twelve bytes of a JP2 file.
constexpr BYTE JP2_SIGNATURE[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr BYTE J2K_SIGNATURE[4] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, then SIZ
// The buffer size OpenJPEG uses for each stream.
constexpr OPJ_SIZE_T STREAM_CHUNK = 64 * 1024;
// Caps component precision so the shifts and products in CComponentReader stay well inside 64
// bits.
constexpr unsigned MAX_SAMPLE_BITS = 16;
// The target compression ratio of the single quality layer.
constexpr float ENCODE_RATIO = 10.0f;
constexpr int MAX_RESOLUTIONS = 6;
// OpenJPEG sets up every tile of every component while it reads the main
// header; a picture in the size limits cut into more tiles than a
// 4096 x 4096 one in 64 x 64 tiles is not a photograph.
constexpr uint64_t MAX_TILES = 4096;
// Codestreams with more components are refused before OpenJPEG reads them; the colour models use
// at most four.
constexpr unsigned MAX_COMPONENTS = 4;

bool StartsWith(std::span<const BYTE> data, std::span<const BYTE> prefix)
{
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Installed as every OpenJPEG message handler, so nothing is printed.
void Quiet(const char*, void*) {}

// Each deleter hands its object back to OpenJPEG, so the wrappers below release the codec, stream
// and image on every return path.
struct CodecDeleter {
    void operator()(opj_codec_t* p) const { opj_destroy_codec(p); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* p) const { opj_stream_destroy(p); }
};
struct ImageDeleter {
    void operator()(opj_image_t* p) const { opj_image_destroy(p); }
};
using CCodec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using CStream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using CImage = std::unique_ptr<opj_image_t, ImageDeleter>;

// Reading: a cursor over the caller's bytes.
struct MemoryInput {
    std::span<const BYTE> data;
    // Always between 0 and data.size(); the callbacks keep it there.
    size_t nPosition = 0;
};

// Copies up to cbWanted bytes from the cursor and advances it. A read near the end returns only
// what is left.
OPJ_SIZE_T ReadInput(void* pBuffer, OPJ_SIZE_T cbWanted, void* pUser)
{
    auto* in = static_cast<MemoryInput*>(pUser);
    const size_t cbLeft = in->data.size() - in->nPosition;
    if (cbLeft == 0) return OPJ_SIZE_T(-1);  // OpenJPEG's end of stream
    const size_t cb = std::min<size_t>(cbWanted, cbLeft);
    std::memcpy(pBuffer, in->data.data() + in->nPosition, cb);
    in->nPosition += cb;
    return cb;
}

// Negative skips are refused. A forward skip stops at the end and returns how far it went:
// skipping 100 with 40 left moves 40 and returns 40.
OPJ_OFF_T SkipInput(OPJ_OFF_T nBytes, void* pUser)
{
    auto* in = static_cast<MemoryInput*>(pUser);
    const size_t cbLeft = in->data.size() - in->nPosition;
    if (nBytes < 0) return -1;
    const size_t cb = std::min<size_t>(size_t(nBytes), cbLeft);
    in->nPosition += cb;
    return OPJ_OFF_T(cb);
}

OPJ_BOOL SeekInput(OPJ_OFF_T nPosition, void* pUser)
{
    auto* in = static_cast<MemoryInput*>(pUser);
    // The end itself is a valid position; anything past it fails.
    if (nPosition < 0 || uint64_t(nPosition) > in->data.size()) return OPJ_FALSE;
    in->nPosition = size_t(nPosition);
    return OPJ_TRUE;
}

// Writing: a growing buffer with a position, since the JP2 writer goes back
// to fill in box lengths.
struct MemoryOutput {
    std::vector<BYTE> bytes;
    // After a seek back this may be behind bytes.size(). The furthest point ever reached is
    // bytes.size(), and that is the length of the result.
    size_t nPosition = 0;
    // Set only when growing the buffer runs out of memory, so this failure can be told apart from
    // an encoder error.
    bool bFailed = false;
};

// Grows the buffer to reach cbEnd. The new bytes are zero, so a gap left by a skip or a seek is
// zero-filled.
bool ReserveOutput(MemoryOutput& out, size_t cbEnd)
{
    if (cbEnd <= out.bytes.size()) return true;
    try {
        out.bytes.resize(cbEnd);
    } catch (const std::bad_alloc&) {
        out.bFailed = true;
        return false;
    }
    return true;
}

// Overwrites existing bytes when the writer has sought back; otherwise it extends the buffer.
OPJ_SIZE_T WriteOutput(void* pBuffer, OPJ_SIZE_T cb, void* pUser)
{
    auto* out = static_cast<MemoryOutput*>(pUser);
    if (!ReserveOutput(*out, out->nPosition + cb)) return OPJ_SIZE_T(-1);
    std::memcpy(out->bytes.data() + out->nPosition, pBuffer, cb);
    out->nPosition += cb;
    return cb;
}

OPJ_OFF_T SkipOutput(OPJ_OFF_T nBytes, void* pUser)
{
    auto* out = static_cast<MemoryOutput*>(pUser);
    // A forward skip past the end extends the buffer.
    if (nBytes < 0 || !ReserveOutput(*out, out->nPosition + size_t(nBytes))) return -1;
    out->nPosition += size_t(nBytes);
    return nBytes;
}

OPJ_BOOL SeekOutput(OPJ_OFF_T nPosition, void* pUser)
{
    auto* out = static_cast<MemoryOutput*>(pUser);
    // Seeking beyond the end also grows the buffer, so later writes there have room.
    if (nPosition < 0 || !ReserveOutput(*out, size_t(nPosition))) return OPJ_FALSE;
    out->nPosition = size_t(nPosition);
    return OPJ_TRUE;
}

void SilenceCodec(opj_codec_t* pCodec)
{
    opj_set_info_handler(pCodec, Quiet, nullptr);
    opj_set_warning_handler(pCodec, Quiet, nullptr);
    opj_set_error_handler(pCodec, Quiet, nullptr);
}

// One component's samples, brought to 0..255 and sampled on the grid of the
// first component (nearest sample for sub-sampled chroma).
class CComponentReader
{
public:
    CComponentReader(const opj_image_comp_t& comp, int nWidth, int nHeight)
        : m_comp(comp), m_nWidth(nWidth), m_nHeight(nHeight)
    {
        // m_nMax is the largest unsigned sample: 255 for 8 bits, 65535 for 16. Signed samples are
        // shifted up by half the range, so -128 in 8 bits becomes 0.
        m_nMax = (int64_t(1) << comp.prec) - 1;
        m_nOffset = comp.sgnd ? int64_t(1) << (comp.prec - 1) : 0;
    }
    // The sample as an unsigned value of the component's precision.
    int64_t Raw(int x, int y) const
    {
        // Takes the nearest sample on a smaller grid. With picture width 640 and component width
        // 320, x = 5 reads column 5 * 320 / 640 = 2. Components are never wider than the first, so
        // the index stays inside.
        const size_t xs = size_t(int64_t(x) * m_comp.w / m_nWidth);
        const size_t ys = size_t(int64_t(y) * m_comp.h / m_nHeight);
        const int64_t n = int64_t(m_comp.data[ys * m_comp.w + xs]) + m_nOffset;
        // Out-of-range samples are clamped rather than wrapped.
        return std::clamp<int64_t>(n, 0, m_nMax);
    }
    int64_t Max() const { return m_nMax; }
    // The middle of the range, 128 for 8 bits, is the zero point of chroma.
    int64_t Half() const { return (m_nMax + 1) / 2; }
    // Scales to 0..255, rounding to nearest. For 12 bits (max 4095), 2048 becomes (2048 * 255 +
    // 2047) / 4095 = 128.
    BYTE To8(int64_t n) const { return BYTE((std::clamp<int64_t>(n, 0, m_nMax) * 255 + m_nMax / 2) / m_nMax); }

private:
    const opj_image_comp_t& m_comp;
    int m_nWidth;
    int m_nHeight;
    int64_t m_nMax = 255;
    int64_t m_nOffset = 0;
};

enum class ColourModel { Grey, Rgb, YCbCr, Cmyk };

ColourModel ModelOf(const opj_image_t& image)
{
    // With one or two components only the first is used.
    if (image.numcomps <= 2) return ColourModel::Grey;
    if (image.color_space == OPJ_CLRSPC_SYCC) return ColourModel::YCbCr;
    if (image.color_space == OPJ_CLRSPC_CMYK && image.numcomps >= 4) return ColourModel::Cmyk;
    // A file without a colour box whose chroma is sub-sampled is YCbCr in
    // practice; full-resolution colour without one is RGB.
    if (image.color_space != OPJ_CLRSPC_SRGB && image.numcomps == 3 && image.comps[0].dx == image.comps[0].dy &&
        image.comps[1].dx != 1)
        return ColourModel::YCbCr;
    return ColourModel::Rgb;
}

void WritePixel(RgbImage& out, int x, int y, BYTE r, BYTE g, BYTE b)
{
    BYTE* p = out.Row(y) + size_t(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

Result<RgbImage> ToRgbImage(const opj_image_t& image)
{
    if (image.numcomps == 0 || image.comps == nullptr) return ErrorCode{IMG_ERR_FORMAT};
    const ColourModel model = ModelOf(image);
    // Grey reads one component, CMYK four, and the other models three.
    const unsigned nUsed = model == ColourModel::Grey ? 1 : model == ColourModel::Cmyk ? 4 : 3;
    // e-YCC is refused outright.
    if (image.numcomps < nUsed || image.color_space == OPJ_CLRSPC_EYCC) return ErrorCode{IMG_ERR_FORMAT};
    const opj_image_comp_t& first = image.comps[0];
    // Every used component must have data and a precision of 1 to 16 bits, and must be no larger
    // than the first. Raw's index arithmetic relies on this.
    for (unsigned i = 0; i < nUsed; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        if (c.data == nullptr || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > MAX_SAMPLE_BITS ||
            c.w > first.w || c.h > first.h)
            return ErrorCode{IMG_ERR_FORMAT};
    }
    // The picture takes the first component's size.
    if (first.w > unsigned(MAX_IMAGE_SIDE) || first.h > unsigned(MAX_IMAGE_SIDE)) return ErrorCode{IMG_ERR_TOO_LARGE};
    const int nWidth = int(first.w), nHeight = int(first.h);
    Result<RgbImage> out = AllocateImage(nWidth, nHeight);
    if (!out) return out;

    const CComponentReader c0(image.comps[0], nWidth, nHeight);
    if (model == ColourModel::Grey) {
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                const BYTE v = c0.To8(c0.Raw(x, y));
                WritePixel(*out, x, y, v, v, v);
            }
        return out;
    }
    const CComponentReader c1(image.comps[1], nWidth, nHeight);
    const CComponentReader c2(image.comps[2], nWidth, nHeight);
    // For models without a fourth component, this reader is built on the first component and never
    // read, so no missing component is touched.
    const CComponentReader c3(image.comps[model == ColourModel::Cmyk ? 3 : 0], nWidth, nHeight);
    // Rounds half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    const auto Round = [](double d) { return int64_t(d < 0 ? d - 0.5 : d + 0.5); };
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            switch (model) {
            case ColourModel::Rgb:
                WritePixel(*out, x, y, c0.To8(c0.Raw(x, y)), c1.To8(c1.Raw(x, y)), c2.To8(c2.Raw(x, y)));
                break;
            case ColourModel::YCbCr: {
                // The irreversible colour transform's inverse, in the luma
                // component's precision.
                const double dY = double(c0.Raw(x, y));
                // Chroma is centred on the middle of its range, so 128 in 8 bits means no colour.
                const double dCb = double(c1.Raw(x, y) - c1.Half());
                const double dCr = double(c2.Raw(x, y) - c2.Half());
                // The results are scaled from luma's precision, and To8 clamps values the
                // transform pushes out of range.
                WritePixel(*out, x, y, c0.To8(Round(dY + 1.402 * dCr)),
                           c0.To8(Round(dY - 0.344136 * dCb - 0.714136 * dCr)), c0.To8(Round(dY + 1.772 * dCb)));
                break;
            }
            default: {
                // dK is 1 for no black and 0 for full black. Each channel is 255 times its own
                // inverse times dK, so C = 0 with K = 0 gives 255, and full K gives 0 for every
                // channel.
                const double dK = 1.0 - double(c3.Raw(x, y)) / double(c3.Max());
                const auto Channel = [&](const CComponentReader& c) {
                    return BYTE(Round(255.0 * (1.0 - double(c.Raw(x, y)) / double(c.Max())) * dK));
                };
                WritePixel(*out, x, y, Channel(c0), Channel(c1), Channel(c2));
                break;
            }
            }
        }
    }
    return out;
}

// The codestream inside a JP2 file: the contents of its top-level "jp2c"
// box (a box of length 0 runs to the end, one of length 1 has a 64-bit length).
std::optional<std::span<const BYTE>> FindCodestream(std::span<const BYTE> file)
{
    CByteReader in(file);
    while (!in.AtEnd()) {
        // The bytes left before this box; both the header length and the size of a length-0 box
        // come from it.
        const size_t cbBefore = in.Remaining();
        auto cbBox = in.ReadU32BE();
        auto type = in.ReadU32BE();
        if (!cbBox || !type) return std::nullopt;
        uint64_t cbWhole = *cbBox;
        if (cbWhole == 1) {
            auto high = in.ReadU32BE();
            auto low = in.ReadU32BE();
            if (!high || !low) return std::nullopt;
            cbWhole = uint64_t(*high) << 32 | *low;
        } else if (cbWhole == 0) {
            // A length of 0 means the box takes everything that is left, for example 100 bytes
            // when 100 remain.
            cbWhole = cbBefore;
        }
        // This is 8 bytes, or 16 with the extended length.
        const size_t cbHeader = cbBefore - in.Remaining();
        // A box shorter than its own header, or longer than what remains, ends the search.
        if (cbWhole < cbHeader || cbWhole > cbBefore) return std::nullopt;
        // Other boxes are read past whole, so the loop lands on the next top-level box.
        auto contents = in.ReadBytes(size_t(cbWhole) - cbHeader);
        if (!contents) return std::nullopt;
        if (*type == 0x6A703263u) return contents;  // "jp2c"
    }
    return std::nullopt;
}

// The picture and tile sizes of the codestream's SIZ segment, checked before
// OpenJPEG reads the header: it allocates for every tile and component as it
// reads, so a few hundred bytes could otherwise cost it gigabytes before the
// decoded size is known.
Result<void> CheckCodestreamSize(std::span<const BYTE> codestream)
{
    CByteReader in(codestream);
    auto soc = in.ReadU16BE();
    auto siz = in.ReadU16BE();
    // The four skipped bytes are Lsiz and Rsiz.
    if (!soc || !siz || *soc != 0xFF4F || *siz != 0xFF51 || !in.Skip(4)) return ErrorCode{IMG_ERR_FORMAT};  // Lsiz, Rsiz
    // The SIZ fields follow in this order: Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz,
    // Csiz.
    auto x1 = in.ReadU32BE();
    auto y1 = in.ReadU32BE();
    auto x0 = in.ReadU32BE();
    auto y0 = in.ReadU32BE();
    auto tileWidth = in.ReadU32BE();
    auto tileHeight = in.ReadU32BE();
    auto tileX0 = in.ReadU32BE();
    auto tileY0 = in.ReadU32BE();
    auto components = in.ReadU16BE();
    if (!x1 || !y1 || !x0 || !y0 || !tileWidth || !tileHeight || !tileX0 || !tileY0 || !components)
        return ErrorCode{IMG_ERR_FORMAT};
    // The picture must have area, and the tile grid must start at or before the picture.
    if (*x1 <= *x0 || *y1 <= *y0 || *tileWidth == 0 || *tileHeight == 0 || *tileX0 > *x0 || *tileY0 > *y0 ||
        *components == 0 || *components > MAX_COMPONENTS)
        return ErrorCode{IMG_ERR_FORMAT};
    const uint64_t nWidth = uint64_t(*x1) - *x0, nHeight = uint64_t(*y1) - *y0;
    // Each side is checked before the product, so the area cannot overflow.
    if (nWidth > uint64_t(MAX_IMAGE_SIDE) || nHeight > uint64_t(MAX_IMAGE_SIDE) || nWidth * nHeight > MAX_IMAGE_PIXELS)
        return ErrorCode{IMG_ERR_TOO_LARGE};
    // Tiles are counted from the tile origin to the picture's far edge, rounded up. x1 = 1000 with
    // tile origin 0 and width 256 gives (1000 + 255) / 256 = 4 across.
    const uint64_t nAcross = (uint64_t(*x1) - *tileX0 + *tileWidth - 1) / *tileWidth;
    const uint64_t nDown = (uint64_t(*y1) - *tileY0 + *tileHeight - 1) / *tileHeight;
    // This is checked apart from the picture size, because a tile origin far before a small
    // picture, with small tiles, can still span very many tiles.
    if (nAcross * nDown > MAX_TILES) return ErrorCode{IMG_ERR_TOO_LARGE};
    return {};
}

Result<CImage> ReadCodestream(std::span<const BYTE> data, OPJ_CODEC_FORMAT format)
{
    CCodec codec(opj_create_decompress(format));
    if (!codec) return ErrorCode{IMG_ERR_NO_MEMORY};
    SilenceCodec(codec.get());
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return ErrorCode{IMG_ERR_FORMAT};
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);  // a cut stream is an error, not a blurred picture

    MemoryInput input{data, 0};
    CStream stream(opj_stream_create(STREAM_CHUNK, OPJ_TRUE));
    if (!stream) return ErrorCode{IMG_ERR_NO_MEMORY};
    // The stream is declared after input, so it is destroyed first and never outlives the cursor
    // it points to.
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    // The total length tells OpenJPEG where the data ends.
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), ReadInput);
    opj_stream_set_skip_function(stream.get(), SkipInput);
    opj_stream_set_seek_function(stream.get(), SeekInput);

    opj_image_t* pHeader = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &pHeader)) {
        opj_image_destroy(pHeader);
        return ErrorCode{IMG_ERR_FORMAT};
    }
    // From here on, the wrapper frees the header image on every return.
    CImage image(pHeader);
    // The header's size decides what the decoder allocates: check it first.
    const uint64_t nWidth = uint64_t(image->x1) - image->x0, nHeight = uint64_t(image->y1) - image->y0;
    // The size is checked again on what OpenJPEG parsed, before opj_decode allocates the sample
    // buffers.
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0) return ErrorCode{IMG_ERR_FORMAT};
    if (image->numcomps > 4) return ErrorCode{IMG_ERR_FORMAT};
    if (nWidth > uint64_t(MAX_IMAGE_SIDE) || nHeight > uint64_t(MAX_IMAGE_SIDE) || nWidth * nHeight > MAX_IMAGE_PIXELS)
        return ErrorCode{IMG_ERR_TOO_LARGE};
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return ErrorCode{IMG_ERR_FORMAT};
    return image;
}

int ResolutionsFor(int nWidth, int nHeight)
{
    // Every resolution level halves the picture; the smallest must keep a pixel.
    int nLevels = 1;
    // For 8 x 8, n goes 8, 4, 2 and stops at 1, giving 4 levels with a smallest level of 1 pixel.
    // Any side of 32 or more reaches the cap of 6.
    for (int n = std::min(nWidth, nHeight); n > 1 && nLevels < MAX_RESOLUTIONS; n /= 2) ++nLevels;
    return nLevels;
}
}

bool LooksLikeJpeg2000(std::span<const BYTE> data)
{
    return StartsWith(data, JP2_SIGNATURE) || StartsWith(data, J2K_SIGNATURE);
}

Result<RgbImage> DecodeJpeg2000(std::span<const BYTE> data)
{
    if (data.size() > MAX_IMAGE_FILE_BYTES) return ErrorCode{IMG_ERR_TOO_LARGE};
    OPJ_CODEC_FORMAT format;
    std::optional<std::span<const BYTE>> codestream;
    if (StartsWith(data, JP2_SIGNATURE)) {
        format = OPJ_CODEC_JP2;
        // For a JP2 file the size check runs on its embedded codestream, though OpenJPEG is later
        // given the whole file.
        codestream = FindCodestream(data);
    } else if (StartsWith(data, J2K_SIGNATURE)) {
        format = OPJ_CODEC_J2K;
        codestream = data;
    } else {
        return ErrorCode{IMG_ERR_FORMAT};
    }
    if (!codestream) return ErrorCode{IMG_ERR_FORMAT};
    // The SIZ check runs before OpenJPEG sees the data at all.
    if (Result<void> checked = CheckCodestreamSize(*codestream); !checked) return ErrorCode{checked.Error()};
    Result<CImage> image = ReadCodestream(data, format);
    if (!image) return ErrorCode{image.Error()};
    return ToRgbImage(**image);
}

Result<std::vector<BYTE>> EncodeJpeg2000(const RgbImage& image)
{
    // The pixel buffer must be exactly stride times height.
    if (image.nWidth <= 0 || image.nHeight <= 0 || image.pixels.size() != image.Stride() * size_t(image.nHeight))
        return ErrorCode{IMG_ERR_ARGUMENT};
    opj_image_cmptparm_t comps[3];
    for (auto& c : comps) {
        // Each component is full resolution, 8-bit, unsigned and the size of the picture.
        c = opj_image_cmptparm_t{};
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(image.nWidth);
        c.h = OPJ_UINT32(image.nHeight);
        c.prec = 8;
        c.sgnd = 0;
    }
    CImage out(opj_image_create(3, comps, OPJ_CLRSPC_SRGB));
    if (!out) return ErrorCode{IMG_ERR_NO_MEMORY};
    out->x1 = OPJ_UINT32(image.nWidth);
    out->y1 = OPJ_UINT32(image.nHeight);
    for (int y = 0; y < image.nHeight; ++y) {
        const BYTE* pRow = image.Row(y);
        for (int x = 0; x < image.nWidth; ++x) {
            // Component planes have no row padding, so the index is y * width + x.
            const size_t i = size_t(y) * size_t(image.nWidth) + size_t(x);
            // Rows are stored blue, green, red, so red is the third byte of each pixel.
            out->comps[0].data[i] = pRow[3 * x + 2];
            out->comps[1].data[i] = pRow[3 * x + 1];
            out->comps[2].data[i] = pRow[3 * x];
        }
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = ENCODE_RATIO;
    // Rate-based allocation, so tcp_rates[0] is read as a compression ratio.
    params.cp_disto_alloc = 1;
    // tcp_mct turns on the multi-component colour transform over the three planes.
    params.tcp_mct = 1;
    params.numresolution = ResolutionsFor(image.nWidth, image.nHeight);
    CCodec codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) return ErrorCode{IMG_ERR_NO_MEMORY};
    SilenceCodec(codec.get());
    if (!opj_setup_encoder(codec.get(), &params, out.get())) return ErrorCode{IMG_ERR_FORMAT};

    MemoryOutput output;
    // OPJ_FALSE makes this an output stream.
    CStream stream(opj_stream_create(STREAM_CHUNK, OPJ_FALSE));
    if (!stream) return ErrorCode{IMG_ERR_NO_MEMORY};
    opj_stream_set_user_data(stream.get(), &output, nullptr);
    opj_stream_set_write_function(stream.get(), WriteOutput);
    opj_stream_set_skip_function(stream.get(), SkipOutput);
    opj_stream_set_seek_function(stream.get(), SeekOutput);
    const bool bDone = opj_start_compress(codec.get(), out.get(), stream.get()) &&
                       opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    // The stream points at output, so it is destroyed before the bytes are moved out.
    stream.reset();
    // A memory failure inside the callbacks is reported as such, even though OpenJPEG only sees a
    // failed write.
    if (!bDone || output.bFailed) return ErrorCode{output.bFailed ? IMG_ERR_NO_MEMORY : IMG_ERR_FORMAT};
    return std::move(output.bytes);
}
