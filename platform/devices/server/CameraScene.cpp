/*
 * Simulates what the terminal's face, finger, document and iris sensors see, and keeps their
 * settings. Those settings are the selected sensor, the stored properties and registers,
 * per-sensor source images, a placed finger and the document page's two lines. The driver selects
 * a sensor and sets properties. Each Render then draws that sensor's 8-bit frame, from a source
 * image when one is set and otherwise from a generated scene, and adds repeatable per-frame noise.
 * Control handles the text commands and calls Save, which rewrites the state file that the
 * constructor reads back. Public methods take m_lock, and the Render helpers rely on Render
 * holding it.
 */
#include "CameraScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "../CameraProtocol.h"
#include "core/Strings.h"
#include "core/TerminalRoot.h"
#ifdef TVR_SCENE_MRZ_RENDER
#include "MrzRender.h"
#endif

namespace fs = std::filesystem;

namespace {
// The finger sensor is wider than it is tall, so RenderFinger squeezes the square finger window
// across it.
constexpr int FINGER_WIDTH = 712;
constexpr int FINGER_HEIGHT = 480;
constexpr int FINGER_IMAGE_SIDE = 500;  // the finger as the pipeline hands it out, 500 dpi
constexpr int FACE_WIDTH = 1600;
constexpr int FACE_HEIGHT = 1200;
constexpr int DOCUMENT_WIDTH = 520;
constexpr int DOCUMENT_HEIGHT = 280;
constexpr int IRIS_WIDTH = 640;
constexpr int IRIS_HEIGHT = 480;
// The page the document camera shows until told otherwise: the specimen
// zone of ICAO 9303.
constexpr char DEFAULT_MRZ_LINE1[] = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
constexpr char DEFAULT_MRZ_LINE2[] = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
constexpr size_t MRZ_LINE_CHARS = 44;
// Frames with no page in view between two passes, and their grey level.
constexpr uint32_t DOCUMENT_EMPTY_FRAMES = 4;
// Grey levels of the space beyond the slot and of bare paper. The dark frames, the print style and
// the blank fallback page all use them.
constexpr int DOCUMENT_OUTSIDE = 8;
constexpr int DOCUMENT_PAPER = 200;

// Sensitivity of each gain step of the finger sensor.
constexpr double FINGER_GAIN[6] = {1.0, 1.3, 1.6, 2.0, 2.5, 3.2};
// Brightness of a ridge relative to the bare window (a valley leaves the window lit).
constexpr double RIDGE_TRANSMISSION = 0.25;

// Rounds to the nearest level and pins the result to 0..255: 127.5 becomes 128 and -3 becomes 0.
int Clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5); }

// A small, repeatable sensor noise of -2 to 2 levels.
int Noise(uint32_t nFrame, int x, int y)
{
    // The same frame number and pixel always give the same offset. Two renders of one frame number
    // therefore match, while successive frames differ.
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ nFrame * 83492791u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // h % 5 is 0..4, which is shifted to -2..2.
    return int(h % 5u) - 2;
}

// The finger window is lit from its middle: a little darker at the edges.
double FingerLighting(int x, int y)
{
    // dx and dy run from about -1 to 1 across the window. The level is therefore 0.98 at the
    // middle and about 0.86 in the corners.
    const double dx = (x - (FINGER_WIDTH - 1) / 2.0) / (FINGER_WIDTH / 2.0);
    const double dy = (y - (FINGER_HEIGHT - 1) / 2.0) / (FINGER_HEIGHT / 2.0);
    return 0.98 - 0.06 * (dx * dx + dy * dy);
}

