// What the terminal's cameras see: the frame provider behind "CAM1:".
// Each sensor renders its frame from a source (a generated scene, or an image
// file) and from the settings the pipeline writes, so that exposure and gain
// act on the picture as on the real sensors:
//   finger   712 x 480, 8-bit: an evenly lit empty sensor window whose
//            brightness follows the gain step and exposure; a placed finger
//            darkens it where its ridges touch the glass;
//   face     1600 x 1200 raw Bayer (red at even row and column, blue at odd
//            row and column): a lit face before a plain wall, or a file;
//   document 520 x 280, 8-bit: a passport page whose machine-readable zone
//            slides past the swipe slot, printed in OCR-B, over and over
//            with a few empty frames between passes; or a file;
//   iris     640 x 480, 8-bit near infrared, on the document camera's select
//            line (chosen by frame size): an open eye before the sensor, or
//            an eye image from a file laid on it pixel for pixel, centred
//            (a larger one cut, a smaller one framed by its own edge).
// The document camera sees the page over a mirror that turns it over top to
// bottom: its first row shows the lower edge of the zone. So a document
// frame, in the sensor's own row order, lies bottom-up: MRZ line 2 is the
// line nearer row 0, columns run in reading order. That is the layout the
// MRZ readers take, and the pipeline hands the frames on unchanged. A file
// source is taken as such a frame, row 0 first (the MRZ tools save frames
// that way).
// The face sensor likewise reads the person before the terminal bottom-up:
// its row 0 sees the lowest line of the picture (the chin is nearer row 0,
// the hair farther from it), while its columns run as the camera looks at
// the person. That is the layout the pipeline's face decode and preview
// take: they keep the row order and turn the picture left to right, so a
// bottom-up display shows the person upright, as in a mirror. A file source
// of the face sensor is an ordinary upright picture, top row first, of what
// stands before the camera; the sensor reads it bottom-up as any scene.
// The finger, the sources and the zone's text are kept in the root
// (".terminal/camera.state") so they outlive the terminal process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SceneImage.h"

struct SensorFormat {
    int nWidth = 0;
    int nHeight = 0;
};

class CCameraScene
{
public:
    explicit CCameraScene(std::filesystem::path stateFile);

    static SensorFormat FormatOf(int nSensor);
    // The frame sizes the selected sensor line offers, the current one first.
    std::vector<SensorFormat> FormatsOffered() const;
    // Switches the selected line to its sensor of that frame size.
    bool UseFormat(int nWidth, int nHeight);

    // The control commands "finger ...", "camera show", "camera source
    // face|finger|document|iris scene|FILE"
    // and "camera mrz [LINE1 LINE2]" (the zone of the document page: two
    // lines of 44 characters '0'-'9', 'A'-'Z' and '<'); the answer text.
    std::string Control(const std::string& line);

    // Settings written by the pipeline (through the driver).
    bool SetProperty(int nProperty, int nValue);
    std::optional<int> GetProperty(int nProperty) const;
    int Sensor() const;

    // A new frame of the selected sensor.
    std::vector<uint8_t> Render();

    // The finger placed on the sensor, for tests of the scene itself.
    bool PlaceFinger(const std::filesystem::path& file, std::string* pError);
    void LiftFinger();

    // Sensor brightness of the empty finger window at its centre for a gain
    // step and exposure (before the window's uneven lighting).
    static double FingerLevel(int nGainStep, int nExposure);

private:
    std::vector<uint8_t> RenderFinger();
    std::vector<uint8_t> RenderFace();
    std::vector<uint8_t> RenderDocument();
    std::vector<uint8_t> RenderIris();
    bool SetMrzLines(const std::string& line1, const std::string& line2);
    std::optional<std::filesystem::path> ResolveFile(const std::string& name) const;
    void Save() const;

    mutable std::mutex m_lock;
    std::filesystem::path m_stateFile;
    int m_nSensor = 1;
    std::map<int, int> m_properties;   // by sensor * 1000 + property
    std::map<int, int> m_registers;    // image sensor registers of the face sensor
    std::optional<SceneImage> m_finger;
    std::string m_fingerFile;
    std::map<int, std::string> m_sourceFiles;  // by sensor; absent = generated scene
    std::map<int, SceneImage> m_sourceImages;
    uint32_t m_nFrame = 0;
    std::string m_mrzLine1, m_mrzLine2;          // the zone on the document page
    std::vector<std::vector<uint8_t>> m_swipe;   // one pass of the page, rendered on first use
    uint32_t m_nDocumentFrame = 0;               // position in the passes
    std::vector<uint8_t> m_eye;                  // the iris sensor's scene before its noise, made on first use
};
