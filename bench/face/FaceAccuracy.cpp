// face-accuracy: verification accuracy of the face engine on the people the
// model was not trained on, beside a simple baseline on the same pairs.
//
//   FaceAccuracy [<face data folder> [<model folder>]]
//
// Every held-out photograph of the ORL and Yale sets is extracted through the
// exports with its eyes given (eye mode 1) and every pair is verified; the
// baseline is the correlation of the normalised faces' pixels inside the face
// mask (the same cut and photometric normalisation, no filters, no model).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FaceMatch.h"
#include "FaceNormalize.h"
#include "FeatureExtractor.h"
#include "TrainSupport.h"

namespace {

struct Prepared {
    std::string strIdentity;
    std::vector<uint8_t> templ;
    std::vector<float> pixels;  // baseline: centred, unit length
};

// Scores fall into ten bins 500 wide, and out-of-range scores are clamped: 1234 goes to bin 2,
// 7000 to bin 9, and -3 to bin 0. The max with 1 keeps an empty list from dividing by zero, so
// every bin then prints 0.00 %.
void PrintHistogram(const char* pszName, const std::vector<double>& scores)
{
    int counts[10] = {};
    for (double f : scores) counts[std::clamp(int(f / 500), 0, 9)]++;
    std::printf("  %-9s", pszName);
    for (int n : counts) std::printf(" %6.2f%%", 100.0 * n / double(std::max<size_t>(scores.size(), 1)));
    std::printf("\n");
}

void PrintRates(const char* pszName, const ErrorRates& rates)
{
    // The rates are fractions, so they are multiplied by 100 here to print as percentages.
    std::printf("  %-30s EER %6.2f %%   FNMR@FMR1%% %6.2f %%   FNMR@FMR0.1%% %6.2f %%\n", pszName, 100 * rates.fEer,
                100 * rates.fFnmrAt1, 100 * rates.fFnmrAt01);
}

}  // namespace