double Bilinear(const SceneImage& image, double u, double v, double outside)
{
    // A point outside the image gives the caller's outside value. At the right and bottom edges
    // the last column or row is reused, so nothing is read past the image.
    if (u < 0 || v < 0 || u > image.nWidth - 1 || v > image.nHeight - 1) return outside;
    const int x0 = int(u), y0 = int(v);
    const int x1 = std::min(x0 + 1, image.nWidth - 1), y1 = std::min(y0 + 1, image.nHeight - 1);
    const double fx = u - x0, fy = v - y0;
    const double top = image.At(x0, y0) * (1 - fx) + image.At(x1, y0) * fx;
    const double bottom = image.At(x0, y1) * (1 - fx) + image.At(x1, y1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// An image scaled (nearest pixel) to fill a sensor.
std::vector<uint8_t> Fill(const SceneImage& image, int nWidth, int nHeight)
{
    // Each sensor pixel takes source column x*srcWidth/nWidth. For example, a 1000-wide image on
    // the 712-wide finger sensor gives sensor column 356 the source column 500. The 64-bit
    // products keep large images from overflowing.
    std::vector<uint8_t> out(size_t(nWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y) {
        const int sy = int(int64_t(y) * image.nHeight / nHeight);
        for (int x = 0; x < nWidth; ++x)
            out[size_t(y) * size_t(nWidth) + size_t(x)] = image.At(int(int64_t(x) * image.nWidth / nWidth), sy);
    }
    return out;
}

std::string Trimmed(const std::string& text)
{
    // Leading spaces and tabs are dropped; at the end, CR and LF are dropped as well.
    const size_t nFirst = text.find_first_not_of(" \t");
    if (nFirst == std::string::npos) return {};
    return text.substr(nFirst, text.find_last_not_of(" \t\r\n") - nFirst + 1);
}

int SensorByName(const std::string& name)
{
    if (name == "face") return CAMERA_SENSOR_FACE;
    if (name == "finger") return CAMERA_SENSOR_FINGER;
    // "mrz" also names the document sensor. An unknown name gives -1, which every caller refuses.
    if (name == "document" || name == "mrz") return CAMERA_SENSOR_DOCUMENT;
    if (name == "iris") return CAMERA_SENSOR_IRIS;
    return -1;
}

bool IsMrzLine(const std::string& line)
{
    // Exactly 44 characters, each a digit, a capital letter or <. SetMrzLines refuses the page
    // unless both lines pass.
    return line.size() == MRZ_LINE_CHARS && std::all_of(line.begin(), line.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '<';
           });
}

// One pass of the page past the slot, frame by frame, in the sensor's row
// order (see the header: bottom-up). Without the renderer or its font the
// page comes by unprinted.
std::vector<std::vector<uint8_t>> RenderDocumentPass(const std::string& line1, const std::string& line2)
{
    std::vector<std::vector<uint8_t>> pass;
#ifdef TVR_SCENE_MRZ_RENDER
    SwipeStyle swipe;
    swipe.nWidth = DOCUMENT_WIDTH;
    swipe.nHeight = DOCUMENT_HEIGHT;
    PrintStyle print;
    print.nPaper = DOCUMENT_PAPER;
    print.nOutside = DOCUMENT_OUTSIDE;
    // The renderer hands its pictures bottom-up, as this sensor sees them.
    for (GreyPicture& picture : RenderSwipe(MrzText{line1, line2}, print, swipe, 1u))
        if (picture.nWidth == DOCUMENT_WIDTH && picture.nHeight == DOCUMENT_HEIGHT) pass.push_back(std::move(picture.pixels));
#else
    (void)line1;
    (void)line2;
#endif
    // Without the renderer, or when none of its pictures has the sensor's size, the pass is one
    // frame of blank paper. RenderDocument therefore always has at least one frame to show.
    if (pass.empty()) pass.assign(1, std::vector<uint8_t>(size_t(DOCUMENT_WIDTH) * DOCUMENT_HEIGHT, uint8_t(DOCUMENT_PAPER)));
    return pass;
}

const char* SensorName(int nSensor)
{
    switch (nSensor) {
    case CAMERA_SENSOR_FACE: return "face";
    case CAMERA_SENSOR_FINGER: return "finger";
    case CAMERA_SENSOR_IRIS: return "iris";
    // Any other number reads as the document sensor, in line with FormatOf's default.
    default: return "document";
    }
}

// The eye before the iris sensor when no file is laid on it, as the near-
// infrared camera sees it: skin, the opening between the lids, the bright
// sclera, a textured iris of radius 110 around a dark pupil of radius 42 at
// the middle of the frame, and the illuminator's small highlight in the pupil.
std::vector<uint8_t> GenerateEye()
{
    constexpr double CX = IRIS_WIDTH / 2.0, CY = IRIS_HEIGHT / 2.0;
    constexpr double PUPIL = 42.0, IRIS = 110.0, OPENING = 250.0;
    std::vector<uint8_t> eye(size_t(IRIS_WIDTH) * IRIS_HEIGHT);
    for (int y = 0; y < IRIS_HEIGHT; ++y) {
        for (int x = 0; x < IRIS_WIDTH; ++x) {
            const double dx = x - CX, dy = y - CY;
            const double r = std::hypot(dx, dy);
            // across is 1 at the middle column and falls to 0 at 250 pixels either side, where the
            // lids meet. At the middle, the upper lid is 125 rows above centre and the lower lid
            // 105 rows below.
            const double across = std::max(0.0, 1.0 - (dx / OPENING) * (dx / OPENING));
            const double upperLid = CY - 125.0 * across, lowerLid = CY + 105.0 * across;
            double v = 150.0 + 12.0 * (y / double(IRIS_HEIGHT));  // skin, lit a little more from below
            if (y > upperLid && y < lowerLid) {
                v = 190.0;  // sclera
                if (r < IRIS) {
                    const double a = std::atan2(dy, dx);
                    // Radial fibres and a ring of crypts: the texture the codes are made of.
                    const double fibres = 14.0 * std::sin(23.0 * a + 2.5 * std::sin(r / 9.0));
                    const double crypts = 10.0 * std::sin(7.0 * a) * std::sin(r / 6.0);
                    v = 100.0 + fibres + crypts;
                    // Over the last 8 pixels of radius the level falls linearly, by up to 22.
                    if (r > IRIS - 8.0) v -= 22.0 * (r - (IRIS - 8.0)) / 8.0;  // the darker limbus
                }
                // The pupil is drawn after the iris and the highlight after the pupil, so the
                // order decides what shows. The 5-pixel highlight, 14 pixels up and left of
                // centre, lies inside the pupil.
                if (r < PUPIL) v = 16.0;
                if (std::hypot(x - (CX - 14.0), y - (CY - 14.0)) < 5.0) v = 250.0;
            }
            // The lids' edges cast a soft shadow onto the opening.
            if (std::abs(y - upperLid) < 3.0 || std::abs(y - lowerLid) < 3.0) v *= 0.7;
            eye[size_t(y) * IRIS_WIDTH + size_t(x)] = uint8_t(Clamp255(v));
        }
    }
    return eye;
}

// An image laid on a sensor pixel for pixel, centred: a larger one is cut to
// the sensor, a smaller one framed by its own border pixels.
std::vector<uint8_t> Centre(const SceneImage& image, int nWidth, int nHeight)
{
    std::vector<uint8_t> out(size_t(nWidth) * size_t(nHeight));
    // The offsets are negative for a smaller image, and clamping then repeats its border pixels. A
    // 700-wide image on the 640-wide iris sensor loses 30 columns each side. A 600-wide image
    // repeats its first column for the first 20 sensor columns.
    const int nOffsetX = (image.nWidth - nWidth) / 2, nOffsetY = (image.nHeight - nHeight) / 2;
    for (int y = 0; y < nHeight; ++y) {
        const int sy = std::clamp(y + nOffsetY, 0, image.nHeight - 1);
        for (int x = 0; x < nWidth; ++x)
            out[size_t(y) * size_t(nWidth) + size_t(x)] = image.At(std::clamp(x + nOffsetX, 0, image.nWidth - 1), sy);
    }
    return out;
}
}

// Starts from the default page and reads the state file as key=value lines; a missing file leaves
// every default. Lines without '=', unknown sensor names and files that no longer load are skipped
// without any error.
CCameraScene::CCameraScene(fs::path stateFile)
    : m_stateFile(std::move(stateFile)), m_mrzLine1(DEFAULT_MRZ_LINE1), m_mrzLine2(DEFAULT_MRZ_LINE2)
{
    std::ifstream in(m_stateFile);
    for (std::string line; std::getline(in, line);) {
        const size_t nEquals = line.find('=');
        if (nEquals == std::string::npos) continue;
        const std::string key = line.substr(0, nEquals), value = line.substr(nEquals + 1);
        if (key == "finger") {
            // A finger file that no longer loads leaves the finger lifted; no reason is collected
            // here.
            PlaceFinger(value, nullptr);
        } else if (key == "mrz") {
            const size_t nSpace = value.find(' ');
            // The value is split at its first space; if either line fails IsMrzLine, the default
            // page stays.
            if (nSpace != std::string::npos) SetMrzLines(value.substr(0, nSpace), value.substr(nSpace + 1));
        } else if (key.rfind("source.", 0) == 0) {
            const int nSensor = SensorByName(key.substr(7));
            if (nSensor < 0) continue;
            if (auto image = LoadSceneImage(value)) {
                m_sourceFiles[nSensor] = value;
                m_sourceImages[nSensor] = std::move(*image);
            }
        }
    }
}

// Static: it gives the fixed size of the named sensor, not of the current selection. Any number
// other than face, finger or iris gets the document size.
SensorFormat CCameraScene::FormatOf(int nSensor)
{
    switch (nSensor) {
    case CAMERA_SENSOR_FACE: return {FACE_WIDTH, FACE_HEIGHT};
    case CAMERA_SENSOR_FINGER: return {FINGER_WIDTH, FINGER_HEIGHT};
    case CAMERA_SENSOR_IRIS: return {IRIS_WIDTH, IRIS_HEIGHT};
    default: return {DOCUMENT_WIDTH, DOCUMENT_HEIGHT};
    }
}

std::vector<SensorFormat> CCameraScene::FormatsOffered() const
{
    std::lock_guard lock(m_lock);
    // The current sensor's size comes first. The document and iris sensors also offer each other's
    // size, which is how UseFormat moves between them.
    std::vector<SensorFormat> formats{FormatOf(m_nSensor)};
    if (m_nSensor == CAMERA_SENSOR_DOCUMENT) formats.push_back(FormatOf(CAMERA_SENSOR_IRIS));
    if (m_nSensor == CAMERA_SENSOR_IRIS) formats.push_back(FormatOf(CAMERA_SENSOR_DOCUMENT));
    return formats;
}

bool CCameraScene::UseFormat(int nWidth, int nHeight)
{
    std::lock_guard lock(m_lock);
    auto is = [&](int nSensor) {
        const SensorFormat format = FormatOf(nSensor);
        return format.nWidth == nWidth && format.nHeight == nHeight;
    };
    // Asking for the current size is always accepted, and from face or finger nothing else is.
    // From document or iris, the other sensor's size selects that sensor: the document sensor
    // asked for 640x480 becomes the iris sensor.
    if (is(m_nSensor)) return true;
    if (m_nSensor != CAMERA_SENSOR_DOCUMENT && m_nSensor != CAMERA_SENSOR_IRIS) return false;
    if (is(CAMERA_SENSOR_IRIS)) m_nSensor = CAMERA_SENSOR_IRIS;
    else if (is(CAMERA_SENSOR_DOCUMENT)) m_nSensor = CAMERA_SENSOR_DOCUMENT;
    else return false;
    return true;
}

double CCameraScene::FingerLevel(int nGainStep, int nExposure)
{
    // Gain steps outside 0..5 are pinned, and a negative exposure counts as 0. Step 2 with
    // exposure 200 gives 200 * 1.6 / 2 = 160; the defaults, step 0 and exposure 200, give 100.
    const int nStep = std::clamp(nGainStep, 0, 5);
    return std::max(0, nExposure) * FINGER_GAIN[nStep] / 2.0;
}

std::optional<fs::path> CCameraScene::ResolveFile(const std::string& name) const
{
    // A host path as the command line gives it, else a path of the terminal.
    std::error_code ec;
    // An absolute host path is taken only when it exists. Otherwise the name is tried as a
    // terminal path, and nullopt comes back when neither exists.
    if (!name.empty() && name[0] == '/' && fs::exists(name, ec)) return fs::path(name);
    auto resolved = ResolveTerminalPath(WideFromUtf8(name));
    if (resolved && fs::exists(*resolved, ec)) return *resolved;
    return std::nullopt;
}

bool CCameraScene::PlaceFinger(const fs::path& file, std::string* pError)
{
    auto image = LoadSceneImage(file, pError);
    if (!image) return false;
    // The finger lies in the middle of the 500 x 500 window the pipeline
    // hands out, pixel for pixel; a larger print is cut to that window.
    SceneImage canvas{FINGER_IMAGE_SIDE, FINGER_IMAGE_SIDE, std::vector<uint8_t>(size_t(FINGER_IMAGE_SIDE) * FINGER_IMAGE_SIDE, 255)};
    // The offsets centre the print; for a print wider than 500 they are negative and the loops cut
    // it. A 400x300 print lands at x 50..449 and y 100..399 on a white canvas.
    const int nOffsetX = (FINGER_IMAGE_SIDE - image->nWidth) / 2, nOffsetY = (FINGER_IMAGE_SIDE - image->nHeight) / 2;
    for (int y = 0; y < FINGER_IMAGE_SIDE; ++y) {
        const int sy = y - nOffsetY;
        if (sy < 0 || sy >= image->nHeight) continue;
        for (int x = 0; x < FINGER_IMAGE_SIDE; ++x) {
            const int sx = x - nOffsetX;
            if (sx >= 0 && sx < image->nWidth) canvas.pixels[size_t(y) * FINGER_IMAGE_SIDE + size_t(x)] = image->At(sx, sy);
        }
    }
    // Loading and composing happen before the lock, so only the swap is guarded. A failed load
    // returns early and leaves the previous finger in place.
    std::lock_guard lock(m_lock);
    m_finger = std::move(canvas);
    m_fingerFile = file.string();
    return true;
}

void CCameraScene::LiftFinger()
{
    std::lock_guard lock(m_lock);
    m_finger.reset();
    m_fingerFile.clear();
}

// Splits the line into a first word, a verb and the trimmed rest. Every answer ends in a newline,
// and refusals start with "error:". Changes are saved only after their lock scopes have ended.
std::string CCameraScene::Control(const std::string& line)
{
    std::istringstream words(line);
    std::string command, verb;
    words >> command >> verb;
    std::string rest;
    std::getline(words, rest);
    rest = Trimmed(rest);
    if (command == "finger") {
        if (verb == "place") {
            auto file = ResolveFile(rest);
            std::string why = "no such file";
            // The fallback reason covers a name that resolves to nothing. Otherwise PlaceFinger
            // passes why on to the loader, which can give its own reason.
            if (!file || !PlaceFinger(*file, &why)) return "error: cannot place " + rest + ": " + why + "\n";
            Save();
            // The answer gives the resolved path, which is also what Save records.
            return "finger placed " + file->string() + "\n";
        }
        if (verb == "lift") {
            LiftFinger();
            Save();
            return "finger lifted\n";
        }
        return "error: finger place FILE | finger lift\n";
    }
    // camera source face|finger|document scene|FILE ; camera mrz [LINE1 LINE2] ; camera show
    if (verb == "mrz") {
        // Without arguments the command only reports the current lines.
        if (!rest.empty()) {
            std::istringstream args(rest);
            std::string line1, line2, extra;
            // A third word is refused, as is any line that fails IsMrzLine.
            args >> line1 >> line2 >> extra;
            if (!extra.empty() || !SetMrzLines(line1, line2))
                return "error: camera mrz LINE1 LINE2 (44 characters each of 0-9, A-Z and <)\n";
            Save();
        }
        std::lock_guard lock(m_lock);
        return "mrz.line1=" + m_mrzLine1 + "\nmrz.line2=" + m_mrzLine2 + "\n";
    }
    if (verb == "show") {
        std::lock_guard lock(m_lock);
        std::ostringstream out;
        out << "sensor=" << SensorName(m_nSensor) << "\n";
        out << "mrz.line1=" << m_mrzLine1 << "\nmrz.line2=" << m_mrzLine2 << "\n";
        out << "finger=" << (m_finger ? m_fingerFile : "none") << "\n";
        for (int nSensor : {CAMERA_SENSOR_FACE, CAMERA_SENSOR_FINGER, CAMERA_SENSOR_DOCUMENT, CAMERA_SENSOR_IRIS}) {
            auto it = m_sourceFiles.find(nSensor);
            out << "source." << SensorName(nSensor) << "=" << (it == m_sourceFiles.end() ? "scene" : it->second) << "\n";
        }
        // Property keys are sensor*1000 + property, so division and remainder recover the sensor
        // and the property.
        for (const auto& [nKey, nValue] : m_properties)
            out << "property." << SensorName(nKey / 1000) << "." << nKey % 1000 << "=" << nValue << "\n";
        return out.str();
    }
    if (verb == "source") {
        std::istringstream args(rest);
        std::string sensorName, source;
        args >> sensorName;
        std::getline(args, source);
        source = Trimmed(source);
        const int nSensor = SensorByName(sensorName);
        if (nSensor < 0 || source.empty()) return "error: camera source face|finger|document|iris scene|FILE\n";
        // "scene" drops the sensor's source, so Render goes back to the generated picture.
        if (source == "scene") {
            std::lock_guard lock(m_lock);
            m_sourceFiles.erase(nSensor);
            m_sourceImages.erase(nSensor);
        } else {
            auto file = ResolveFile(source);
            std::string why = "no such file";
            // The image is loaded before the lock is taken; a failure leaves the old source in
            // place.
            auto image = file ? LoadSceneImage(*file, &why) : std::nullopt;
            if (!image) return "error: cannot use " + source + ": " + why + "\n";
            std::lock_guard lock(m_lock);
            m_sourceFiles[nSensor] = file->string();
            m_sourceImages[nSensor] = std::move(*image);
        }
        Save();
        // The answer echoes the words as given, not the resolved path that is saved.
        return "source." + sensorName + "=" + source + "\n";
    }
    return "error: camera show | camera source face|finger|document|iris scene|FILE | camera mrz [LINE1 LINE2]\n";
}

bool CCameraScene::SetMrzLines(const std::string& line1, const std::string& line2)
{
    // Both lines are checked before either one changes.
    if (!IsMrzLine(line1) || !IsMrzLine(line2)) return false;
    std::lock_guard lock(m_lock);
    m_mrzLine1 = line1;
    m_mrzLine2 = line2;
    // The new page comes by next, after a moment with nothing in view.
    m_swipe.clear();
    m_nDocumentFrame = 0;
    return true;
}

void CCameraScene::Save() const
{
    std::lock_guard lock(m_lock);
    // The file is written to a sibling .new file, then renamed over the state file so it is
    // replaced in one step. A failed rename leaves the previous file. Properties and registers are
    // not written, and the default page is left out.
    const fs::path temp = m_stateFile.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (m_finger) out << "finger=" << m_fingerFile << "\n";
        for (const auto& [nSensor, file] : m_sourceFiles) out << "source." << SensorName(nSensor) << "=" << file << "\n";
        if (m_mrzLine1 != DEFAULT_MRZ_LINE1 || m_mrzLine2 != DEFAULT_MRZ_LINE2)
            out << "mrz=" << m_mrzLine1 << " " << m_mrzLine2 << "\n";
    }
    std::error_code ec;
    fs::rename(temp, m_stateFile, ec);
}

