// Face matcher set-up and scoring. Every step is in single precision except
// the square root, as the stored scores depend on it.
#include "FaceMatcher.h"

#include <cmath>

#include "ModelFile.h"
#include "core/ByteReader.h"

namespace {

// The compared block of a record: the first block of our version and type
// that holds at least the compared number of values.
const float* ComparedValues(const FaceTemplateRecord& record, int nDimension)
{
    // At most FACE_MAX_FEATURE_BLOCKS blocks are searched, whatever count the record claims. The
    // first matching block wins.
    const int nBlocks = record.nBlocks > FACE_MAX_FEATURE_BLOCKS ? FACE_MAX_FEATURE_BLOCKS : record.nBlocks;
    for (int i = 0; i < nBlocks; ++i) {
        if (record.versions[i] != TVRFACE_VERSION || record.types[i] != FACE_FEATURE_TYPE) continue;
        // A shorter block would be read past its end: it does not count as compatible.
        if (record.pValues[i] == nullptr || int64_t(record.cbValues[i]) < int64_t(nDimension) * 4) continue;
        return record.pValues[i];
    }
    return nullptr;
}

}  // namespace

int SetUpMatcher(FaceMatcher& matcher, const std::string& strFolder, int nDimension)
{
    // The folder and dimension are stored before loading, and the mean is cleared, so a failed
    // load leaves an empty mean.
    matcher.strModelFolder = strFolder;
    matcher.nDimension = nDimension;
    matcher.mean.clear();
    const std::optional<std::string> strPath = ModelFilePath(strFolder, "TavrinData2.dat");
    if (!strPath) return MATCHER_SETUP_FAILED;
    const std::optional<std::vector<BYTE>> file = ReadModelFile(*strPath);
    if (!file || file->size() < MODEL_HEADER_BYTES) return MATCHER_SETUP_FAILED;

    CByteReader in(*file);
    // The size check above covers these header reads: a big-endian length, a skipped word, the
    // value count and the version.
    const DWORD dwLength = *in.ReadU32BE();
    (void)in.ReadU16BE();
    const WORD nValues = *in.ReadU16BE();
    const DWORD dwVersion = *in.ReadU32BE();
    if (dwLength != file->size()) return MATCHER_SETUP_FAILED;
    if (dwVersion != TVRFACE_VERSION) return MATCHER_SETUP_FAILED;
    if (int(nValues) < nDimension) return MATCHER_SETUP_FAILED;
    if (ModelCheckByte(*file) != (*file)[MODEL_CHECK_BYTE_OFFSET]) return MATCHER_SETUP_FAILED;
    // The mean values follow the header as four-byte big-endian floats. The file may hold more
    // values than the dimension; only the first nDimension are used.
    if (MODEL_HEADER_BYTES + size_t(nValues) * 4 > file->size()) return MATCHER_SETUP_FAILED;

    (void)in.Seek(MODEL_HEADER_BYTES);
    std::vector<float> mean(nValues);
    for (float& f : mean) f = *in.ReadF32BE();
    matcher.mean = std::move(mean);
    return 0;
}

void ReleaseMatcher(FaceMatcher& matcher)
{
    matcher.mean.clear();
    // shrink_to_fit asks the vector to give back its memory as well as its contents. The folder
    // and dimension are kept.
    matcher.mean.shrink_to_fit();
}

float CenteredCosine(std::span<const float> a, std::span<const float> b)
{
    float fSaa = 0.0f, fSbb = 0.0f, fSab = 0.0f;
    // b is read by a's length, so both spans must be at least that long.
    for (size_t i = 0; i < a.size(); ++i) {
        fSaa += a[i] * a[i];
        fSbb += b[i] * b[i];
        fSab += a[i] * b[i];
    }
    const float fNorm = float(std::sqrt(double(fSbb * fSaa)));
    // A zero vector on either side gives -2, which Similarity turns into (-2 + 1) × 0.5 × 100 =
    // -50 and so a score of 0.
    return fNorm > 0.0f ? fSab / fNorm : -2.0f;
}

float Similarity(const FaceMatcher& matcher, const float* pProbe, const float* pGallery)
{
    const size_t nCount = size_t(matcher.nDimension);
    std::vector<float> a(nCount), b(nCount);
    for (size_t i = 0; i < nCount; ++i) {
        a[i] = pProbe[i] - matcher.mean[i];
        b[i] = pGallery[i] - matcher.mean[i];
    }
    const float fCosine = CenteredCosine(a, b);
    // A cosine of -1..1 maps onto 0..100. For example, a cosine of 0.2 gives 60.
    return ((fCosine + 1.0f) * 0.5f) * 100.0f;
}

int ScoreFromSimilarity(float fSimilarity)
{
    const float fAbove = fSimilarity - 45.0f;
    // This test is written so that a NaN similarity also scores 0.
    if (!(fAbove >= 0.0f)) return 0;
    const float fScaled = fAbove * 100.0f;
    // Example: similarity 60 gives 15 × 100 = 1500. A similarity of 95 or more reaches the 5000
    // cap, and values are truncated.
    return fScaled > 5000.0f ? 5000 : int(fScaled);
}

int ScorePair(const FaceMatcher& matcher, const FaceTemplateRecord& probe, const FaceTemplateRecord& gallery,
              int& nScore)
{
    nScore = 0;
    // Records with no blocks are reported before any block is searched.
    if (probe.nBlocks <= 0 || gallery.nBlocks <= 0) return -2;
    const float* pProbe = ComparedValues(probe, matcher.nDimension);
    const float* pGallery = ComparedValues(gallery, matcher.nDimension);
    if (pProbe == nullptr || pGallery == nullptr) return -1;
    nScore = ScoreFromSimilarity(Similarity(matcher, pProbe, pGallery));
    return 0;
}