int main(int argc, char** argv)
{
    // The first argument is the data folder and the second the model folder. A trailing slash is
    // added to the model folder because it is passed on as a plain string prefix.
    const std::filesystem::path data = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TVR_DATA_DIR) / "faces";
    const std::string strModels = argc > 2 ? std::string(argv[2]) + "/" : std::string(TVR_SOURCE_DIR) + "/models/face/";
    // The ORL list serves as the test for whether data is present; the exit code 2 keeps missing
    // data apart from a failed set-up, which exits with 1.
    if (!std::filesystem::exists(data / "orl.txt")) {
        std::fprintf(stderr, "no face data in %s\n", data.string().c_str());
        return 2;
    }
    char szMessage[256] = {};
    int32_t params[FACE_PARAM_COUNT] = {};
    params[10] = 1;
    params[20] = 1;
    if (TvrFace_Init_Ex(strModels.c_str(), nullptr, params, szMessage) != 0) {
        std::fprintf(stderr, "set-up failed: %s", szMessage);
        return 1;
    }
    FeatureExtractor tables;
    // The tables are built only for their settings: NormalizeFace and the face mask for the
    // baseline are both read from them.
    BuildExtractorTables(tables, FEATURE_DIMENSION);

    const FaceCorpus corpus = LoadFaceCorpus(data);
    int nFailures = 0;
    for (const auto* pSet : {&corpus.orl, &corpus.yale}) {
        std::vector<Prepared> faces;
        for (const FaceSample& sample : *pSet) {
            // Only held-out identities are used; photographs that PrepareFace cannot handle are
            // dropped silently and are not counted as failures.
            if (!IsHeldOut(*pSet, sample.strIdentity)) continue;
            const std::optional<PreparedFace> face = PrepareFace(sample);
            if (!face) continue;
            Prepared prepared;
            prepared.strIdentity = sample.strIdentity;
            int32_t extract[FACE_PARAM_COUNT] = {};
            extract[FACE_PARAM_EYE_MODE] = 1;
            EyeRecord eyes{face->eyes[0], face->eyes[1], face->eyes[2], face->eyes[3], 0, {255, 255}, {0, 0}};
            // The parameters hold the address of the local eyes, so eyes must stay alive until the
            // extraction call below.
            TvrFace_SetParamAddress(extract, FACE_PARAM_EYE_RECORD, &eyes);
            FaceImageHeader header{};
            // Width and height are stored big-endian in header bytes 4 to 7; a width of 320 gives
            // 0x01 and 0x40.
            header.bytes[4] = uint8_t(face->image.nWidth >> 8);
            header.bytes[5] = uint8_t(face->image.nWidth);
            header.bytes[6] = uint8_t(face->image.nHeight >> 8);
            header.bytes[7] = uint8_t(face->image.nHeight);
            // The 2000-byte capacity goes in through cbSize; after a successful call, cbSize gives
            // the written length that the template is trimmed to.
            prepared.templ.resize(2000);
            int cbSize = 2000;
            if (TvrFace_FeatureExtract_Ex(face->image.pixels.data(), &header, prepared.templ.data(), &cbSize, extract,
                                          szMessage) != 0) {
                // A failed extraction is counted and reported at the end, and the face takes part
                // in no pair.
                ++nFailures;
                continue;
            }
            prepared.templ.resize(size_t(cbSize));
            const auto normalised =
                NormalizeFace(face->image.pixels.data(), face->image.nWidth, face->image.nHeight, face->eyes, tables.settings);
            // Baseline: keep only the pixels where the mask is 1, subtract their mean, then divide
            // by the Euclidean norm. The later dot product of two faces is then their Pearson
            // correlation, between -1 and 1.
            double fMean = 0, fNorm = 0;
            int nCount = 0;
            for (size_t i = 0; i < normalised->size(); ++i)
                if (tables.settings.faceMask[i] == 1) {
                    prepared.pixels.push_back(float((*normalised)[i]));
                    fMean += (*normalised)[i];
                    ++nCount;
                }
            fMean /= nCount;
            for (float& f : prepared.pixels) {
                f = float(f - fMean);
                fNorm += double(f) * f;
            }
            // The 1e-9 floor keeps a perfectly flat face, whose norm is 0, from dividing by zero.
            for (float& f : prepared.pixels) f = float(f / std::sqrt(std::max(fNorm, 1e-9)));
            faces.push_back(std::move(prepared));
        }

        std::vector<double> genuine, impostor, baseGenuine, baseImpostor;
        // Each unordered pair is taken once (j > i), so 10 faces give 45 pairs.
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t j = i + 1; j < faces.size(); ++j) {
                int nScore = 0;
                TvrFace_Verify_Ex(faces[i].templ.data(), int(faces[i].templ.size()), faces[j].templ.data(),
                                  int(faces[j].templ.size()), &nScore, params, szMessage);
                double fDot = 0;
                // Every face uses the same mask, so all pixel vectors have equal length and can be
                // multiplied index by index.
                for (size_t k = 0; k < faces[i].pixels.size(); ++k) fDot += double(faces[i].pixels[k]) * faces[j].pixels[k];
                const bool bSame = faces[i].strIdentity == faces[j].strIdentity;
                (bSame ? genuine : impostor).push_back(nScore);
                (bSame ? baseGenuine : baseImpostor).push_back(fDot);
            }
        const char* pszSet = pSet == &corpus.orl ? "ORL" : "Yale B (cropped)";
        std::printf("%s: %zu held-out photographs, %zu genuine and %zu impostor pairs\n", pszSet, faces.size(),
                    genuine.size(), impostor.size());
        std::printf("  score     ");
        // The column headings match PrintHistogram's bins: 0-, 500-, up to 4500-.
        for (int k = 0; k < 10; ++k) std::printf(" %4d-  ", k * 500);
        std::printf("\n");
        PrintHistogram("genuine", genuine);
        PrintHistogram("impostor", impostor);
        PrintRates("face engine (templates)", ComputeErrorRates(genuine, impostor));
        // Each method's error rates come only from its own score lists, so the engine's scores and
        // the correlations never need a common scale.
        PrintRates("baseline (normalised pixels)", ComputeErrorRates(baseGenuine, baseImpostor));
    }
    std::printf("extraction failures: %d\n", nFailures);
    // The engine is torn down once, after both sets have been scored.
    TvrFace_Destroy_Ex(szMessage);
    return 0;
}