bool CCameraScene::SetProperty(int nProperty, int nValue)
{
    std::lock_guard lock(m_lock);
    switch (nProperty) {
    case CAMERA_PROPERTY_SENSOR:
        // Only the values 0 to 2 select a sensor; any other value is refused.
        if (nValue < 0 || nValue > 2) return false;
        m_nSensor = nValue;
        return true;
    case CAMERA_PROPERTY_REGISTER:
        // nValue packs a register write: bits 8 to 15 give the register and the low byte its
        // value. The write is kept per sensor as sensor*256 + register, so 0x3F20 sets register
        // 0x3F to 32.
        m_registers[m_nSensor * 256 + ((nValue >> 8) & 0xFF)] = nValue & 0xFF;
        return true;
    case CAMERA_PROPERTY_GAIN:
    case CAMERA_PROPERTY_STRIP:
    case CAMERA_PROPERTY_EXPOSURE:
        // Kept per sensor as sensor*1000 + property, so each sensor remembers its own gain, strip
        // and exposure.
        m_properties[m_nSensor * 1000 + nProperty] = nValue;
        return true;
    default: return false;
    }
}

std::optional<int> CCameraScene::GetProperty(int nProperty) const
{
    std::lock_guard lock(m_lock);
    auto stored = [&](int nDefault) {
        auto it = m_properties.find(m_nSensor * 1000 + nProperty);
        return it == m_properties.end() ? nDefault : it->second;
    };
    auto reg = [&](int nRegister, int nDefault) {
        auto it = m_registers.find(m_nSensor * 256 + nRegister);
        return it == m_registers.end() ? nDefault : it->second;
    };
    switch (nProperty) {
    // While the iris sensor is selected, it is reported as the document sensor.
    case CAMERA_PROPERTY_SENSOR: return m_nSensor == CAMERA_SENSOR_IRIS ? CAMERA_SENSOR_DOCUMENT : m_nSensor;
    // With nothing set, the face sensor answers 128 | 16 << 8 = 4224. Other sensors answer their
    // stored gain, or 0.
    case CAMERA_PROPERTY_GAIN:
        // The face sensor answers its exposure with the gain register in the second byte.
        if (m_nSensor == CAMERA_SENSOR_FACE) return (stored(128) & 0xFF) | (reg(0x3F, 16) << 8);
        return stored(0);
    case CAMERA_PROPERTY_STRIP: return stored(0);
    // An unset exposure is 200 for the finger sensor, matching RenderFinger's default, and 1001
    // for every other sensor.
    case CAMERA_PROPERTY_EXPOSURE: return stored(m_nSensor == CAMERA_SENSOR_FINGER ? 200 : 1001);
    default: return std::nullopt;
    }
}

