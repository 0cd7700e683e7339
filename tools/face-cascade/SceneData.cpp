// Scenes of several faces pasted into face-free photographs.
#include "SceneData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <jpeglib.h>

namespace {

constexpr double PI = 3.14159265358979323846;

// The aligned Yale crops (168 x 192) hold the eyes here, give or take two
// pixels from one person to the next.
constexpr double YALE_LEFT_X = 38, YALE_LEFT_Y = 46, YALE_RIGHT_X = 127, YALE_RIGHT_Y = 46;

// Bilinear sample at a fractional position, clamped into the image first so that any point outside
// reads the nearest edge. On the last column x0 and x1 are the same pixel, so the result is that
// pixel. Example: x = 2.25 weighs column 2 by 0.75 and column 3 by 0.25.
double SampleBilinear(const GreyImage& image, double x, double y)
{
    x = std::clamp(x, 0.0, double(image.nWidth - 1));
    y = std::clamp(y, 0.0, double(image.nHeight - 1));
    const int x0 = std::min(int(x), image.nWidth - 1), y0 = std::min(int(y), image.nHeight - 1);
    const int x1 = std::min(x0 + 1, image.nWidth - 1), y1 = std::min(y0 + 1, image.nHeight - 1);
    const double fx = x - x0, fy = y - y0;
    return image.At(x0, y0) * (1 - fx) * (1 - fy) + image.At(x1, y0) * fx * (1 - fy) + image.At(x0, y1) * (1 - fx) * fy +
           image.At(x1, y1) * fx * fy;
}

// Area-averaged value of the source over a square of side dStep around (x, y)
// when shrinking a lot, so that a large source does not alias.
double SampleArea(const GreyImage& image, double x, double y, double dStep)
{
    if (dStep <= 1.5)
        return SampleBilinear(image, x, y);
    // Above a step of 1.5 the square is covered by an n by n grid of bilinear taps at evenly
    // spaced cell centres, with n = min(6, floor(dStep)). Example: dStep 4 gives 4 x 4 taps at
    // offsets -1.5, -0.5, 0.5 and 1.5 from (x, y), averaged over 16.
    const int n = std::min(6, int(dStep));
    double dSum = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            dSum += SampleBilinear(image, x + dStep * ((i + 0.5) / n - 0.5), y + dStep * ((j + 0.5) / n - 0.5));
    return dSum / (n * n);
}

// A standard normal value by the Box-Muller transform; u1 is floored at 1e-12 so the log never
// sees zero.
double Gaussian(CRandom& random)
{
    const double u1 = std::max(1e-12, Uniform(random, 0, 1)), u2 = Uniform(random, 0, 1);
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * PI * u2);
}

void BlurPlane(std::vector<double>& plane, int nWidth, int nHeight, double dSigma)
{
    // Separable Gaussian blur with a radius of ceil(2.5 sigma), at least 1; example: sigma 0.4
    // gives radius 1, three taps. The kernel is normalised to sum 1 so mean brightness is kept,
    // and clamped indices repeat the border pixels.
    const int r = std::max(1, int(std::ceil(2.5 * dSigma)));
    std::vector<double> kernel(size_t(2 * r + 1));
    double dSum = 0;
    for (int i = -r; i <= r; ++i)
        dSum += kernel[size_t(i + r)] = std::exp(-0.5 * i * i / (dSigma * dSigma));
    for (double& k : kernel)
        k /= dSum;
    // The horizontal pass writes to tmp and the vertical pass reads from it, so each pass sees
    // only unblurred neighbours along its own axis.
    std::vector<double> tmp(plane.size());
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                v += kernel[size_t(i + r)] * plane[size_t(y) * size_t(nWidth) + size_t(std::clamp(x + i, 0, nWidth - 1))];
            tmp[size_t(y) * size_t(nWidth) + size_t(x)] = v;
        }
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            double v = 0;
            for (int i = -r; i <= r; ++i)
                v += kernel[size_t(i + r)] * tmp[size_t(std::clamp(y + i, 0, nHeight - 1)) * size_t(nWidth) + size_t(x)];
            plane[size_t(y) * size_t(nWidth) + size_t(x)] = v;
        }
}

