// Faces in scenes: labelled faces pasted at many sizes into face-free
// photographs, under side light, blur, noise and JPEG loss, as a camera sees
// several people at once. The trainer learns from scenes made of training
// identities on training backgrounds; the benchmark measures on scenes made
// of held-out identities on held-out backgrounds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TrainData.h"

// A face image with its two eyes (image-left first).
struct SceneFaceSource {
    std::string strIdentity;
    std::string strSet;   // "lfw" or "yale"
    GreyImage image;
    double lx = 0, ly = 0, rx = 0, ry = 0;
};

// The labelled LFW faces and the Yale lighting series (whose aligned crops
// put the eyes at one place) of the training or of the held-out identities:
// LFW identities split as IsHeldOutIdentity splits them, Yale identities
// every fourth in sorted order, as the verification figures hold them out.
std::vector<SceneFaceSource> LoadSceneFaceSources(const std::filesystem::path& facesDir, bool bHeldOut);

// A face in a scene: its eyes in scene pixels and where it came from.
struct SceneFace {
    double lx = 0, ly = 0, rx = 0, ry = 0;
    std::string strSet;
};

struct Scene {
    GreyImage image;
    std::vector<SceneFace> faces;
};

struct SceneSettings {
    int nWidth = 640, nHeight = 480;
    int nMinFaces = 2, nMaxFaces = 7;
    double dMinBox = 24, dMaxBox = 150;   // side of the face box (2.1 eye distances)
    double dMaxRoll = 10;                 // in-plane turn, degrees
};

// One scene: a random part of a random background, faces drawn from the
// sources at box sizes log-uniform in the settings' range (apart from one
// another), each in its own light, then the whole scene blurred, noisy and
// JPEG-compressed by random amounts. Fewer faces than asked when they do not
// fit.
Scene ComposeScene(const std::vector<GreyImage>& backgrounds, const std::vector<SceneFaceSource>& sources,
                   const SceneSettings& settings, CRandom& random);

// A small scene around one face of the given source with a box of side
// dBox: the same background, light and camera as ComposeScene, for training
// windows of one face at a time.
Scene ComposeFaceScene(const std::vector<GreyImage>& backgrounds, const SceneFaceSource& source, double dBox,
                       CRandom& random);

// A face box in a scene as the labelled box (left, top, right, bottom).
struct SceneBox {
    double dLeft = 0, dTop = 0, dRight = 0, dBottom = 0;
};
SceneBox LabelledBox(const SceneFace& face);
double Overlap(const SceneBox& a, const SceneBox& b);   // intersection over union