int CCameraScene::Sensor() const
{
    std::lock_guard lock(m_lock);
    return m_nSensor;
}

std::vector<uint8_t> CCameraScene::Render()
{
    // The lock covers the whole render, and the Render helpers read the shared state unguarded on
    // that basis. m_nFrame advances once per frame and seeds the noise.
    std::lock_guard lock(m_lock);
    ++m_nFrame;
    switch (m_nSensor) {
    case CAMERA_SENSOR_FACE: return RenderFace();
    case CAMERA_SENSOR_FINGER: return RenderFinger();
    case CAMERA_SENSOR_IRIS: return RenderIris();
    default: return RenderDocument();
    }
}

std::vector<uint8_t> CCameraScene::RenderFinger()
{
    auto value = [&](int nProperty, int nDefault) {
        auto it = m_properties.find(CAMERA_SENSOR_FINGER * 1000 + nProperty);
        return it == m_properties.end() ? nDefault : it->second;
    };
    // The light level comes from the stored gain step and exposure, 0 and 200 by default. That is
    // 100, and about 98 at the window's middle.
    const double dLevel = FingerLevel(value(CAMERA_PROPERTY_GAIN, 0), value(CAMERA_PROPERTY_EXPOSURE, 200));
    std::vector<uint8_t> frame(size_t(FINGER_WIDTH) * FINGER_HEIGHT);
    auto sourceIt = m_sourceImages.find(CAMERA_SENSOR_FINGER);
    // A finger source image, scaled to the sensor, dims the light pixel by pixel; without one the
    // window is evenly lit.
    const std::vector<uint8_t> window = sourceIt == m_sourceImages.end()
                                            ? std::vector<uint8_t>()
                                            : Fill(sourceIt->second, FINGER_WIDTH, FINGER_HEIGHT);
    for (int y = 0; y < FINGER_HEIGHT; ++y) {
        // The optics turn the finger over left to right and squeeze it across
        // the wide sensor: the 500 x 500 finger window spans the whole frame.
        const double v = y * double(FINGER_IMAGE_SIDE) / FINGER_HEIGHT;
        for (int x = 0; x < FINGER_WIDTH; ++x) {
            const size_t i = size_t(y) * FINGER_WIDTH + size_t(x);
            double dLit = dLevel * FingerLighting(x, y);
            if (!window.empty()) dLit *= window[i] / 255.0;
            if (m_finger) {
                // u runs down from 499 as x rises, which mirrors the print. Points that map beyond
                // the print's edge read as 255, the bare window.
                const double u = (FINGER_IMAGE_SIDE - 1) - x * double(FINGER_IMAGE_SIDE) / FINGER_WIDTH;
                const double p = Bilinear(*m_finger, u, v, 255.0) / 255.0;
                // A black ridge (p 0) passes 0.25 of the light and a white valley all of it; a
                // level of 128 passes about 0.63.
                dLit *= RIDGE_TRANSMISSION + (1.0 - RIDGE_TRANSMISSION) * p;
            }
            // Noise is added after rounding, and the sum is pinned to 0..255 again.
            frame[i] = uint8_t(std::clamp(Clamp255(dLit) + Noise(m_nFrame, x, y), 0, 255));
        }
    }
    return frame;
}