// The image after a JPEG round trip at the given quality.
void JpegRoundTrip(GreyImage& image, int nQuality)
{
    // The image is encoded and decoded again in place as grey. Rows are written with the image's
    // own width as stride, so this relies on the decoded output having the encoded width and
    // height.
    std::vector<uint8_t> bytes = EncodeJpeg(image.pixels.data(), image.nWidth, image.nHeight, 1, nQuality);
    jpeg_error_mgr errors{};
    jpeg_decompress_struct decompress{};
    decompress.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompress);
    jpeg_mem_src(&decompress, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&decompress, TRUE);
    decompress.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&decompress);
    while (decompress.output_scanline < decompress.output_height) {
        JSAMPROW row = image.pixels.data() + size_t(decompress.output_scanline) * size_t(image.nWidth);
        jpeg_read_scanlines(&decompress, &row, 1);
    }
    jpeg_finish_decompress(&decompress);
    jpeg_destroy_decompress(&decompress);
}

} // namespace

// LFW faces are kept only with both eyes labelled. Yale images are kept only at 168 x 192, the
// size the fixed YALE_* eye positions belong to.
std::vector<SceneFaceSource> LoadSceneFaceSources(const std::filesystem::path& facesDir, bool bHeldOut)
{
    std::vector<SceneFaceSource> sources;
    for (const AnnotatedFace& face : LoadAnnotations(facesDir, "lfw5590_cuhk80.txt")) {
        if (IsHeldOutIdentity(face.strIdentity) != bHeldOut || !face.HasEyes())
            continue;
        std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
        if (image)
            sources.push_back(SceneFaceSource{face.strIdentity, "lfw", std::move(*image), face.fLeftX, face.fLeftY,
                                              face.fRightX, face.fRightY});
    }
    const std::vector<AnnotatedFace> yale = LoadAnnotations(facesDir, "yaleb_cropped.txt");
    const std::set<std::string> held = EveryFourthIdentity(yale);
    for (const AnnotatedFace& face : yale) {
        // count() is 0 or 1, so this keeps exactly the identities on the requested side of the
        // split.
        if (held.count(face.strIdentity) != size_t(bHeldOut))
            continue;
        std::optional<GreyImage> image = LoadGreyImage(facesDir / face.strPath);
        if (image && image->nWidth == 168 && image->nHeight == 192)
            sources.push_back(SceneFaceSource{face.strIdentity, "yale", std::move(*image), YALE_LEFT_X, YALE_LEFT_Y,
                                              YALE_RIGHT_X, YALE_RIGHT_Y});
    }
    return sources;
}

SceneBox LabelledBox(const SceneFace& face)
{
    // The labelled box uses FaceBoxFromEyes with its default convention, as a square of side
    // dSize.
    const FaceBox box = FaceBoxFromEyes(face.lx, face.ly, face.rx, face.ry);
    return SceneBox{box.dLeft, box.dTop, box.dLeft + box.dSize, box.dTop + box.dSize};
}

double Overlap(const SceneBox& a, const SceneBox& b)
{
    // Boxes that only touch or do not meet give w or h of 0 or less and an overlap of 0. Example:
    // two 10 x 10 boxes offset by 5 in x cut 50 over a union of 150, giving 1/3.
    const double w = std::min(a.dRight, b.dRight) - std::max(a.dLeft, b.dLeft);
    const double h = std::min(a.dBottom, b.dBottom) - std::max(a.dTop, b.dTop);
    if (w <= 0 || h <= 0)
        return 0;
    const double dCut = w * h;
    return dCut / ((a.dRight - a.dLeft) * (a.dBottom - a.dTop) + (b.dRight - b.dLeft) * (b.dBottom - b.dTop) - dCut);
}

