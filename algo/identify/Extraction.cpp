// The extraction driver: working size and resolution, parameters, the stages
// in their order, and the record written from the minutia list.
#include "Extraction.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "EncodedTemplate.h"
#include "ExtractionStages.h"
#include "FixedPoint.h"
#include "TemplateRecords.h"

MntParams MntDeriveParams(int nDpi)
{
    MntParams params;
    // At 500 dpi, scale and invScale are both 1024 and coarseSize is 48. At 400 dpi, scale is 819,
    // invScale 1280 and blockSize is ((9828 + 512) >> 10) = 10, then rounded up to even, which
    // gives 10. At 500 dpi blockSize gives 12 + 1 = 13, which rounds down to 12.
    params.scale = int16_t(nDpi * 1024 / 500);
    params.dpi = int16_t(nDpi);
    params.invScale = int16_t(512000 / nDpi);
    params.coarseSize = int16_t((params.scale * 48 + 512) >> 10);
    params.blockSize = int16_t((((params.scale * 12 + 512) >> 10) + 1) & ~1);  // always even: blocks split in halves
    params.bias = 0;
    // At 500 dpi the two limits are 0 and 10. At 300 dpi they are 28 and 14. Below 300 dpi they
    // are fixed at 50 and 20.
    params.limitA = int16_t(nDpi >= 300 ? (500 - nDpi) / 7 : 50);
    params.limitB = int16_t(nDpi >= 300 ? (500 - nDpi) / 50 + 10 : 20);
    return params;
}

MntBlockGrid MntGridFor(int nWidth, int nHeight, int nBlockSize)
{
    MntBlockGrid grid;
    grid.top = 0;
    grid.bottom = nHeight - 1;
    grid.left = 0;
    grid.right = nWidth - 1;
    // The grid is centred in the image. For example, W 300 with blocks of 12 gives 25 columns and
    // an offset of (300 - 288) / 2 = 6 pixels.
    grid.offsetX = (nWidth - nBlockSize * (nWidth / nBlockSize)) / 2;
    grid.offsetY = (nHeight - nBlockSize * (nHeight / nBlockSize)) / 2;
    grid.blockRows = nHeight / nBlockSize;
    grid.blockCols = nWidth / nBlockSize;
    return grid;
}

int RunExtractionStages(MntState& state, int nStageFlag)
{
    // The grid is rebuilt from the state's own W, H and block size, so the stages can also be run
    // on a state prepared without ExtractAtResolution.
    state.grid = MntGridFor(state.W, state.H, state.params.blockSize);
    state.BuildBlockLookup();
    if (int n = MntPreprocess(state, nStageFlag); n < 0) return n;
    if (int n = MntOrientation(state); n < 0) return n;
    // The result is a period class handed on to binarisation, not an error code, so it is not
    // checked.
    const int nPeriodClass = MntBlockAnalysis(state, nStageFlag);
    if (int n = MntBinarize(state, nPeriodClass); n < 0) return n;
    // Every negative result of the minutia stage becomes -1. The earlier stages pass their own
    // codes through.
    return MntMinutiae(state) < 0 ? -1 : 0;
}

