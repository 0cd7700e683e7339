// Building passport files.
#include "PassportData.h"

#include "GreyImage.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

// A tag above 0xFF is written as two bytes, high first. The length takes the short form below
// 0x80, and otherwise 81, 82 or 83 with 1 to 3 bytes: 88 gives 58, 200 gives 81 C8, and 300 gives
// 82 01 2C.
Bytes MakeTlv(uint32_t nTag, std::span<const uint8_t> value)
{
    Bytes out;
    if (nTag > 0xFF) out.push_back(uint8_t(nTag >> 8));
    out.push_back(uint8_t(nTag));
    const size_t cb = value.size();
    if (cb < 0x80) {
        out.push_back(uint8_t(cb));
    } else if (cb <= 0xFF) {
        out.insert(out.end(), {0x81, uint8_t(cb)});
    } else if (cb <= 0xFFFF) {
        out.insert(out.end(), {0x82, uint8_t(cb >> 8), uint8_t(cb)});
    } else {
        out.insert(out.end(), {0x83, uint8_t(cb >> 16), uint8_t(cb >> 8), uint8_t(cb)});
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The 5C element holds the data group tags given, so the tests build EF.COM with or without DG1
// (61) and DG2 (75).
Bytes BuildEfCom(std::span<const uint8_t> fileTags)
{
    return MakeTlv(0x60, Concat({MakeTlv(0x5F01, Bytes{'0', '1', '0', '7'}),
                                 MakeTlv(0x5F36, Bytes{'0', '4', '0', '0', '0', '0'}), MakeTlv(0x5C, fileTags)}));
}

// Both lines are joined without a separator inside 5F1F, which is wrapped in 61.
Bytes BuildDg1(std::string_view line1, std::string_view line2)
{
    Bytes mrz(line1.begin(), line1.end());
    mrz.insert(mrz.end(), line2.begin(), line2.end());
    return MakeTlv(0x61, MakeTlv(0x5F1F, mrz));
}

Bytes BuildFaceRecord(std::span<const uint8_t> image, uint8_t nImageDataType, uint16_t nFeaturePoints)
{
    // 20 bytes of facial header, 8 per feature point, 12 of image header, then the image; 14 more
    // for the record header. A 1000-byte image with no points gives 1032 and 1046.
    const uint32_t cbData = uint32_t(20 + 8 * nFeaturePoints + 12 + image.size());
    const uint32_t cbRecord = 14 + cbData;
    auto u32 = [](uint32_t n) { return Bytes{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; };
    auto u16 = [](uint32_t n) { return Bytes{uint8_t(n >> 8), uint8_t(n)}; };
    // Bytes 4 to 6 hold the version digits "010"; the tests set byte 5 to '2' for version 020.
    return Concat({Bytes{'F', 'A', 'C', 0, '0', '1', '0', 0}, u32(cbRecord), u16(1),
                   // facial information: length, points, gender, eyes, hair, mask, expression, pose, uncertainty
                   u32(cbData), u16(nFeaturePoints), Bytes{1, 2, 3}, Bytes{0, 0, 1}, u16(1), Bytes{0, 0, 0},
                   Bytes{0, 0, 0}, Bytes(size_t(8) * nFeaturePoints, 0),
                   // image information: face type, data type, width, height, colour, source, device, quality
                   Bytes{1, nImageDataType}, u16(240), u16(320), Bytes{1, 2}, u16(0), u16(0),
                   Bytes(image.begin(), image.end())});
}

Bytes BuildDg2(std::span<const uint8_t> biometricBlock, uint32_t nBlockTag)
{
    // The header and the block, by default tag 5F2E, sit in 7F60, which is inside 7F61 after an 02
    // element holding 1, all inside 75.
    const Bytes header = MakeTlv(0xA1, Concat({MakeTlv(0x80, Bytes{1, 1}), MakeTlv(0x81, Bytes{2}),
                                               MakeTlv(0x87, Bytes{1, 1}), MakeTlv(0x88, Bytes{0, 8})}));
    const Bytes templ = MakeTlv(0x7F60, Concat({header, MakeTlv(nBlockTag, biometricBlock)}));
    return MakeTlv(0x75, MakeTlv(0x7F61, Concat({MakeTlv(0x02, Bytes{1}), templ})));
}

Bytes FakeJpeg(size_t cb, uint8_t nSeed)
{
    // Fewer than 4 bytes cannot hold the two start and two end bytes.
    if (cb < 4) throw std::invalid_argument("too short for a JPEG");
    Bytes image(cb);
    uint32_t nState = nSeed;
    for (auto& b : image) {
        // The generator is seeded from nSeed, so equal seeds give equal bytes; each byte is bits
        // 16 to 23 of the state.
        nState = nState * 1103515245u + 12345u;
        b = uint8_t(nState >> 16);
    }
    // The marker bytes overwrite generated ones, so the length is exactly cb.
    image[0] = 0xFF;
    image[1] = 0xD8;
    image[cb - 2] = 0xFF;
    image[cb - 1] = 0xD9;
    return image;
}

Bytes MakeFaceJpeg()
{
    constexpr int WIDTH = 120, HEIGHT = 160;
    std::vector<uint8_t> pixels(size_t(WIDTH) * HEIGHT * 3);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // The face is an ellipse with half-axes 40 and 55 around (60, 80), with eyes of radius
            // 6 at (45, 65) and (75, 65); eye colour wins over face colour.
            const double dx = (x - WIDTH / 2) / 40.0, dy = (y - HEIGHT / 2) / 55.0;
            const bool bFace = dx * dx + dy * dy < 1.0;
            const bool bEye = (std::hypot(x - 45, y - 65) < 6) || (std::hypot(x - 75, y - 65) < 6);
            uint8_t* p = &pixels[(size_t(y) * WIDTH + size_t(x)) * 3];
            p[0] = bEye ? 30 : bFace ? 225 : 90;
            p[1] = bEye ? 30 : bFace ? 180 : 110;
            p[2] = bEye ? 60 : bFace ? 150 : 160;
        }
    }
    const Bytes jpeg = EncodeJpeg(pixels.data(), WIDTH, HEIGHT, 3, 90);
    return jpeg;
}