namespace {

// pOnly: the one source of every face, else a random one of the sources.
Scene Compose(const std::vector<GreyImage>& backgrounds, const std::vector<SceneFaceSource>& sources,
              const SceneFaceSource* pOnly, const SceneSettings& settings, CRandom& random)
{
    const int W = settings.nWidth, H = settings.nHeight;
    std::vector<double> plane(size_t(W) * size_t(H));

    // A part of a background at a random zoom.
    const GreyImage& background = backgrounds[size_t(random() % backgrounds.size())];
    // dFit is the largest zoom, in background pixels per scene pixel, at which the whole scene
    // still fits in the background. Example: 1280 x 960 behind 640 x 480 gives dFit 2, so the zoom
    // lies in 0.7 to 2.
    const double dFit = std::min(double(background.nWidth) / W, double(background.nHeight) / H);
    const double dZoom = dFit * Uniform(random, 0.35, 1.0);
    const double dLeft = Uniform(random, 0, std::max(0.0, background.nWidth - W * dZoom));
    const double dTop = Uniform(random, 0, std::max(0.0, background.nHeight - H * dZoom));
    const bool bMirror = random() % 2 == 1;
    const double dBackGain = Uniform(random, 0.55, 1.2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Scene pixel centres map to background coordinates as (x + 0.5) * zoom - 0.5. The
            // mirror reverses x before the mapping, and SampleArea averages over one zoom step so
            // that a large background does not alias.
            const double sx = dLeft + ((bMirror ? W - 1 - x : x) + 0.5) * dZoom - 0.5;
            plane[size_t(y) * size_t(W) + size_t(x)] =
                dBackGain * SampleArea(background, sx, dTop + (y + 0.5) * dZoom - 0.5, dZoom);
        }

    Scene scene;
    // The face count is uniform in [nMinFaces, nMaxFaces], which needs nMaxFaces >= nMinFaces.
    const int nWanted = settings.nMinFaces + int(random() % uint64_t(settings.nMaxFaces - settings.nMinFaces + 1));
    std::vector<SceneBox> taken;
    for (int n = 0; n < nWanted; ++n) {
        const SceneFaceSource& source = pOnly ? *pOnly : sources[size_t(random() % sources.size())];
        // The box side is log-uniform, so each doubling of size is equally likely, and d is the
        // matching eye distance. A box whose side times 1.1 reaches the shorter scene side is
        // skipped, leaving fewer faces than asked.
        const double dBox = std::exp(Uniform(random, std::log(settings.dMinBox), std::log(settings.dMaxBox)));
        const double d = dBox / FACE_BOX_EYE_RATIO;
        if (dBox * 1.1 >= std::min(W, H))
            continue;
        // Eye midpoint, away from the faces already there.
        double mx = 0, my = 0;
        bool bPlaced = false;
        // Up to 40 random midpoints are tried. Each reserves a box 1.3 box sides wide, from 0.35
        // above to 1.0 below the eye midpoint, and the first one meeting no earlier reservation is
        // kept. Touching edges are allowed by the strict comparisons, and a face with no accepted
        // spot is dropped.
        for (int nTry = 0; nTry < 40 && !bPlaced; ++nTry) {
            mx = Uniform(random, dBox * 0.5, W - dBox * 0.5);
            my = Uniform(random, dBox * FACE_BOX_EYE_LINE, H - dBox * (1 - FACE_BOX_EYE_LINE));
            const SceneBox box{mx - dBox * 0.65, my - dBox * 0.35, mx + dBox * 0.65, my + dBox * 1.0};
            bPlaced = std::none_of(taken.begin(), taken.end(), [&](const SceneBox& t) {
                return box.dLeft < t.dRight && t.dLeft < box.dRight && box.dTop < t.dBottom && t.dTop < box.dBottom;
            });
            if (bPlaced)
                taken.push_back(box);
        }
        if (!bPlaced)
            continue;

        // The similarity that takes the source's eyes to the scene's, with
        // a mirror and a small turn.
        const bool bFlip = random() % 2 == 1;
        // After the flip the new image-left eye is the mirrored right eye, so the pair stays
        // ordered left then right. All source coordinates from here on are in the mirrored frame
        // until the flip is undone when sampling.
        double slx = source.lx, sly = source.ly, srx = source.rx, sry = source.ry;
        if (bFlip) {
            slx = source.image.nWidth - 1 - source.rx;
            sly = source.ry;
            srx = source.image.nWidth - 1 - source.lx;
            sry = source.ly;
        }
        const double dSourceDistance = std::hypot(srx - slx, sry - sly);
        const double dSourceAngle = std::atan2(sry - sly, srx - slx);
        const double dRoll = Uniform(random, -settings.dMaxRoll, settings.dMaxRoll) * PI / 180;
        // dScale makes the source eye distance land as d scene pixels.
        const double dScale = d / dSourceDistance;   // scene pixels per source pixel
        const double smx = (slx + srx) / 2, smy = (sly + sry) / 2;
        // Scene offset from the eye midpoint -> source point: turn back by the
        // roll, then by the source's own eye-line angle, then shrink.
        auto toSource = [&](double ox, double oy, double& sx, double& sy) {
            const double ux = ox * std::cos(-dRoll) - oy * std::sin(-dRoll);
            const double uy = ox * std::sin(-dRoll) + oy * std::cos(-dRoll);
            // ux, uy: offset in the upright face frame; the source frame is
            // turned by its own eye-line angle.
            const double ca = std::cos(dSourceAngle), sa = std::sin(dSourceAngle);
            // Example: with no roll and level source eyes, the offset (d/2, 0) maps to (smx +
            // dSourceDistance/2, smy), which is the source's right eye.
            sx = smx + (ux * ca - uy * sa) / dScale;
            sy = smy + (ux * sa + uy * ca) / dScale;
        };
        // Light: a ramp across the face from a random side, a gamma and a gain.
        const double dLightAngle = Uniform(random, 0, 2 * PI);
        // One face in three gets a strong ramp of 0.5 to 0.9, the rest 0 to 0.4. The gamma is
        // log-uniform between 0.7 and 1.5.
        const double dRamp = random() % 3 == 0 ? Uniform(random, 0.5, 0.9) : Uniform(random, 0.0, 0.4);
        const double dGamma = std::exp(Uniform(random, std::log(0.7), std::log(1.5)));
        const double dGain = Uniform(random, 0.6, 1.25);
        const double lxDir = std::cos(dLightAngle), lyDir = std::sin(dLightAngle);
        // The head: an ellipse about the face (with hair and neck where the
        // source has them), soft at its rim and at the source's own edges.
        const bool bWide = source.strSet == "lfw";
        // LFW sources get a larger ellipse, pushed further down by dDown, than Yale crops. The
        // scan rectangle reaches 2.2 d to the sides and above and 3.0 d below, clipped to the
        // scene.
        const double ax = (bWide ? 1.5 : 1.25) * d, ay = (bWide ? 2.0 : 1.7) * d, dDown = (bWide ? 0.55 : 0.45) * d;
        const int x0 = std::max(0, int(mx - 2.2 * d)), x1 = std::min(W - 1, int(mx + 2.2 * d) + 1);
        const int y0 = std::max(0, int(my - 2.2 * d)), y1 = std::min(H - 1, int(my + 3.0 * d) + 1);
        const double dSourceStep = 1.0 / dScale;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double ox = x - mx, oy = y - my;
                const double ex = ox * std::cos(-dRoll) - oy * std::sin(-dRoll);
                const double ey = ox * std::sin(-dRoll) + oy * std::cos(-dRoll) - dDown;
                const double r = std::hypot(ex / ax, ey / ay);
                // r is the normalised elliptical radius. The mask is 1 up to r = 0.82 and falls
                // linearly to 0 at r = 1; example: r = 0.91 gives 0.5.
                double dMask = std::clamp((1.0 - r) / 0.18, 0.0, 1.0);
                if (dMask <= 0)
                    continue;
                double sx = 0, sy = 0;
                toSource(ox, oy, sx, sy);
                // The mask also fades over the last 3 source pixels before the source border and
                // is 0 beyond it, so nothing is read from outside the source image.
                const double dEdge = std::min({sx, sy, source.image.nWidth - 1 - sx, source.image.nHeight - 1 - sy});
                dMask *= std::clamp(dEdge / 3.0, 0.0, 1.0);
                if (dMask <= 0)
                    continue;
                // The sample point is in the mirrored frame; reflecting it back reads the stored
                // image. The step 1/dScale area-averages when the face is shrunk.
                const double fx = bFlip ? source.image.nWidth - 1 - sx : sx;
                double v = SampleArea(source.image, fx, sy, dSourceStep) / 255.0;
                // t is the position, relative to the eye midpoint, projected on the light
                // direction in units of 1.2 d and clamped to [-1, 1]. The light factor is floored
                // at 0.12; example: dRamp 0.9 and t = -1 give 0.1, which becomes 0.12.
                const double t = std::clamp((ex * lxDir + (ey + dDown) * lyDir) / (1.2 * d), -1.0, 1.0);
                v = std::pow(std::max(0.0, v), dGamma) * dGain * std::max(0.12, 1.0 + dRamp * t);
                double& p = plane[size_t(y) * size_t(W) + size_t(x)];
                p = dMask * v * 255.0 + (1 - dMask) * p;
            }
        SceneFace face;
        // The labelled eyes sit at plus and minus d/2 along the rolled eye line, so their distance
        // is exactly d, with image-left first.
        const double dx = d / 2 * std::cos(dRoll), dy = d / 2 * std::sin(dRoll);
        face.lx = mx - dx;
        face.ly = my - dy;
        face.rx = mx + dx;
        face.ry = my + dy;
        face.strSet = source.strSet;
        scene.faces.push_back(face);
    }

