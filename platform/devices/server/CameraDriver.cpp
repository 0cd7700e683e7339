/*
 * Serves the camera requests of the driver named "CAM1". Each control code is decoded from
 * little-endian input and handed to a CCameraScene, which holds the sensor choice, the properties
 * and the scene. The answer goes back as little-endian output. A frame comes in two steps. A
 * capture renders one frame, keeps it, and returns its number and size. Repeated reads then fetch
 * that frame in pieces by offset, each naming the frame number. CameraControl reaches the same
 * scene for the terminal's control commands.
 */
#include "CameraDriver.h"

#include <algorithm>
#include <cstdio>

#include "../CameraProtocol.h"
#include "CameraScene.h"
#include "core/ByteReader.h"
#include "core/ByteWriter.h"
#include "core/TerminalRoot.h"
#include "core/WinTypes.h"

namespace {
class CCameraDriver final : public CDriver
{
public:
    CCameraDriver(CTerminalState& state)
        : CDriver("CAM1", state), m_scene(HostStateFolder() / "camera.state")
    {
    }

    // Gives CameraControl the same scene that the device requests use, so commands and requests
    // see one state.
    CCameraScene& Scene() { return m_scene; }

    // Each read from CByteReader is tested for emptiness, so input that is too short answers
    // ERROR_INVALID_PARAMETER. cbOutput is only the room the caller offers, and each case checks
    // it before writing.
    DriverAnswer IoControl(uint32_t dwCode, std::span<const uint8_t> input, std::span<const uint8_t> outputIn) override
    {
        CByteReader in(input);
        const uint32_t cbOutput = uint32_t(outputIn.size());
        switch (dwCode) {
        case IOCTL_CAMERA_SET_PROPERTY: {
            auto nProperty = in.ReadI32LE();
            auto nValue = in.ReadI32LE();
            auto dwFlags = in.ReadU32LE();
            if (!nProperty || !nValue || !dwFlags) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            char szLine[96];
            // The request is logged before the scene judges it, so a refused property or value
            // still shows in the driver's log.
            std::snprintf(szLine, sizeof szLine, "CAM1: set %d %d flags %u", *nProperty, *nValue, *dwFlags);
            m_state.Log(szLine);
            if (!m_scene.SetProperty(*nProperty, *nValue)) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            return DriverAnswer::Ok();
        }
        case IOCTL_CAMERA_GET_PROPERTY: {
            auto nProperty = in.ReadI32LE();
            // Needs eight bytes of room, for the value and a second word.
            if (!nProperty || cbOutput < 8) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            auto nValue = m_scene.GetProperty(*nProperty);
            if (!nValue) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            CByteWriter out;
            out.WriteU32LE(uint32_t(*nValue));
            out.WriteU32LE(2);  // manual
            return DriverAnswer::Ok(out.Release());
        }
        case IOCTL_CAMERA_GET_FORMAT: {
            if (cbOutput < 16) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            const int nSensor = m_scene.Sensor();
            const SensorFormat format = CCameraScene::FormatOf(nSensor);
            CByteWriter out;
            // Sixteen bytes: width, height, the constant 8 and the current sensor number.
            for (uint32_t n : {uint32_t(format.nWidth), uint32_t(format.nHeight), 8u, uint32_t(nSensor)}) out.WriteU32LE(n);
            return DriverAnswer::Ok(out.Release());
        }
        case IOCTL_CAMERA_ENUM_FORMATS: {
            const std::vector<SensorFormat> formats = m_scene.FormatsOffered();
            // Room is needed for a count word plus one width and height pair per format. That is
            // 20 bytes when the document and iris sizes are both offered.
            if (cbOutput < 4 + 8 * formats.size()) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            CByteWriter out;
            out.WriteU32LE(uint32_t(formats.size()));
            for (const SensorFormat& format : formats) {
                out.WriteU32LE(uint32_t(format.nWidth));
                out.WriteU32LE(uint32_t(format.nHeight));
            }
            return DriverAnswer::Ok(out.Release());
        }
        case IOCTL_CAMERA_SET_FORMAT: {
            auto nWidth = in.ReadI32LE();
            auto nHeight = in.ReadI32LE();
            if (!nWidth || !nHeight || !m_scene.UseFormat(*nWidth, *nHeight)) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            char szLine[64];
            std::snprintf(szLine, sizeof szLine, "CAM1: format %dx%d", *nWidth, *nHeight);
            m_state.Log(szLine);
            return DriverAnswer::Ok();
        }
        case IOCTL_CAMERA_CAPTURE: {
            if (cbOutput < 16) return DriverAnswer::Fail(ERROR_INSUFFICIENT_BUFFER);
            // The format is read before rendering; each of the two calls takes the scene's lock on
            // its own.
            const SensorFormat format = CCameraScene::FormatOf(m_scene.Sensor());
            m_frame = m_scene.Render();
            // This driver-side counter names the kept frame for later reads. It is separate from
            // the scene's noise counter.
            ++m_nFrame;
            CByteWriter out;
            for (uint32_t n : {m_nFrame, uint32_t(format.nWidth), uint32_t(format.nHeight), uint32_t(m_frame.size())})
                out.WriteU32LE(n);
            return DriverAnswer::Ok(out.Release());
        }
        case IOCTL_CAMERA_READ_FRAME: {
            auto nFrame = in.ReadU32LE();
            auto nOffset = in.ReadU32LE();
            // An offset equal to the frame size is accepted and answers no bytes, which lets a
            // read loop end cleanly.
            if (!nFrame || !nOffset || *nOffset > m_frame.size()) return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
            // A read naming an earlier capture fails with ERROR_INVALID_DATA, because m_frame now
            // holds a newer frame.
            if (*nFrame != m_nFrame) return DriverAnswer::Fail(ERROR_INVALID_DATA);
            // The piece is the smallest of what is left, the caller's room and
            // CAMERA_READ_PIECE_BYTES. For a 341760-byte finger frame read at offset 341000 with
            // 4096 bytes of room, at most 760 bytes come back.
            const size_t cb = std::min<size_t>({m_frame.size() - *nOffset, size_t(cbOutput), size_t(CAMERA_READ_PIECE_BYTES)});
            return DriverAnswer::Ok(std::vector<uint8_t>(m_frame.begin() + *nOffset, m_frame.begin() + *nOffset + cb));
        }
        default:
            LogRequest(dwCode, input, outputIn);
            return DriverAnswer::Fail(ERROR_INVALID_PARAMETER);
        }
    }

private:
    CCameraScene m_scene;
    // The last captured frame, kept until the next capture replaces it.
    std::vector<uint8_t> m_frame;
    uint32_t m_nFrame = 0;
};
}

std::unique_ptr<CDriver> MakeCameraDriver(CTerminalState& state) { return std::make_unique<CCameraDriver>(state); }

std::string CameraControl(CDriver& driver, const std::string& line)
{
    // Only a camera driver has a scene; any other driver given here answers an error line.
    auto* pCamera = dynamic_cast<CCameraDriver*>(&driver);
    if (pCamera == nullptr) return "error: no camera\n";
    return pCamera->Scene().Control(line);
}
