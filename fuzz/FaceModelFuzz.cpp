// The face engine's model files as it loads them from its folder: the
// matcher's mean ("TavrinData2.dat") and the extractor's projection
// ("TavrinData1.dat"). The first byte chooses the file (bit 0), whether the
// rest of the input is the file itself or edits laid over the committed
// model (bit 1), and whether the harness then writes the length and check
// byte the loader checks first (bit 2).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "FaceMatcher.h"
#include "FeatureExtractor.h"
#include "FuzzSupport.h"
#include "ModelFile.h"

namespace {

struct ModelFiles {
    std::vector<uint8_t> mean;
    std::vector<uint8_t> projection;
    std::string strFolder;  // with its separator, as the engine takes it
};

const ModelFiles& Models()
{
    static const ModelFiles models = [] {
        ModelFiles m;
        m.mean = fuzz::ReadFileBytes(fuzz::ModelFolder() / "face" / "TavrinData2.dat");
        m.projection = fuzz::ReadFileBytes(fuzz::ModelFolder() / "face" / "TavrinData1.dat");
        m.strFolder = (fuzz::UseScratchRoot() / "facemodels").string() + "/";
        std::filesystem::create_directories(m.strFolder);
        return m;
    }();
    return models;
}

void FixUp(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < MODEL_HEADER_BYTES) return;
    const uint32_t cb = uint32_t(bytes.size());
    for (size_t i = 0; i < 4; ++i) bytes[i] = uint8_t(cb >> (24 - 8 * i));
    bytes[MODEL_CHECK_BYTE_OFFSET] = ModelCheckByte(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 1 || cbData > 65536) return 0;
    const ModelFiles& models = Models();
    const bool bProjection = (pData[0] & 1) != 0;
    const std::span<const uint8_t> rest(pData + 1, cbData - 1);
    std::vector<uint8_t> file = (pData[0] & 2) ? fuzz::ApplyEdits(bProjection ? models.projection : models.mean, rest)
                                               : std::vector<uint8_t>(rest.begin(), rest.end());
    if (pData[0] & 4) FixUp(file);
    fuzz::WriteFileBytes(models.strFolder + (bProjection ? "TavrinData1.dat" : "TavrinData2.dat"), file);

    if (bProjection) {
        static FeatureExtractor extractor = [] {
            FeatureExtractor e;
            if (!BuildExtractorTables(e, FEATURE_DIMENSION)) std::abort();
            return e;
        }();
        extractor.strModelFolder = models.strFolder;
        if (LoadProjectionModel(extractor) &&
            extractor.projection.size() != size_t(extractor.nModelInput) * size_t(extractor.nModelOutput))
            std::abort();
    } else {
        FaceMatcher matcher;
        if (SetUpMatcher(matcher, models.strFolder, FEATURE_DIMENSION) != 0) return 0;
        if (matcher.mean.size() < size_t(FEATURE_DIMENSION)) std::abort();
        // Whatever values the mean holds, a score stays in its range.
        std::vector<float> probe(FEATURE_DIMENSION), gallery(FEATURE_DIMENSION);
        for (size_t i = 0; i < probe.size(); ++i) {
            probe[i] = float(i % 17) - 8.0f;
            gallery[i] = float(i % 13) - 6.0f;
        }
        const int nScore = ScoreFromSimilarity(Similarity(matcher, probe.data(), gallery.data()));
        if (nScore < 0 || nScore > 5000) std::abort();
    }
    return 0;
}
