// Training data for the face detector and the eye classifiers: annotated
// faces, the held-out split, negative photographs and window sampling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GreyImage.h"

struct AnnotatedFace {
    std::string strPath;       // relative to the faces folder
    float fLeftX = -1, fLeftY = -1, fRightX = -1, fRightY = -1;   // image-left eye, image-right eye
    std::string strIdentity;
    bool HasEyes() const { return fLeftX >= 0 && fRightX >= 0; }
};

// One annotation file of the faces folder ("lfw5590_cuhk80.txt", ...).
std::vector<AnnotatedFace> LoadAnnotations(const std::filesystem::path& facesDir, const std::string& strFile);

// Held-out identities: never used for training, only for the accuracy runs.
// The same rule is used by the benchmark.
bool IsHeldOutIdentity(const std::string& strIdentity);

// The held-out identities of the sets with several images a person (orl,
// yaleb_cropped): every fourth (3, 7, 11, ...) in sorted order, as the
// projection training leaves them out.
std::set<std::string> EveryFourthIdentity(const std::vector<AnnotatedFace>& faces);

// The face box a face with these eyes should be found in: a square of side
// FACE_BOX_EYE_RATIO x the eye distance, centred on the eyes' midpoint in x,
// with the eye line FACE_BOX_EYE_LINE of the side below its top.
inline constexpr double FACE_BOX_EYE_RATIO = 2.1;
inline constexpr double FACE_BOX_EYE_LINE = 0.19;

struct FaceBox {
    double dLeft = 0, dTop = 0, dSize = 0;
};
FaceBox FaceBoxFromEyes(double dLeftX, double dLeftY, double dRightX, double dRightY,
                        double dRatio = FACE_BOX_EYE_RATIO, double dEyeLine = FACE_BOX_EYE_LINE);

// The 20 x 20 window the scan would see for a box of a prepared (3 x 3
// smoothed) image: 2 x 2 block means at steps of size / 20, edge pixels
// repeated outside the image.
void SampleFaceWindow(const GreyImage& prepared, double dLeft, double dTop, double dSize, uint8_t* pOut);

// The image after the detector's 3 x 3 preparation.
GreyImage PreparedCopy(const GreyImage& image);

// Image turned about a point by an angle (bilinear), for augmentation.
GreyImage RotateAbout(const GreyImage& image, double dCentreX, double dCentreY, double dDegrees);
GreyImage MirrorImage(const GreyImage& image);
// Scaled by a factor (area average when shrinking, bilinear when growing).
GreyImage ScaleImage(const GreyImage& image, double dFactor);

// Deterministic random numbers for a seed.
using CRandom = std::mt19937_64;
double Uniform(CRandom& random, double dLow, double dHigh);

// A training face as augmentation sees it: mirrored or not, then turned
// about the eyes' midpoint by an angle drawn within +-dMaxDegrees; the eye
// points follow (image-left eye first, also after mirroring).
struct TurnedFace {
    GreyImage image;
    double lx = 0, ly = 0, rx = 0, ry = 0;
};
TurnedFace TurnFace(const GreyImage& loaded, const AnnotatedFace& face, bool bMirror, double dMaxDegrees,
                    CRandom& random);

// The face box of the eyes as the scan's grid would see it: scaled by a
// factor drawn log-uniformly in [dMinScale, dMaxScale], then shifted across
// and down by up to +-dShift of the new side (the eye line kept in place
// before the shift).
FaceBox JitteredFaceBox(double lx, double ly, double rx, double ry, double dMinScale, double dMaxScale, double dShift,
                        CRandom& random);

// Keeps a uniform random share of at most nCap of the samples offered
// (reservoir sampling); nSeen counts the samples offered so far.
template <typename T>
void KeepSampleShare(std::vector<T>& kept, const T& sample, uint64_t& nSeen, size_t nCap, CRandom& random)
{
    ++nSeen;
    if (kept.size() < nCap)
        kept.push_back(sample);
    else if (const uint64_t j = random() % nSeen; j < nCap)
        kept[size_t(j)] = sample;
}

// Which face-free photographs: those training may see, or the held-out
// quarter the scene benchmark pastes its faces into.
enum class BackgroundUse { Training, Validation };
bool IsValidationBackground(const std::string& strPath);

// Face-free photographs from the Debian packages listed in the faces folder,
// each shrunk so that its longer side is at most nMaxSide.
std::vector<GreyImage> LoadNegativeImages(const std::filesystem::path& facesDir, int nMaxSide, int nThreads,
                                          BackgroundUse use = BackgroundUse::Training);
