// Survey: how the shipped first features and eye-window rows fare on the
// training faces for a range of face-box conventions (which box the detector
// is trained to find, and which eye geometry the eye banks see).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "FaceCascade.h"
#include "TrainData.h"

int RunSurvey(const std::filesystem::path& facesDir)
{
    const std::vector<AnnotatedFace> faces = LoadAnnotations(facesDir, "lfw5590_cuhk80.txt");
    std::vector<GreyImage> prepared;
    std::vector<AnnotatedFace> used;
    for (const AnnotatedFace& face : faces) {
        if (IsHeldOutIdentity(face.strIdentity) || !face.HasEyes())
            continue;
        std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
        if (!image)
            continue;
        prepared.push_back(PreparedCopy(*image));
        used.push_back(face);
        // The cap counts only faces whose image loaded.
        if (used.size() >= 1500)
            break;
    }
    std::printf("%zu faces\n", used.size());
    for (double dRatio = 1.9; dRatio <= 2.31; dRatio += 0.1) {
        for (double dLine = 0.16; dLine <= 0.241; dLine += 0.02) {
            int anPass[3] = {0, 0, 0};
            int nBoth = 0, nFlat = 0;
            for (size_t i = 0; i < used.size(); ++i) {
                const AnnotatedFace& f = used[i];
                const FaceBox box = FaceBoxFromEyes(f.fLeftX, f.fLeftY, f.fRightX, f.fRightY, dRatio, dLine);
                // The 20 x 20 window has 21 x 21 integral tables with a leading zero row and
                // column, so entry 440 holds the whole-window sum.
                uint8_t window[400];
                SampleFaceWindow(prepared[i], box.dLeft, box.dTop, box.dSize, window);
                uint32_t integral[441];
                BuildIntegralImage(window, 20, 20, integral);
                uint32_t squared[441];
                BuildSquaredIntegralImage(window, 20, 20, squared);
                int32_t d = 0, o = 0;
                // Windows NormaliseFaceWindow rejects are counted as flat and cast no votes, but
                // they stay in the denominator n, which lowers every rate.
                if (!NormaliseFaceWindow(integral[440], squared[440], 17, d, o)) {
                    ++nFlat;
                    continue;
                }
                bool abVote[3];
                for (int k = 0; k < 3; ++k) {
                    const CascadeFeature& feature = FACE_FIRST_FEATURES[size_t(k)];
                    abVote[k] = CascadeFeatureVotes(feature, CascadeFeatureValue(feature, integral, 21, 0, 0, d, o));
                    anPass[k] += abVote[k];
                }
                // nBoth counts faces on which features 0 and 1 both vote.
                nBoth += abVote[0] && abVote[1];
            }
            const double n = double(used.size());
            std::printf("ratio %.1f line %.2f: f0 %.3f f1 %.3f f2 %.3f f0&f1 %.3f flat %d\n", dRatio, dLine,
                        anPass[0] / n, anPass[1] / n, anPass[2] / n, nBoth / n, nFlat);
        }
    }
    return 0;
}

#include <cmath>
#include <map>

#include "EyeCandidates.h"
#include "FixedRows.h"

namespace {

// Sums the weights of the fixed stage-1 rows that fire at the window at (x, y) under the
// normalisation fN and fM.
float FixedStage1Sum(const uint32_t* pIntegral, int nStride, int x, int y, float fN, float fM)
{
    float s = 0.0f;
    for (const EyeWeakClassifier& c : EYE_STAGE1_ROWS)
        if (EyeClassifierFires(c, EyeNormalisedValue(c, pIntegral, nStride, x, y, fN, fM)))
            s = c.weight + s;
    return s;
}

} // namespace

