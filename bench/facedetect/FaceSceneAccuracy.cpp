// Face detection and eye location on scenes of several faces (held-out
// identities pasted at 24 to 150 pixels into held-out face-free photographs,
// under side light, blur, noise and JPEG loss), side by side with OpenCV's
// classic frontal-face cascade (and its eye cascade inside its face boxes).
// The scenes are the same for the same seed; nothing here is seen by training.
//
//   FaceSceneAccuracy [faces folder] [scenes] [seed] [folder to save the scenes in]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "EyeLocation.h"
#include "FaceDetect.h"
#include "FaceDetection.h"
#include "GreyImage.h"
#include "SceneData.h"
#include "TrainData.h"

#ifdef HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace {

// Box edges are exclusive on the right and bottom, as with OpenCV's x + width, so boxes from both
// detectors compare directly with the labelled ones.
struct Detection {
    SceneBox box;
    bool bEyes = false;
    double lx = 0, ly = 0, rx = 0, ry = 0;   // image-left eye first
};

// As the callers run detection: grey input, smallest face 20, the
// largest the shorter side, window step 2, least total 2, no angle scan.
std::vector<Detection> DetectOurs(const GreyImage& image)
{
    std::vector<Detection> found;
    CAngleScanner scanner;
    // If allocation fails, the list is empty and every labelled face in the scene counts as
    // missed.
    if (!scanner.Allocate(image.pixels.data(), image.nWidth, image.nHeight, {0}))
        return found;
    const FaceScanSettings settings{20, std::min(image.nWidth, image.nHeight), 2, 2, 0, 0};
    const int nFaces = scanner.ScanAt(FaceDetectorCascade(), settings, 0);
    // Eye location works on a prepared copy, so the image the scanner was given stays as it was.
    GreyImage prepared = image;
    PrepareImage(prepared.pixels.data(), prepared.nWidth, prepared.nHeight);
    for (int i = 0; i < nFaces; ++i) {
        const FaceCandidate& f = scanner.Face(i);
        Detection d;
        // Candidate corners are inclusive, so 1 is added. For example, nX0 100 and nX1 147 give a
        // box from 100 to 148, 48 pixels wide.
        d.box = SceneBox{double(f.nX0), double(f.nY0), double(f.nX1 + 1), double(f.nY1 + 1)};
        // The eye locator takes the inclusive corners as the scanner gave them.
        const int32_t anBox[4] = {f.nX0, f.nY0, f.nX1, f.nY1};
        const EyeResult eyes = LocateEyesWith(ShippedEyeBanks(), ShippedEyePairDetectors(), prepared.pixels.data(),
                                              prepared.nWidth, prepared.nHeight, anBox, nullptr);
        // Every candidate gets the locator's eyes. The locator's second eye goes to the image-left
        // slot and its first to the right.
        d.bEyes = true;
        d.lx = eyes.nSecondX;
        d.ly = eyes.nSecondY;
        d.rx = eyes.nFirstX;
        d.ry = eyes.nFirstY;
        found.push_back(d);
    }
    return found;
}

// Our eye locator on the labelled box itself: eye location apart from
// detection.
double OurEyesOnLabelledBox(const GreyImage& prepared, const SceneFace& face)
{
    // The labelled box's exclusive right and bottom edges are made inclusive by subtracting 1,
    // then rounded. For example, dLeft 100.4 and dRight 148.6 give 100 and 148.
    const SceneBox b = LabelledBox(face);
    const int32_t anBox[4] = {int32_t(std::lround(b.dLeft)), int32_t(std::lround(b.dTop)),
                              int32_t(std::lround(b.dRight - 1)), int32_t(std::lround(b.dBottom - 1))};
    const EyeResult eyes = LocateEyesWith(ShippedEyeBanks(), ShippedEyePairDetectors(), prepared.pixels.data(),
                                          prepared.nWidth, prepared.nHeight, anBox, nullptr);
    // The error is the worse of the two eye distances divided by the labelled eye distance. For
    // example, eye errors 6 and 8 with the eyes 40 apart give 0.2.
    const double dDistance = std::hypot(face.rx - face.lx, face.ry - face.ly);
    return std::max(std::hypot(eyes.nSecondX - face.lx, eyes.nSecondY - face.ly),
                    std::hypot(eyes.nFirstX - face.rx, eyes.nFirstY - face.ry)) /
           dDistance;
}

