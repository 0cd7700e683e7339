// Accuracy of face detection and eye location on held-out photographs
// (identities the trainer never saw), beside OpenCV's classic frontal-face
// cascade on the same images; and, when the extractor's model files are
// there, end-to-end verification (detect, locate, extract, match) on the
// held-out identities of the multi-image sets.
//
//   FaceDetectAccuracy [faces folder] [model folder]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EyeLocation.h"
#include "FaceDetect.h"
#include "FaceDetection.h"
#include "FaceMatch.h"
#include "GreyImage.h"
#include "TrainData.h"

#ifdef HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace {

struct Box {
    // Edges are inclusive: DetectOpenCv turns a rectangle's width into a right edge of x + width -
    // 1.
    double dLeft, dTop, dRight, dBottom;
};

// A detection matches a face when it holds the eyes' midpoint and its width
// is between 1.3 and 4 eye distances: fair to both detectors, whose boxes
// are drawn differently.
bool Matches(const Box& box, const AnnotatedFace& face)
{
    // Example: eyes at (30, 40) and (50, 40) give a midpoint of (40, 40) and a distance of 20, so
    // the box must contain (40, 40) and be from 26 to 80 wide.
    const double mx = (face.fLeftX + face.fRightX) / 2, my = (face.fLeftY + face.fRightY) / 2;
    const double dDistance = std::hypot(face.fRightX - face.fLeftX, face.fRightY - face.fLeftY);
    const double dWidth = box.dRight - box.dLeft;
    return mx >= box.dLeft && mx <= box.dRight && my >= box.dTop && my <= box.dBottom && dWidth >= 1.3 * dDistance &&
           dWidth <= 4.0 * dDistance;
}

FaceScanSettings DetectionSettings(const GreyImage& image, int nMinMerged)
{
    // As the SDK calls detection: the smallest size 20, the largest the
    // image's shorter side, step 2, least total 2, angle 0.
    return FaceScanSettings{20, std::min(image.nWidth, image.nHeight), 2, nMinMerged, 0, 0};
}

std::vector<Box> DetectOurs(const GreyImage& image, int nMinMerged = 2)
{
    CAngleScanner scanner;
    std::vector<Box> boxes;
    // If allocation fails, the empty list is returned, and the tally counts that image as a miss
    // with no false detections.
    if (!scanner.Allocate(image.pixels.data(), image.nWidth, image.nHeight, {0}))
        return boxes;
    const int nFaces = scanner.ScanAt(FaceDetectorCascade(), DetectionSettings(image, nMinMerged), 0);
    for (int i = 0; i < nFaces; ++i) {
        const FaceCandidate& f = scanner.Face(i);
        boxes.push_back(Box{double(f.nX0), double(f.nY0), double(f.nX1), double(f.nY1)});
    }
    return boxes;
}