std::vector<uint8_t> CCameraScene::RenderFace()
{
    auto propIt = m_properties.find(CAMERA_SENSOR_FACE * 1000 + CAMERA_PROPERTY_GAIN);
    // The exposure is the low byte of the stored gain property (default 128), and register 0x3F is
    // the gain (default 16). Bit 0 of register 0x7F adds 30 % more light. The defaults give a
    // scale of 1 * 1.5 / 1.5 = 1; a gain of 32 gives 1.33.
    const int nExposure = (propIt == m_properties.end() ? 128 : propIt->second) & 0xFF;
    auto regIt = m_registers.find(CAMERA_SENSOR_FACE * 256 + 0x3F);
    const int nGain = regIt == m_registers.end() ? 16 : regIt->second;
    auto ledIt = m_registers.find(CAMERA_SENSOR_FACE * 256 + 0x7F);
    const bool bLed = ledIt != m_registers.end() && (ledIt->second & 1);
    const double dScale = (nExposure / 128.0) * (1.0 + nGain / 32.0) / 1.5 * (bLed ? 1.3 : 1.0);

    auto sourceIt = m_sourceImages.find(CAMERA_SENSOR_FACE);
    const std::vector<uint8_t> picture =
        sourceIt == m_sourceImages.end() ? std::vector<uint8_t>() : Fill(sourceIt->second, FACE_WIDTH, FACE_HEIGHT);
    std::vector<uint8_t> frame(size_t(FACE_WIDTH) * FACE_HEIGHT);
    for (int y = 0; y < FACE_HEIGHT; ++y) {
        // The sensor reads the scene bottom-up (see the header): sensor row y
        // sees scene row v, counted from the top of the picture.
        const int v = FACE_HEIGHT - 1 - y;
        for (int x = 0; x < FACE_WIDTH; ++x) {
            const size_t i = size_t(y) * FACE_WIDTH + size_t(x);
            // Reflectance of red, green and blue at this point of the scene.
            double r, g, b;
            if (!picture.empty()) {
                // A source picture is grey, so its level serves as all three reflectances. It is
                // read from scene row v, which turns it upside down in the frame, as this sensor
                // sees it.
                r = g = b = picture[size_t(v) * FACE_WIDTH + size_t(x)] / 255.0;
            } else {
                const double wall = 0.50 + 0.10 * v / FACE_HEIGHT;
                r = wall * 0.95, g = wall, b = wall * 1.05;
                // The generated face is an ellipse with half-axes 260 and 340, centred at column
                // 800 and scene row 580. Hair fills its top above row 330 beyond d 0.55, with dark
                // eyes at scene row 500 and the mouth at row 760.
                const double fx = (x - 800) / 260.0, fy = (v - 580) / 340.0;
                const double d = fx * fx + fy * fy;
                if (d < 1.0) {
                    r = 0.80, g = 0.60, b = 0.50;
                    auto inEllipse = [&](double cx, double cy, double ax, double ay) {
                        const double ex = (x - cx) / ax, ey = (v - cy) / ay;
                        return ex * ex + ey * ey < 1.0;
                    };
                    if (v < 330 && d > 0.55) r = g = b = 0.12;  // hair
                    if (inEllipse(700, 500, 45, 20) || inEllipse(900, 500, 45, 20)) r = g = b = 0.10;
                    if (inEllipse(800, 760, 80, 22)) r = 0.55, g = 0.20, b = 0.20;
                }
            }
            const bool bEvenRow = (y & 1) == 0, bEvenColumn = (x & 1) == 0;
            // A colour mosaic: even row with even column samples red, odd row with odd column
            // samples blue, and the other two sample green.
            const double reflectance = bEvenRow && bEvenColumn ? r : (!bEvenRow && !bEvenColumn ? b : g);
            frame[i] = uint8_t(std::clamp(Clamp255(255.0 * reflectance * dScale) + Noise(m_nFrame, x, y), 0, 255));
        }
    }
    return frame;
}