    // The camera: blur, noise and JPEG loss by random amounts.
    if (random() % 5 < 3)
        BlurPlane(plane, W, H, Uniform(random, 0.4, 1.8));
    // Blur is applied in 3 of 5 scenes. There is no noise in one scene in three, and each pixel is
    // rounded and clamped to 0..255 after the noise.
    const double dNoise = random() % 3 == 0 ? 0.0 : Uniform(random, 1.0, 9.0);
    scene.image.nWidth = W;
    scene.image.nHeight = H;
    scene.image.pixels.resize(plane.size());
    for (size_t i = 0; i < plane.size(); ++i)
        scene.image.pixels[i] = uint8_t(std::clamp(int(std::lround(plane[i] + dNoise * Gaussian(random))), 0, 255));
    if (random() % 5 < 3)
        JpegRoundTrip(scene.image, 25 + int(random() % 66));
    return scene;
}

} // namespace

Scene ComposeScene(const std::vector<GreyImage>& backgrounds, const std::vector<SceneFaceSource>& sources,
                   const SceneSettings& settings, CRandom& random)
{
    // Each face draws its own random source.
    return Compose(backgrounds, sources, nullptr, settings, random);
}

Scene ComposeFaceScene(const std::vector<GreyImage>& backgrounds, const SceneFaceSource& source, double dBox,
                       CRandom& random)
{
    SceneSettings settings;
    // The side is ceil(2.3 * dBox) + 4; example: dBox 40 gives 96. The face then always fits: 1.1
    // * dBox is below the side, and with no earlier faces the first placement is accepted.
    settings.nWidth = settings.nHeight = int(std::ceil(dBox * 2.3)) + 4;
    settings.nMinFaces = settings.nMaxFaces = 1;
    settings.dMinBox = settings.dMaxBox = dBox;
    return Compose(backgrounds, {}, &source, settings, random);
}