#ifdef HAVE_OPENCV
std::vector<Box> DetectOpenCv(cv::CascadeClassifier& cascade, const GreyImage& image)
{
    // The Mat wraps the pixel buffer without copying it; const_cast is needed only because the
    // constructor takes a non-const pointer.
    const cv::Mat mat(image.nHeight, image.nWidth, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
    std::vector<cv::Rect> rects;
    // Scale step 1.1, at least 3 neighbours, and a 20 x 20 minimum size, which matches the
    // smallest size 20 used for this detector.
    cascade.detectMultiScale(mat, rects, 1.1, 3, 0, cv::Size(20, 20));
    std::vector<Box> boxes;
    for (const cv::Rect& r : rects)
        boxes.push_back(Box{double(r.x), double(r.y), double(r.x + r.width - 1), double(r.y + r.height - 1)});
    return boxes;
}
#endif

struct DetectionTally {
    int nFaces = 0, nFound = 0, nFalse = 0, nImages = 0;
    void Add(const std::vector<Box>& boxes, const AnnotatedFace& face)
    {
        ++nImages;
        ++nFaces;
        bool bFound = false;
        // The first matching box marks the face as found, and every box that does not match counts
        // as false; later boxes that also match count as neither. Example: boxes that match,
        // match, miss give found and one false detection.
        for (const Box& box : boxes) {
            if (!bFound && Matches(box, face))
                bFound = true;
            else if (!Matches(box, face))
                ++nFalse;
        }
        nFound += bFound;
    }
    void Print(const char* pszName) const
    {
        // max(1, ...) keeps a tally with no images from dividing by zero.
        std::printf("  %-28s detection rate %5.1f %% (%d of %d), false detections %.3f per image\n", pszName,
                    100.0 * nFound / std::max(1, nFaces), nFound, nFaces, double(nFalse) / std::max(1, nImages));
    }
};

struct EyeTally {
    std::vector<double> errors;
    void Print(const char* pszName) const
    {
        // share returns the percentage of errors at or below dLimit, with an empty list giving 0.
        auto share = [&](double dLimit) {
            return 100.0 * double(std::count_if(errors.begin(), errors.end(), [&](double e) { return e <= dLimit; })) /
                   double(std::max<size_t>(1, errors.size()));
        };
        std::printf("  %-28s %4zu faces: <= 0.05 %5.1f %%, <= 0.10 %5.1f %%, <= 0.25 %5.1f %%\n", pszName, errors.size(),
                    share(0.05), share(0.10), share(0.25));
    }
};

void RunLfw(const std::filesystem::path& facesDir)
{
#ifdef HAVE_OPENCV
    cv::CascadeClassifier openCv;
    // The cascade is loaded from a fixed system path; if loading fails, the OpenCV tally is
    // neither filled nor printed.
    const bool bOpenCv = openCv.load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
#endif
    DetectionTally ours, oursStricter, theirs;
    EyeTally pairEyes, fallbackEyes, allEyes, givenBoxEyes;
    for (const AnnotatedFace& face : LoadAnnotations(facesDir, "lfw5590_cuhk80.txt")) {
        // Faces of identities that are not held out, and faces without eye labels, are left out of
        // every tally.
        if (!IsHeldOutIdentity(face.strIdentity) || !face.HasEyes())
            continue;
        std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
        if (!image)
            continue;
        const std::vector<Box> boxes = DetectOurs(*image);
        ours.Add(boxes, face);
        // The stricter run feeds only its own tally; eye location below uses the boxes from the
        // least-total-2 run.
        oursStricter.Add(DetectOurs(*image, 3), face);
#ifdef HAVE_OPENCV
        if (bOpenCv)
            theirs.Add(DetectOpenCv(openCv, *image), face);
#endif
        const double dDistance = std::hypot(face.fRightX - face.fLeftX, face.fRightY - face.fLeftY);
        GreyImage prepared = *image;
        // Preparation works on a copy, so the loaded image stays as it was.
        PrepareImage(prepared.pixels.data(), prepared.nWidth, prepared.nHeight);
        auto locate = [&](const int32_t anBox[4]) {
            const EyeResult eyes = LocateEyesWith(ShippedEyeBanks(), ShippedEyePairDetectors(), prepared.pixels.data(),
                                                  prepared.nWidth, prepared.nHeight, anBox, nullptr);
            // The located second eye is compared with the labelled left eye and the first with the
            // right. The larger error is divided by the eye distance: errors of 1 and 3 pixels at
            // a distance of 20 give 0.15.
            const double e = std::max(std::hypot(eyes.nSecondX - face.fLeftX, eyes.nSecondY - face.fLeftY),
                                      std::hypot(eyes.nFirstX - face.fRightX, eyes.nFirstY - face.fRightY)) /
                             dDistance;
            return std::make_pair(eyes.bFromPairs, e);
        };
        // Only the first matching box is given to eye location, so each face adds at most one
        // error to these tallies.
        for (const Box& box : boxes)
            if (Matches(box, face)) {
                const int32_t anBox[4] = {int32_t(box.dLeft), int32_t(box.dTop), int32_t(box.dRight), int32_t(box.dBottom)};
                const auto [bPairs, e] = locate(anBox);
                (bPairs ? pairEyes : fallbackEyes).errors.push_back(e);
                allEyes.errors.push_back(e);
                break;
            }
        // The eyes from the box the detector is trained to report, so that eye
        // location is measured on every face, found or not.
        const FaceBox truth = FaceBoxFromEyes(face.fLeftX, face.fLeftY, face.fRightX, face.fRightY);
        // The right and bottom edges are left + size - 1 and top + size - 1, rounded to the
        // nearest pixel, to match the inclusive boxes above.
        const int32_t anTruth[4] = {int32_t(std::lround(truth.dLeft)), int32_t(std::lround(truth.dTop)),
                                    int32_t(std::lround(truth.dLeft + truth.dSize - 1)),
                                    int32_t(std::lround(truth.dTop + truth.dSize - 1))};
        givenBoxEyes.errors.push_back(locate(anTruth).second);
    }
    std::printf("Held-out LFW photographs (80 x 80, one labelled face each):\n");
    ours.Print("this detector (least total 2)");
    oursStricter.Print("this detector (least total 3)");
#ifdef HAVE_OPENCV
    if (bOpenCv)
        theirs.Print("OpenCV frontal-face cascade");
#endif
    std::printf("Eye location error (larger eye error / eye distance) on detected faces:\n");
    allEyes.Print("all detected faces");
    pairEyes.Print("decided by eye pairs");
    fallbackEyes.Print("decided by the fallback");
    givenBoxEyes.Print("every face, box from its eyes");
}

GreyImage Framed(const GreyImage& image, int nBorder)
{
    GreyImage out;
    out.nWidth = image.nWidth + 2 * nBorder;
    out.nHeight = image.nHeight + 2 * nBorder;
    out.pixels.resize(size_t(out.nWidth) * size_t(out.nHeight));
    for (int y = 0; y < out.nHeight; ++y)
        for (int x = 0; x < out.nWidth; ++x)
            out.pixels[size_t(y) * size_t(out.nWidth) + size_t(x)] =
                image.At(std::clamp(x - nBorder, 0, image.nWidth - 1), std::clamp(y - nBorder, 0, image.nHeight - 1));
    return out;
}

void RunVerification(const std::filesystem::path& facesDir, const std::string& strModelDir)
{
    int32_t params[FACE_PARAM_COUNT] = {};
    char szMessage[256] = {};
    params[0] = 1;
    params[10] = 1;
    params[20] = 1;
    if (TvrFace_Init_Ex(strModelDir.c_str(), nullptr, params, szMessage) != 0) {
        std::printf("End-to-end verification skipped: %s", szMessage);
        return;
    }
    // ORL images are used as they are; Yale crops get a 48-pixel frame.
    for (const auto& [pszSet, nBorder] : {std::pair{"orl.txt", 0}, std::pair{"yaleb_cropped.txt", 48}}) {
        const std::vector<AnnotatedFace> faces = LoadAnnotations(facesDir, pszSet);
        const std::set<std::string> held = EveryFourthIdentity(faces);
        struct Enrolled {
            std::string strIdentity;
            std::vector<BYTE> bytes;
        };
        std::vector<Enrolled> templates;
        int nImages = 0, nDetectFailures = 0;
        for (const AnnotatedFace& face : faces) {
            // Only identities in held are enrolled; every other photograph is skipped before
            // loading.
            if (!held.count(face.strIdentity))
                continue;
            std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
            if (!image)
                continue;
            // The Yale crops cut the face at the chin and the temples: framed
            // in their own edge pixels, the whole face box fits the image.
            if (nBorder > 0)
                image = Framed(*image, nBorder);
            ++nImages;
            FaceImageHeader header{};
            header.bytes[4] = BYTE(image->nWidth >> 8);
            header.bytes[5] = BYTE(image->nWidth);
            header.bytes[6] = BYTE(image->nHeight >> 8);
            header.bytes[7] = BYTE(image->nHeight);
            int32_t p[FACE_PARAM_COUNT] = {};
            // These values match DetectionSettings: smallest size 20, largest the shorter side,
            // then 2 and 2.
            p[10] = 20;
            p[11] = std::min(image->nWidth, image->nHeight);
            p[12] = 2;
            p[13] = 2;
            std::vector<BYTE> buffer(2000);
            int nSize = int(buffer.size());
            // Here a failed extraction is counted as an image with no face enrolled, and it joins
            // no pair.
            if (TvrFace_FeatureExtract_Ex(image->pixels.data(), &header, buffer.data(), &nSize, p, szMessage) != 0) {
                ++nDetectFailures;
                continue;
            }
            buffer.resize(size_t(nSize));
            templates.push_back(Enrolled{face.strIdentity, buffer});
        }
        std::vector<double> genuine, impostor;
        for (size_t i = 0; i < templates.size(); ++i)
            for (size_t j = i + 1; j < templates.size(); ++j) {
                int nScore = 0;
                int32_t p[FACE_PARAM_COUNT] = {};
                // A pair whose verification fails goes into neither list.
                if (TvrFace_Verify_Ex(templates[i].bytes.data(), int(templates[i].bytes.size()), templates[j].bytes.data(),
                                      int(templates[j].bytes.size()), &nScore, p, szMessage) != 0)
                    continue;
                (templates[i].strIdentity == templates[j].strIdentity ? genuine : impostor).push_back(nScore);
            }
        // Equal error rate: the threshold where false rejections meet false acceptances.
        double dEer = 1.0;
        // Thresholds 0 to 5000 in steps of 5 are tried; at each one the larger of the false
        // rejection and false acceptance rates is taken, and the smallest of those is kept.
        // Example: FRR 0.04 and FAR 0.06 at one threshold give 0.06 there.
        for (int t = 0; t <= 5000; t += 5) {
            // Genuine scores below t are rejections, and impostor scores at or above t are
            // acceptances; an empty list gives a rate of 0.
            const double dFrr = double(std::count_if(genuine.begin(), genuine.end(), [&](double s) { return s < t; })) /
                                double(std::max<size_t>(1, genuine.size()));
            const double dFar = double(std::count_if(impostor.begin(), impostor.end(), [&](double s) { return s >= t; })) /
                                double(std::max<size_t>(1, impostor.size()));
            dEer = std::min(dEer, std::max(dFrr, dFar));
        }
        std::printf("End-to-end on held-out %s%s: %zu identities, %d images, %d not enrolled (no face), "
                    "%zu genuine and %zu impostor pairs, EER %.2f %%\n",
                    pszSet, nBorder ? " (framed)" : "", held.size(), nImages, nDetectFailures, genuine.size(), impostor.size(), 100.0 * dEer);
    }
    TvrFace_Destroy_Ex(szMessage);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path facesDir =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TVR_DATA_DIR) / "faces";
    const std::string strModelDir = argc > 2 ? std::string(argv[2]) : std::string(TVR_SOURCE_DIR) + "/models/face/";
    // Missing data returns 0, not an error, so a run without the face data still ends
    // successfully.
    if (!std::filesystem::exists(facesDir / "lfw5590_cuhk80.txt")) {
        std::printf("no face data at %s\n", facesDir.c_str());
        return 0;
    }
    // The detector is set up once, before both stages; a non-zero result ends the program with 1.
    if (SetUpFaceDetector() != 0)
        return 1;
    RunLfw(facesDir);
    // Verification runs after the LFW measurement and returns early, with a message, if the
    // engine's set-up fails.
    RunVerification(facesDir, strModelDir);
    return 0;
}