#ifdef HAVE_OPENCV
// OpenCV's usual pipeline: the frontal-face cascade, then its eye cascade in
// the upper part of each face box, the strongest eye on either side of the
// box's middle; where it finds none, the place eyes take in its boxes.
std::vector<Detection> DetectOpenCv(cv::CascadeClassifier& faces, cv::CascadeClassifier& eyes, const GreyImage& image)
{
    // The Mat wraps the image's pixel buffer without copying it. The const_cast only satisfies the
    // Mat constructor.
    const cv::Mat mat(image.nHeight, image.nWidth, CV_8UC1, const_cast<uint8_t*>(image.pixels.data()));
    std::vector<cv::Rect> rects;
    // Scale step 1.1, 3 neighbours, and a smallest face of 20, the same least size our scanner
    // uses.
    faces.detectMultiScale(mat, rects, 1.1, 3, 0, cv::Size(20, 20));
    std::vector<Detection> found;
    for (const cv::Rect& r : rects) {
        Detection d;
        d.box = SceneBox{double(r.x), double(r.y), double(r.x + r.width), double(r.y + r.height)};
        d.bEyes = true;
        // These are fallback positions kept when the eye cascade finds nothing on a side. A 100 x
        // 100 box at the origin gives (30, 38) and (70, 38).
        d.lx = r.x + 0.3 * r.width;
        d.rx = r.x + 0.7 * r.width;
        d.ly = d.ry = r.y + 0.38 * r.height;
        // Eyes are searched only in the top 60 % of the box. Rectangles found in this sub-image
        // are relative to it, so upper.x and upper.y are added back.
        const cv::Rect upper(r.x, r.y, r.width, int(r.height * 0.6));
        std::vector<cv::Rect> found2;
        std::vector<int> levels;
        std::vector<double> weights;
        // The final true makes the cascade return level weights, which are used to rank the eyes.
        eyes.detectMultiScale(mat(upper), found2, levels, weights, 1.1, 3, 0, cv::Size(), cv::Size(), true);
        // Starting far below any weight means the first eye found on each side always replaces the
        // fallback.
        double dBestLeft = -1e9, dBestRight = -1e9;
        for (size_t i = 0; i < found2.size(); ++i) {
            const double cx = upper.x + found2[i].x + found2[i].width / 2.0;
            const double cy = upper.y + found2[i].y + found2[i].height / 2.0;
            // A missing weight counts as 0.
            const double w = i < weights.size() ? weights[i] : 0.0;
            // Centres left of the box middle compete for the image-left eye and the others for the
            // right. Only a strictly higher weight replaces, so ties keep the earlier eye.
            if (cx < r.x + r.width / 2.0 && w > dBestLeft) {
                dBestLeft = w;
                d.lx = cx;
                d.ly = cy;
            } else if (cx >= r.x + r.width / 2.0 && w > dBestRight) {
                dBestRight = w;
                d.rx = cx;
                d.ry = cy;
            }
        }
        found.push_back(d);
    }
    return found;
}
#endif

// One tally per detector. Eye errors are kept only for matched faces.
struct Tally {
    int nFaces = 0, nFound = 0, nFalse = 0, nImages = 0;
    std::vector<double> errors;
    // The "small" counts cover labelled boxes under 48 pixels wide; the Yale counts cover faces
    // from the set named "yale".
    int nFoundSmall = 0, nFacesSmall = 0, nFoundYale = 0, nFacesYale = 0;

    // Each labelled face takes the free detection it overlaps most (at
    // least 0.4 of the union); detections left over are false.
    void Add(const std::vector<Detection>& detections, const std::vector<SceneFace>& faces)
    {
        ++nImages;
        // Faces claim detections in label order, so an earlier face can take a detection that a
        // later face overlaps more.
        std::vector<bool> used(detections.size(), false);
        for (const SceneFace& face : faces) {
            const SceneBox truth = LabelledBox(face);
            int nBest = -1;
            // Because of the >= test, an overlap of exactly 0.4 counts, and among equal overlaps
            // the later detection wins.
            double dBest = 0.4;
            for (size_t i = 0; i < detections.size(); ++i) {
                const double o = Overlap(truth, detections[i].box);
                if (!used[i] && o >= dBest) {
                    dBest = o;
                    nBest = int(i);
                }
            }
            ++nFaces;
            const bool bSmall = truth.dRight - truth.dLeft < 48;
            const bool bYale = face.strSet == "yale";
            nFacesSmall += bSmall;
            nFacesYale += bYale;
            // A missed face adds to the totals but no eye error.
            if (nBest < 0)
                continue;
            used[size_t(nBest)] = true;
            ++nFound;
            nFoundSmall += bSmall;
            nFoundYale += bYale;
            const Detection& d = detections[size_t(nBest)];
            const double dDistance = std::hypot(face.rx - face.lx, face.ry - face.ly);
            // This is the same normalised worst-eye error as for the labelled boxes.
            errors.push_back(std::max(std::hypot(d.lx - face.lx, d.ly - face.ly), std::hypot(d.rx - face.rx, d.ry - face.ry)) /
                             dDistance);
        }
        // Detections no face claimed count as false.
        nFalse += int(std::count(used.begin(), used.end(), false));
    }
};

