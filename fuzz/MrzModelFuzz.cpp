// The MRZ readers' model files as they load them: "EIGEN.DAT" of MrzScan and
// "batch_templet.dat" of MrzCore, each followed by a classification of a few
// fixed glyphs, since a model that loads must also be safe to use. The first
// byte chooses the file (bit 0) and whether the rest of the input is the file
// itself or edits laid over the committed model (bit 1). Both files have one
// exact size, so only edits reach past the size check. Edits of EIGEN.DAT go
// to the eigenvalues, means and kernels: the 5 MB of eigenvectors are only
// kept, never read.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "match/TemplateClassifier.h"
#include "match/TemplateFile.h"
#include "scan/EigenClassifier.h"
#include "scan/EigenModel.h"

namespace {

constexpr size_t CLASS_HEAD_BYTES = 4 * 2 * FEATURE_COUNT;  // eigenvalues and mean of one class
constexpr size_t READ_BYTES = MRZ_CLASSES * CLASS_HEAD_BYTES + EIGEN_KERNEL_BYTES;

// An offset into the bytes the parser turns into tables.
size_t EigenOffset(uint32_t nEdit)
{
    const size_t n = nEdit % READ_BYTES;
    if (n >= MRZ_CLASSES * CLASS_HEAD_BYTES) return MRZ_CLASSES * EIGEN_CLASS_BYTES + (n - MRZ_CLASSES * CLASS_HEAD_BYTES);
    return (n / CLASS_HEAD_BYTES) * EIGEN_CLASS_BYTES + n % CLASS_HEAD_BYTES;
}

std::vector<uint8_t> EditEigenModel(std::span<const uint8_t> edits)
{
    static const std::vector<uint8_t> base = fuzz::ReadFileBytes(fuzz::ModelFolder() / "mrz" / EIGEN_FILE_NAME);
    std::vector<uint8_t> bytes = base;
    for (size_t i = 0; i + 5 <= edits.size(); i += 5) {
        const uint32_t nOffset = uint32_t(edits[i]) << 24 | uint32_t(edits[i + 1]) << 16 | uint32_t(edits[i + 2]) << 8 |
                                 edits[i + 3];
        bytes[EigenOffset(nOffset)] = edits[i + 4];
    }
    return bytes;
}

// Blank, all ink, and stripes: the extremes a glyph cutter can hand over.
const std::array<GlyphImage, 3>& TestGlyphs()
{
    static const std::array<GlyphImage, 3> glyphs = [] {
        std::array<GlyphImage, 3> g{};
        g[0].fill(255);
        g[1].fill(0);
        for (size_t i = 0; i < g[2].size(); ++i) g[2][i] = ((i / GLYPH_WIDTH) / 3 + (i % GLYPH_WIDTH) / 4) % 2 ? 0 : 255;
        return g;
    }();
    return glyphs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 1 || cbData > 65536) return 0;
    const std::span<const uint8_t> rest(pData + 1, cbData - 1);
    const bool bEdits = (pData[0] & 2) != 0;
    if ((pData[0] & 1) == 0) {
        const std::vector<uint8_t> file = bEdits ? EditEigenModel(rest) : std::vector<uint8_t>(rest.begin(), rest.end());
        const std::unique_ptr<MrzModel> model = ParseEigenModel(file);
        if (!model) return 0;
        for (const GlyphImage& glyph : TestGlyphs()) {
            const FeatureVector features = GlyphFeatures(*model, glyph, GLYPH_WIDTH);
            float fConfidence = 0.0f;
            (void)NearestClass(*model, features, MODE_ALL_CLASSES, fConfidence);
            (void)NearestClass(*model, features, MODE_LETTERS, fConfidence);
        }
    } else {
        static const std::vector<uint8_t> base = fuzz::ReadFileBytes(fuzz::ModelFolder() / "mrz" / TEMPLATE_FILE_NAME);
        const std::vector<uint8_t> file = bEdits ? fuzz::ApplyEdits(base, rest) : std::vector<uint8_t>(rest.begin(), rest.end());
        const std::optional<TemplateSet> templates = ParseTemplates(file);
        if (!templates) return 0;
        for (const GlyphImage& glyph : TestGlyphs()) {
            for (FieldSet set : {FieldSet::All, FieldSet::Letters, FieldSet::Digits, FieldSet::Sex}) {
                const int nClass = ClassifyCoreGlyph(*templates, glyph, set);
                if (nClass < -1 || nClass >= MRZ_CLASSES) std::abort();
            }
        }
    }
    return 0;
}
