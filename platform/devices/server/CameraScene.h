// What the terminal's cameras see: the frame provider behind "CAM1:".
// Each sensor renders its frame from a source (a generated scene, or an image
// file) and from the settings the pipeline writes, so that exposure and gain
// act on the picture as on the real sensors:
//   finger   712 x 480, 8-bit: an evenly lit empty sensor window whose
//            brightness follows the gain step and exposure; a placed finger
//            darkens it where its ridges touch the glass;
//   face     1600 x 1200 raw Bayer (red at even row and column, blue at odd
//            row and column): a lit face before a plain wall, or a file;
//   document 520 x 280, 8-bit: a passport page's machine-readable zone, or a file.
// The finger and the sources are kept in the root (".terminal/camera.state")
// so they outlive the terminal process.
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

    // The control commands "finger ..." and "camera ..."; the answer text.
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
};