// How the fixed first stage of the eye bank fares on windows around the true
// eye, per pass and offset, for the chosen face-box convention.
int RunEyeSurvey(const std::filesystem::path& facesDir, double dRatio, double dLine)
{
    const std::vector<AnnotatedFace> faces = LoadAnnotations(facesDir, "lfw5590_cuhk80.txt");
    std::map<std::pair<int, int>, int> passes[3], prefilter[3];
    int anTotal[3] = {0, 0, 0};
    double adEyeDistance[3] = {0, 0, 0};
    int nFaces = 0;
    for (const AnnotatedFace& face : faces) {
        if (IsHeldOutIdentity(face.strIdentity) || !face.HasEyes())
            continue;
        std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
        if (!image)
            continue;
        // The counter is raised before the test, so at most 1500 faces are surveyed.
        if (++nFaces > 1500)
            break;
        const GreyImage prepared = PreparedCopy(*image);
        const FaceBox box = FaceBoxFromEyes(face.fLeftX, face.fLeftY, face.fRightX, face.fRightY, dRatio, dLine);
        // The face box is rounded to pixels and clipped to the image.
        int nL = int(std::lround(box.dLeft)), nT = int(std::lround(box.dTop));
        int nR = nL + int(std::lround(box.dSize)) - 1, nB = nT + int(std::lround(box.dSize)) - 1;
        nL = std::max(nL, 0);
        nT = std::max(nT, 0);
        nR = std::min(nR, image->nWidth - 1);
        nB = std::min(nB, image->nHeight - 1);
        // The margin is a twelfth of the clipped box width, shrunk so the crop stays inside the
        // image on every side. Example: a 120-pixel box gets m = 10, or 0 if the box touches an
        // edge.
        int m = (nR + 1 - nL) / 12;
        m = std::min({m, nL, nT, image->nWidth - (nR + 1), image->nHeight - (nB + 1)});
        const int32_t anCrop[4] = {nL - m, nT - m, nR + 1 + m, nB + 1 + m};
        const int cw = anCrop[2] - anCrop[0], ch = anCrop[3] - anCrop[1];
        std::vector<uint8_t> crop(size_t(cw) * size_t(ch));
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                crop[size_t(y) * size_t(cw) + size_t(x)] = prepared.At(anCrop[0] + x, anCrop[1] + y);
        for (int p = 0; p < 3; ++p) {
            const EyePassSize size = EyePassSizeFor(cw, ch, EYE_PASS_SHORT_SIDES[p]);
            std::vector<uint8_t> pass(size_t(size.nWidth) * size_t(size.nHeight));
            ResampleBox2x2(crop.data(), cw, ch, size.nWidth, size.nHeight, pass.data());
            std::vector<uint32_t> integral(size_t(size.nWidth + 1) * size_t(size.nHeight + 1)), squared(integral.size());
            BuildIntegralImage(pass.data(), size.nWidth, size.nHeight, integral.data());
            BuildSquaredIntegralImage(pass.data(), size.nWidth, size.nHeight, squared.data());
            const int nStride = size.nWidth + 1;
            // dSx and dSy are crop pixels per pass pixel. The -0.5 moves the labelled left eye to
            // pixel-centre coordinates in the pass.
            const double dSx = double(cw) / size.nWidth, dSy = double(ch) / size.nHeight;
            const double dEx = (face.fLeftX - anCrop[0] - 0.5) / dSx, dEy = (face.fLeftY - anCrop[1] - 0.5) / dSy;
            adEyeDistance[p] += std::hypot(face.fRightX - face.fLeftX, face.fRightY - face.fLeftY) / dSx;
            ++anTotal[p];
            // The eye window is 24 x 12, so subtracting 11.5 and 5.5 centres it on the left eye.
            const int x0 = int(std::lround(dEx - 11.5)), y0 = int(std::lround(dEy - 5.5));
            // Windows for the 7 x 7 offsets that fall outside the pass are skipped, but anTotal
            // still counts the face, so those offsets show lower rates.
            for (int oy = -3; oy <= 3; ++oy)
                for (int ox = -3; ox <= 3; ++ox) {
                    const int x = x0 + ox, y = y0 + oy;
                    if (x < 0 || y < 0 || x + 24 > size.nWidth || y + 12 > size.nHeight)
                        continue;
                    // S is the sum of a table over the 24 x 12 window, taken from four corners.
                    auto S = [&](const std::vector<uint32_t>& I) {
                        return I[size_t(y + 12) * nStride + size_t(x + 24)] - I[size_t(y + 12) * nStride + size_t(x)] -
                               I[size_t(y) * nStride + size_t(x + 24)] + I[size_t(y) * nStride + size_t(x)];
                    };
                    float fN = 0, fM = 0;
                    if (!NormaliseEyeWindow(S(integral), S(squared), false, fN, fM))
                        continue;
                    const bool bPre = EyePrefilter(integral.data(), nStride, x, y, fN, fM);
                    prefilter[p][{ox, oy}] += bPre;
                    // A window passes only when it clears the prefilter and its stage-1 sum
                    // reaches the first stage threshold.
                    passes[p][{ox, oy}] += bPre && FixedStage1Sum(integral.data(), nStride, x, y, fN, fM) >= EYE_STAGE_THRESHOLDS[0];
                }
        }
    }
    for (int p = 0; p < 3; ++p) {
        // The mean eye distance is in pass pixels, using the horizontal scale. Rates print one row
        // per vertical offset.
        std::printf("pass %d (short side %d), mean eye distance %.1f: stage-1 pass rate (prefilter rate) by offset\n",
                    p + 1, EYE_PASS_SHORT_SIDES[p], adEyeDistance[p] / anTotal[p]);
        for (int oy = -3; oy <= 3; ++oy) {
            for (int ox = -3; ox <= 3; ++ox)
                std::printf(" %.2f(%.2f)", double(passes[p][{ox, oy}]) / anTotal[p],
                            double(prefilter[p][{ox, oy}]) / anTotal[p]);
            std::printf("\n");
        }
    }
    return 0;
}
