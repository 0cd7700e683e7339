// The camera driver "CAM1:" of the simulated terminal: its device class, its
// sensors and the requests the capture source sends it. Shared by the driver
// in terminald and the capture source of platform/media.
//
// The driver serves one sensor at a time, chosen by property 262 (0 face,
// 1 finger, 2 document); the selection belongs to the driver, not to a
// handle, as on the terminal, where a short-lived source selects the sensor
// and the real source then streams from it. Select 2 reaches two sensors on
// one line: the document camera (520 x 280, what a fresh select gives) and
// the near-infrared iris camera (640 x 480); the source that connects picks
// one by the frame size its graph takes (SET_FORMAT). A frame is taken in two steps:
// CAPTURE renders a new frame of the selected sensor and answers its header,
// READ_FRAME fetches it in pieces (an answer carries at most one message).
#pragma once

#include <cstdint>

// Device class of the terminal's camera driver.
#define CAMERA_DEVICE_CLASS_TEXT "{CB998A05-122C-4166-846A-933E4D7E3C86}"
#define CAMERA_DRIVER_NAME L"CAM1:"

// Input: property (i32), value (i32), flags (u32). Fails with
// ERROR_INVALID_PARAMETER for a property the driver does not know.
constexpr uint32_t IOCTL_CAMERA_SET_PROPERTY = 0x3101;
// Input: property (i32). Output: value (i32), flags (u32).
constexpr uint32_t IOCTL_CAMERA_GET_PROPERTY = 0x3102;
// Output: width, height, bits per pixel, sensor (u32 each) of the selected sensor.
constexpr uint32_t IOCTL_CAMERA_GET_FORMAT = 0x3103;
// Output: frame number, width, height, byte count (u32 each) of a new frame.
constexpr uint32_t IOCTL_CAMERA_CAPTURE = 0x3104;
// Input: frame number, offset (u32 each). Output: the frame's bytes from the
// offset, as many as the output holds. ERROR_INVALID_DATA when a newer frame
// replaced that one (take a new one).
constexpr uint32_t IOCTL_CAMERA_READ_FRAME = 0x3105;

// Output: a count, then width and height (u32 each) of every frame size the
// selected sensor line offers, the current one first.
constexpr uint32_t IOCTL_CAMERA_ENUM_FORMATS = 0x3106;
// Input: width, height (u32 each). Switches the selected line to the sensor
// of that frame size; ERROR_INVALID_PARAMETER when it offers none.
constexpr uint32_t IOCTL_CAMERA_SET_FORMAT = 0x3107;

// The largest piece READ_FRAME answers at once.
constexpr uint32_t CAMERA_READ_PIECE_BYTES = 30 * 1024;

// Sensor numbers of property 262.
constexpr int CAMERA_SENSOR_FACE = 0;
constexpr int CAMERA_SENSOR_FINGER = 1;
constexpr int CAMERA_SENSOR_DOCUMENT = 2;
// The iris camera, on select 2's line: never written to property 262 (which
// reads it back as 2), reached through SET_FORMAT.
constexpr int CAMERA_SENSOR_IRIS = 3;

// Property numbers the driver knows.
constexpr int CAMERA_PROPERTY_GAIN = 3;         // finger gain step; face exposure (gain register in byte 1 on Get)
constexpr int CAMERA_PROPERTY_STRIP = 258;      // face strip exposure hint
constexpr int CAMERA_PROPERTY_EXPOSURE = 259;   // finger exposure; face illumination environment
constexpr int CAMERA_PROPERTY_REGISTER = 261;   // image sensor register write: register * 256 + value
constexpr int CAMERA_PROPERTY_SENSOR = 262;     // sensor select