// The percentage of errors at or below the limit. An empty list gives 0 rather than a division by
// zero.
double Share(const std::vector<double>& errors, double dLimit)
{
    return 100.0 * double(std::count_if(errors.begin(), errors.end(), [&](double e) { return e <= dLimit; })) /
           double(std::max<size_t>(1, errors.size()));
}

// Takes a copy to sort. For an even count it returns the upper middle: {1, 2, 3, 4} gives 3. An
// empty list gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRow(const char* pszName, const Tally& t)
{
    // Each divisor is at least 1, so a category with no faces prints 0 %.
    std::printf("  %-26s %6.1f %% (%4d/%4d) %7.2f   %6.1f %% %6.1f %%   %6.1f %%   %6.3f\n", pszName,
                100.0 * t.nFound / std::max(1, t.nFaces), t.nFound, t.nFaces, double(t.nFalse) / std::max(1, t.nImages),
                100.0 * t.nFoundSmall / std::max(1, t.nFacesSmall), 100.0 * t.nFoundYale / std::max(1, t.nFacesYale),
                Share(t.errors, 0.25), Median(t.errors));
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path facesDir =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TVR_DATA_DIR) / "faces";
    // A non-numeric count reads as 0 and is raised to 1.
    const int nScenes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    // A seed that is not a number reads as 0.
    const uint64_t nSeed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::filesystem::path saveDir = argc > 4 ? std::filesystem::path(argv[4]) : std::filesystem::path();
    // Missing data is reported but exits 0; only a failed detector setup exits 1.
    if (!std::filesystem::exists(facesDir / "lfw5590_cuhk80.txt")) {
        std::printf("no face data at %s\n", facesDir.c_str());
        return 0;
    }
    const std::vector<GreyImage> backgrounds = LoadNegativeImages(facesDir, 1600, 2, BackgroundUse::Validation);
    const std::vector<SceneFaceSource> sources = LoadSceneFaceSources(facesDir, true);
    if (backgrounds.empty() || sources.empty()) {
        std::printf("no held-out backgrounds (install the packages of negatives_debian.txt) or faces\n");
        return 0;
    }
    if (SetUpFaceDetector() != 0)
        return 1;
#ifdef HAVE_OPENCV
    cv::CascadeClassifier openCvFaces, openCvEyes;
    // The OpenCV row appears only when both cascades load.
    const bool bOpenCv = openCvFaces.load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml") &&
                         openCvEyes.load("/usr/share/opencv4/haarcascades/haarcascade_eye.xml");
#endif
    if (!saveDir.empty())
        std::filesystem::create_directories(saveDir);

    // One generator serves all scenes, so scene n depends on every draw before it. The same seed
    // repeats the scenes only while ComposeScene draws the same way.
    CRandom random(nSeed);
    Tally ours, theirs;
    std::vector<double> givenBoxErrors;
    for (int n = 0; n < nScenes; ++n) {
        const Scene scene = ComposeScene(backgrounds, sources, SceneSettings{}, random);
        if (!saveDir.empty()) {
            char szName[32];
            // Three-digit names; counts of 1000 or more still fit the buffer.
            std::snprintf(szName, sizeof szName, "scene%03d.png", n);
            SaveGreyImage(saveDir / szName, scene.image);
        }
        ours.Add(DetectOurs(scene.image), scene.faces);
#ifdef HAVE_OPENCV
        if (bOpenCv)
            theirs.Add(DetectOpenCv(openCvFaces, openCvEyes, scene.image), scene.faces);
#endif
        // One prepared copy per scene serves every labelled face's eye test.
        GreyImage prepared = scene.image;
        PrepareImage(prepared.pixels.data(), prepared.nWidth, prepared.nHeight);
        for (const SceneFace& face : scene.faces)
            givenBoxErrors.push_back(OurEyesOnLabelledBox(prepared, face));
    }
    // ours.nFaces counts every labelled face, found or not.
    std::printf("Scenes: %d of 640 x 480 (seed %llu), %d faces of held-out identities in %zu held-out backgrounds\n",
                nScenes, (unsigned long long)nSeed, ours.nFaces, backgrounds.size());
    std::printf("A detection counts when it overlaps a labelled face box by 0.4 of the union or more.\n");
    std::printf("  %-26s %-20s %7s   %8s %8s   %8s   %6s\n", "", "detection rate", "false/img", "box<48", "Yale",
                "e<=0.25", "median e");
    PrintRow("this library", ours);
#ifdef HAVE_OPENCV
    if (bOpenCv)
        PrintRow("OpenCV (face + eye cascade)", theirs);
#endif
    std::printf("  our eyes on the labelled boxes: e <= 0.25 %.1f %%, median e %.3f (%zu faces)\n",
                Share(givenBoxErrors, 0.25), Median(givenBoxErrors), givenBoxErrors.size());
    return 0;
}