std::vector<uint8_t> CCameraScene::RenderDocument()
{
    auto sourceIt = m_sourceImages.find(CAMERA_SENSOR_DOCUMENT);
    // A document source is shown as a still frame, scaled, with no noise and no passes.
    if (sourceIt != m_sourceImages.end()) return Fill(sourceIt->second, DOCUMENT_WIDTH, DOCUMENT_HEIGHT);
    // Passes of the page, each after a few frames that show only the dark
    // space beyond the slot, so a reader sees where one swipe ends.
    if (m_swipe.empty()) m_swipe = RenderDocumentPass(m_mrzLine1, m_mrzLine2);
    // Frames cycle over 4 empty frames followed by the pass. With the one-frame blank fallback the
    // cycle is 5: frames 0 to 3 are dark and frame 4 is the page.
    const uint32_t nAt = m_nDocumentFrame++ % (DOCUMENT_EMPTY_FRAMES + uint32_t(m_swipe.size()));
    if (nAt >= DOCUMENT_EMPTY_FRAMES) return m_swipe[nAt - DOCUMENT_EMPTY_FRAMES];
    std::vector<uint8_t> frame(size_t(DOCUMENT_WIDTH) * DOCUMENT_HEIGHT);
    for (int y = 0; y < DOCUMENT_HEIGHT; ++y)
        for (int x = 0; x < DOCUMENT_WIDTH; ++x)
            frame[size_t(y) * DOCUMENT_WIDTH + size_t(x)] = uint8_t(DOCUMENT_OUTSIDE + Noise(m_nFrame, x, y));
    return frame;
}

std::vector<uint8_t> CCameraScene::RenderIris()
{
    auto sourceIt = m_sourceImages.find(CAMERA_SENSOR_IRIS);
    std::vector<uint8_t> frame;
    if (sourceIt != m_sourceImages.end()) {
        // A source image is laid pixel for pixel and centred, not scaled as it is for the other
        // sensors.
        frame = Centre(sourceIt->second, IRIS_WIDTH, IRIS_HEIGHT);
    } else {
        // The generated eye is computed once and kept; only its noise changes from frame to frame.
        if (m_eye.empty()) m_eye = GenerateEye();
        frame = m_eye;
    }
    for (int y = 0; y < IRIS_HEIGHT; ++y)
        for (int x = 0; x < IRIS_WIDTH; ++x) {
            uint8_t& v = frame[size_t(y) * IRIS_WIDTH + size_t(x)];
            v = uint8_t(std::clamp(int(v) + Noise(m_nFrame, x, y), 0, 255));
        }
    return frame;
}