int ExtractAtResolution(MntState& state, MntImgHeader& header, std::span<const BYTE> image, std::span<BYTE> out,
                        std::span<BYTE, 16> histogram, int32_t info[3], MntOptions& options)
{
    state.nMode = options.mode;
    options.written = 0;
    state.header = header;
    // A resolution of 0 in the header is taken as 500.
    const int nDpi = header.nDpi == 0 ? 500 : header.nDpi;
    const int W = header.nWidth;
    const int H = header.nHeight;
    if (nDpi < 200 || nDpi > 500 || H < 50 || H > 512 || W < 50 || W > 512) return -1;
    if (image.size() < size_t(W) * size_t(H)) return -1;

    state.minutiae.coreDelta.Clear();
    state.params = MntDeriveParams(nDpi);
    state.W = W;
    state.H = H;
    state.grid = MntGridFor(W, H, state.params.blockSize);
    // info[0] starts as the block count. The stages are left to fill the measured and good
    // figures.
    state.info[0] = state.BlockCount();
    state.info[1] = 0;
    state.info[2] = 0;

    const size_t cBlocks = size_t(state.BlockCount());
    // Only the first W x H bytes are copied, even when the span is longer.
    state.image.assign(image.begin(), image.begin() + ptrdiff_t(size_t(W) * size_t(H)));
    state.blockDirection.assign(cBlocks, 0);
    state.blockIncoherence.assign(cBlocks, 0);
    state.blockMask.assign(cBlocks, 1);
    state.blockPeriod.assign(cBlocks, 0);
    std::fill(histogram.begin(), histogram.end(), BYTE(0));
    // The caller's figures are cleared here. Any failure after this point leaves them all zero,
    // while the size checks above return before touching them.
    info[0] = info[1] = info[2] = 0;

    if (int n = RunExtractionStages(state, 1); n < 0) return n;

    // The figures are given in 12 x 12 blocks at 500 dpi whatever the
    // working resolution was.
    const int B = state.params.blockSize;
    // At 500 dpi with blocks of 12, both factors are 36000 and the figures are unchanged. At 400
    // dpi with blocks of 10, 100 blocks become 100 x 25000 / 23040 = 108. The product is taken in
    // 64 bits.
    const int64_t nDivisor = int64_t(nDpi) * nDpi * 144 / 1000;
    for (int32_t& v : state.info) v = static_cast<int32_t>(int64_t(v) * (int64_t(B) * B * 250) / nDivisor);
    state.header.kind = 'U';
    state.header.bitsPerPixel = 8;
    header.kind = 'U';
    header.bitsPerPixel = 8;
    // The size is scaled back to 500 dpi. For example, a width of 400 at 400 dpi gives (400 x 1280
    // + 512) >> 10 = 500.
    header.nWidth = (header.nWidth * state.params.invScale + 512) >> 10;
    header.nHeight = (header.nHeight * state.params.invScale + 512) >> 10;
    header.nDpi = 500;

    const int nLimit = options.limit <= 0 ? MNT_RECORD_MINUTIAE : options.limit;
    int nWritten = 0;
    switch (options.form) {
    case MNT_FORM_RECORD:
    case MNT_FORM_992: {
        if (out.size() < (options.form == MNT_FORM_RECORD ? MNT_RECORD_SIZE : MNT_RECORD992_SIZE)) return -1;
        // The 992 form is converted from a full record with a cleared core and delta, so it never
        // carries one.
        std::array<BYTE, MNT_RECORD_SIZE> record{};
        nWritten = WriteMntRecord(state.minutiae, state.params, record, histogram, nLimit);
        if (options.form == MNT_FORM_RECORD) {
            std::copy(record.begin(), record.end(), out.begin());
            options.written = static_cast<int>(MNT_RECORD_SIZE);
        } else {
            MntCoreDelta none;
            none.Clear();
            WriteMntRecord992(record, none, out.first<MNT_RECORD992_SIZE>());
            options.written = static_cast<int>(MNT_RECORD992_SIZE);
        }
        break;
    }
    case MNT_FORM_COMPACT:
        nWritten = WriteMntCompactRecord(state.minutiae, state.params, W, H, out, nLimit);
        if (nWritten < 0) return -1;
        // 4 bytes are counted for each minutia and 4 more, so 10 minutiae report 44.
        options.written = 4 * (nWritten + 1);
        break;
    default: {
        // The extraction's result only says that the encoder failed; its
        // reason has no reader here.
        char szError[128] = {};
        nWritten = WriteEncodedTemplate(state, options.form, nLimit, out, szError);
        if (nWritten < 0) return -1;
        // For this form, written holds the form number rather than a byte count.
        options.written = MntEncodedFormNumber(options.form);
        break;
    }
    }
    for (int i = 0; i < 3; ++i) info[i] = state.info[i];
    return nWritten;
}

int ExtractMinutiae(MntImgHeader& header, std::span<const BYTE> image, std::span<BYTE> out,
                    std::span<BYTE, 16> histogram, int32_t info[3], MntOptions& options)
{
    try {
        if (header.nWidth < 1 || header.nHeight < 1) return -1;
        const size_t cbImage = size_t(header.nWidth) * size_t(header.nHeight);
        if (image.size() < cbImage) return -1;

        // The extraction works on its own copy: the caller's pixels are never
        // cut or resampled in place.
        MntGreyImage work;
        work.nWidth = header.nWidth;
        work.nHeight = header.nHeight;
        work.nDpi = header.nDpi == 0 ? 500 : header.nDpi;
        // The caller's pixels are never changed. If the image span is longer than width x height,
        // the extra bytes are ignored.
        work.pixels.assign(image.begin(), image.begin() + ptrdiff_t(cbImage));

        // An explicit target with both limits takes precedence over cap. The final check below
        // still cuts any side over 512, at the image's own resolution.
        if (options.targetDpi > 0 && options.heightLimit > 0 && options.widthLimit > 0) {
            const int n = MntResampleAndFit(work, options.targetDpi, std::min(options.heightLimit, 512),
                                            std::min(options.widthLimit, 512));
            if (n < 0) return n;
        } else if (options.cap == 1 || options.cap == 2) {
            // Resolution is only ever lowered here. For example, a 500-dpi image with cap 2 is
            // taken to 300 dpi, while a 250-dpi image stays at 250.
            const int n = MntResampleAndFit(work, std::min(work.nDpi, options.cap == 1 ? 400 : 300), 512, 512);
            if (n < 0) return n;
        }
        if (work.nWidth > 512 || work.nHeight > 512) {
            const int n = MntResampleAndFit(work, work.nDpi, std::min(work.nHeight, 512), std::min(work.nWidth, 512));
            if (n < 0) return n;
        }

        MntImgHeader workHeader = header;
        workHeader.nWidth = work.nWidth;
        workHeader.nHeight = work.nHeight;
        workHeader.nDpi = work.nDpi;
        auto state = std::make_unique<MntState>();
        const int nResult = ExtractAtResolution(*state, workHeader, work.pixels, out, histogram, info, options);
        // The header is copied back even on failure, so it may hold the working size after a
        // failed call.
        header = workHeader;
        return nResult;
    } catch (const std::bad_alloc&) {
        // Only memory failures are caught here. Any other exception reaches the caller.
        return MNT_NO_MEMORY;
    }
}
