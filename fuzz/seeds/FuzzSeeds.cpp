// Writes the generated starting inputs of the fuzz targets: well-formed
// streams, templates, chip files and answers, swipe records and datagrams,
// each made by the code that writes them or built here from their layout.
// Usage: FuzzSeeds <folder>; each target's seeds go to <folder>/<target>/.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "DeviceProtocol.h"
#include "FaceMatch.h"
#include "FaceTemplate.h"
#include "Identify.h"
#include "IrisLib.h"
#include "BarcodeDrawing.h"
#include "ras/RasProtocol.h"
#ifdef TVR_FUZZ_SEEDS_IMGKIT
#include "BmpImage.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once by main from its only argument; every Write joins a target name under it, so it must be
// set before any seed function runs.
fs::path g_folder;

// Creates <folder>/<target>/ when it is missing and truncates an earlier file of the same name, so
// a second run replaces the seeds instead of growing them.
void Write(const char* pszTarget, const std::string& name, const Bytes& bytes)
{
    const fs::path folder = g_folder / pszTarget;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
// Pushes the low cb bytes of n, most significant first: n = 900, cb = 2 gives 0x03 then 0x84;
// bytes above cb are dropped.
void AppendBE(Bytes& to, uint32_t n, int cb)
{
    for (int i = cb - 1; i >= 0; --i) to.push_back(uint8_t(n >> (8 * i)));
}

// ---- WSQ ----

Bytes RidgeImage(int nWidth, int nHeight, double dPeriod)
{
    // One grey byte per pixel, row after row, with the size worked out in size_t.
    Bytes pixels(size_t(nWidth) * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            // Distance from a point at 40% of the width and 60% of the height, so the sine draws
            // rings of period dPeriod around it; 128 ± 90 stays within 38..218, so the cast never
            // wraps.
            const double dR = std::hypot(x - nWidth * 0.4, y - nHeight * 0.6);
            pixels[size_t(y) * size_t(nWidth) + size_t(x)] = uint8_t(128 + 90 * std::sin(dR * 6.2831853 / dPeriod));
        }
    return pixels;
}

void WsqSeeds()
{
    // The third figure goes to the encoder as its sixth argument, and 500 is passed unchanged
    // beside it.
    struct { int nWidth, nHeight, nRatio; double dPeriod; } images[] = {{64, 64, 1, 8.0}, {96, 80, 3, 9.5}, {72, 128, 12, 7.0}};
    int n = 0;
    for (const auto& image : images) {
        const Bytes pixels = RidgeImage(image.nWidth, image.nHeight, image.dPeriod);
        // cbStream goes in as the room (pixels plus 4096) and comes back as the written length, to
        // which the stream is cut.
        Bytes stream(pixels.size() + 4096);
        int cbStream = int(stream.size());
        // An image the encoder refuses is skipped; n counts only the written streams, so the file
        // names stay consecutive.
        if (WSQ_EncodeRawToWsq(pixels.data(), image.nWidth, image.nHeight, stream.data(), &cbStream, image.nRatio, 500) != 0)
            continue;
        stream.resize(size_t(cbStream));
        Write("WsqDecodeFuzz", "ridges-" + std::to_string(n++) + ".wsq", stream);
    }
}

// ---- Fingerprint templates ----

struct Minutia { int nRow, nCol, nDir, nQuality; };

Bytes MntRecord(const std::vector<Minutia>& minutiae)
{
    // Fields are little-endian 16-bit values written by put16; each minutia takes 8 bytes from
    // offset 8, and with the cap of 126 the last one ends at byte 1015, clear of the count at
    // 1020.
    Bytes r(MNT_TEMPLATE_SIZE, 0);
    auto put16 = [&](size_t at, int v) {
        r[at] = uint8_t(v & 0xFF);
        r[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    put16(0, 256);
    put16(2, 256);
    put16(4, 126);
    put16(6, 4);
    for (size_t i = 0; i < minutiae.size() && i < 126; ++i) {
        put16(8 + 8 * i, minutiae[i].nRow);
        put16(10 + 8 * i, minutiae[i].nCol);
        put16(12 + 8 * i, minutiae[i].nDir);
        r[14 + 8 * i] = uint8_t(minutiae[i].nQuality);
    }
    // The count is capped the same way as the loop, so it never names more minutiae than were
    // written.
    put16(1020, int(std::min<size_t>(minutiae.size(), 126)));
    return r;
}

// An extended template built from its layout: optionally a core, 3 x 4
// block maps (two levels; one direction) and ridge counts, and a fill.
Bytes MntEncodedTemplate(const std::vector<Minutia>& minutiae, bool bFull)
{
    // Bytes 0, 1 and 8 stay zero here and are filled at the end with the total length and the
    // checksum.
    Bytes t(9, 0);
    t[3] = 200;  // 400 x 400 at 500 dpi, as the 1024-byte seeds' heads
    t[2] = 1;
    t[5] = 200;
    t[4] = 1;
    t[6] = 12;
    t[7] = 12;
    if (bFull) {
        Append(t, {16, 1, 0, 200, 0, 210, 0, 30, 4, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0});
    }
    AppendBE(t, 900, 2);
    AppendBE(t, 700, 2);
    t.push_back(17);
    if (bFull) {
        // Levels 0 and 15 with codes 0 and 1, row after row; one direction, 40.
        Append(t, {3, 3, 4, 1, 0, 1, 15, 1, 0, 2, 0x9F, 0x00, 0, 40, 0, 0, 0});
    } else {
        // The short form puts a single zero where the full form has its block-map bytes.
        t.push_back(0);
    }
    const size_t n = std::min<size_t>(minutiae.size(), 126);
    // The low seven bits hold the count (126 at most fits); the top bit is set exactly when the
    // four pairs per minutia follow.
    t.push_back(uint8_t(n | (bFull ? 0x80 : 0)));
    for (size_t k = 0; k < n; ++k) {
        const Minutia& m = minutiae[k];
        // Packed big-endian into 32 bits: row from bit 21, column from bit 10, direction from bit
        // 1, and bit 0 for quality 7; row 100, column 200, direction 10 and quality 7 give
        // 209920021.
        AppendBE(t, uint32_t(m.nRow) << 21 | uint32_t(m.nCol) << 10 | uint32_t(m.nDir) << 1 | (m.nQuality >= 7 ? 1 : 0), 4);
        // The first byte of a pair is the 1-based index (k + j) % n + 1 of another minutia, which
        // is never k's own because n is at least 20; the second is j + k % 3, from 1 to 6.
        if (bFull)
            for (size_t j = 1; j <= 4; ++j) Append(t, {uint8_t((k + j) % n + 1), uint8_t(j + k % 3)});
    }
    // The full form gets 23 filler bytes of the pattern 13 * i; the short form gets none.
    const size_t cbTotal = t.size() + (bFull ? 23 : 0);
    for (size_t i = t.size(); i < cbTotal; ++i) t.push_back(uint8_t(13 * i));
    // The big-endian total length is written only after the fill, so it counts every byte.
    t[0] = uint8_t(cbTotal >> 8);
    t[1] = uint8_t(cbTotal);
    unsigned nSum = 0;
    // The checksum is the low byte of the sum of all bytes except byte 8 itself.
    for (size_t i = 0; i < t.size(); ++i) nSum += i == 8 ? 0 : t[i];
    t[8] = uint8_t(nSum);
    return t;
}

void MntSeeds()
{
    // A fixed seed, so every run writes byte-identical templates.
    std::mt19937 random(7);
    for (int nSeed = 0; nSeed < 3; ++nSeed) {
        std::vector<Minutia> finger;
        // The three fingers hold 20, 35 and 50 minutiae at rows and columns 60..459; a draw within
        // 12 pixels (squared distance under 144) of one already kept is dropped and drawn again.
        while (finger.size() < size_t(20 + 15 * nSeed)) {
            Minutia m{int(60 + random() % 400), int(60 + random() % 400), int(random() % 504), int(random() % 8)};
            bool bClose = false;
            for (const Minutia& o : finger)
                bClose = bClose || (o.nRow - m.nRow) * (o.nRow - m.nRow) + (o.nCol - m.nCol) * (o.nCol - m.nCol) < 144;
            if (!bClose) finger.push_back(m);
        }
        // The same finger, turned by a few degrees and moved.
        std::vector<Minutia> moved;
        // 0.12, 0.24 and 0.36 radians about (256, 256), then shifted 9 rows down and 14 columns
        // left; the direction advances on its 504-step scale, by int(0.12 * 504 / 6.2831853) = 9
        // for the first.
        const double dAngle = 0.12 * (nSeed + 1);
        for (const Minutia& m : finger) {
            const double dRow = 256 + (m.nRow - 256) * std::cos(dAngle) - (m.nCol - 256) * std::sin(dAngle) + 9;
            const double dCol = 256 + (m.nRow - 256) * std::sin(dAngle) + (m.nCol - 256) * std::cos(dAngle) - 14;
            moved.push_back({int(dRow), int(dCol), (m.nDir + int(dAngle * 504 / 6.2831853)) % 504, m.nQuality});
        }
        // Two whole records: the target takes the first as its probe and the second as its
        // gallery.
        Bytes seed = MntRecord(finger);
        Append(seed, MntRecord(moved));
        // The trailing bytes the target reads for the search and the quality call.
        Bytes tail = {0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x04, 0x00,
                      0x01, 0x00, 0x01, 0x02, uint8_t(nSeed == 2 ? 99 : 3)};
        // FuzzedDataProvider takes its integers from the input's end, so the last byte picks the
        // search first: 99 gives 1 + 99 % 100 = 100, sending the third seed into a search of 101
        // to 104, while 3 gives 4, a small search.
        Append(seed, tail);
        Write("MntTemplateFuzz", "finger-" + std::to_string(nSeed), seed);
        // Seed 0 gets the short form and seeds 1 and 2 the full one; the same tail follows, so
        // what remains after the trailing figures begins with the template.
        Bytes encoded = MntEncodedTemplate(finger, nSeed != 0);
        Append(encoded, tail);
        Write("MntTemplateFuzz", "encoded-" + std::to_string(nSeed), encoded);
    }
    // Templates no print gives, which the matcher refuses: minutiae piled
    // onto one place, and a lattice repeating one neighbourhood. Each once
    // made a comparison take seconds.
    std::vector<Minutia> piled(126, Minutia{200, 200, 100, 3});
    // 126 points on a 12-column grid, 20 pixels apart: rows 60..260, columns 60..280, all with one
    // direction.
    std::vector<Minutia> lattice;
    for (int k = 0; k < 126; ++k) lattice.push_back({60 + k / 12 * 20, 60 + k % 12 * 20, 100, 3});
    // The piled record is the probe and the lattice the gallery.
    Bytes crowded = MntRecord(piled);
    Append(crowded, MntRecord(lattice));
    // The same tail as the finger seeds, whose last byte 3 keeps the search small.
    Append(crowded, {0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, 0x02, 3});
    Write("MntTemplateFuzz", "crowded", crowded);
}

// Inputs that once broke a target (a crash, a slow unit), kept beside the
// shared data as fuzz-findings/<target>-<what>.bin: each run of that target
// starts from them again.
void FindingSeeds()
{
    // A build-time path; when it is empty, no findings are copied.
    const std::string data = TVR_DATA_DIR;
    if (data.empty()) return;
    const fs::path folder = fs::path(data) / "fuzz-findings";
    // With the error_code overload a missing folder gives an empty loop instead of an exception.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const size_t nDash = name.find('-');
        // Only .bin files with a dash count; the target is the part before the first dash.
        if (entry.path().extension() != ".bin" || nDash == std::string::npos) continue;
        const std::string target = name.substr(0, nDash);
        // The target must end in "Fuzz" and be longer than it: "NmeaFuzz-slow.bin" goes to
        // NmeaFuzz/ under its full name, while "Fuzz-x.bin" is skipped.
        if (target.size() <= 4 || target.compare(target.size() - 4, 4, "Fuzz") != 0) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Write(target.c_str(), name, bytes);
    }
}

// ---- Chip files and answers ----

Bytes Tlv(uint32_t nTag, const Bytes& value)
{
    // A tag above 0xFF is written as two bytes, high then low. The length takes one byte below
    // 0x80, 0x81 plus one byte up to 255, or 0x82 plus two bytes: 200 gives 81 C8, and 300 gives
    // 82 01 2C.
    Bytes out;
    if (nTag > 0xFF) out.push_back(uint8_t(nTag >> 8));
    out.push_back(uint8_t(nTag));
    const size_t cb = value.size();
    if (cb < 0x80) {
        out.push_back(uint8_t(cb));
    } else if (cb <= 0xFF) {
        out.push_back(0x81);
        out.push_back(uint8_t(cb));
    } else {
        out.push_back(0x82);
        AppendBE(out, uint32_t(cb), 2);
    }
    Append(out, value);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) Append(out, part);
    return out;
}

// Copies the characters only, with no terminator.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

constexpr std::string_view LINE1 = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
constexpr std::string_view LINE2 = "L898902C<3UTO6908061F9406236ZE184226B<<<<<14";

// The 0x5C list names 0x61 and 0x75, the outer tags that Dg1 and Dg2 write.
Bytes EfCom() { return Tlv(0x60, Concat({Tlv(0x5F01, Text("0107")), Tlv(0x5F36, Text("040000")), Tlv(0x5C, {0x61, 0x75})})); }
// Both lines go into one 0x5F1F value, joined with no separator.
Bytes Dg1() { return Tlv(0x61, Tlv(0x5F1F, Text(std::string(LINE1) + std::string(LINE2)))); }

Bytes FaceRecordBlock(size_t cbImage, uint8_t nImageDataType, uint16_t nFeaturePoints)
{
    Bytes image(cbImage);
    for (size_t i = 0; i < cbImage; ++i) image[i] = uint8_t(i * 31 + 7);
    if (cbImage >= 4) {
        // JPEG start and end markers around the pattern, when there are at least four bytes to
        // hold them.
        image[0] = 0xFF, image[1] = 0xD8, image[cbImage - 2] = 0xFF, image[cbImage - 1] = 0xD9;
    }
    Bytes entry;
    // The length counts the entry itself: a 20-byte fixed part, 8 bytes per feature point, 12
    // bytes of image fields and the image; 300 image bytes with no points give 332.
    const uint32_t cbData = uint32_t(20 + 8 * nFeaturePoints + 12 + cbImage);
    AppendBE(entry, cbData, 4);
    AppendBE(entry, nFeaturePoints, 2);
    Append(entry, Bytes{1, 2, 3});                 // gender, eyes, hair
    AppendBE(entry, 0x000001, 3);                  // feature mask
    AppendBE(entry, 0, 2);                         // expression
    AppendBE(entry, 0, 3);
    AppendBE(entry, 0, 3);
    Append(entry, Bytes(size_t(8) * nFeaturePoints, 0));
    Append(entry, Bytes{1, nImageDataType});
    AppendBE(entry, 240, 2);
    AppendBE(entry, 320, 2);
    Append(entry, Bytes{1, 2});                    // colour space, source type
    AppendBE(entry, 0, 2);
    AppendBE(entry, 0, 2);
    Append(entry, image);
    // The explicit length of 8 keeps both embedded zeros; with the 4-byte length and the 2-byte
    // count that follow, the head is the 14 bytes the length adds.
    Bytes block = Text(std::string_view("FAC\0" "010\0", 8));
    AppendBE(block, uint32_t(14 + entry.size()), 4);
    AppendBE(block, 1, 2);
    Append(block, entry);
    return block;
}

Bytes Dg2(const Bytes& faceBlock, uint32_t nBlockTag = 0x5F2E)
{
    // The header's 0x80 and 0x87 objects sit in 0xA1; the template holds the header and the face
    // block under nBlockTag and is wrapped with a 0x02 object in 0x7F61, then in 0x75.
    const Bytes header = Tlv(0xA1, Concat({Tlv(0x80, {0x01, 0x01}), Tlv(0x87, {0x01, 0x01})}));
    const Bytes templ = Tlv(0x7F60, Concat({header, Tlv(nBlockTag, faceBlock)}));
    return Tlv(0x75, Tlv(0x7F61, Concat({Tlv(0x02, {0x01}), templ})));
}

// One scripted answer of the chip read target: a 16-bit length, then the answer.
void Answer(Bytes& script, const Bytes& data, uint16_t wStatus = 0x9000)
{
    // The length covers the data and the two status bytes: an empty answer is 00 02 90 00.
    AppendBE(script, uint32_t(data.size() + 2), 2);
    Append(script, data);
    AppendBE(script, wStatus, 2);
}

// SELECT answered, then the file in the pieces the reader asks for.
void AnswerFile(Bytes& script, const Bytes& file)
{
    Answer(script, {});
    // Pieces of at most 256 bytes, so a 300-byte file is answered as 256 and then 44.
    for (size_t nOffset = 0; nOffset < file.size(); nOffset += 256)
        Answer(script, Bytes(file.begin() + std::ptrdiff_t(nOffset),
                             file.begin() + std::ptrdiff_t(std::min(file.size(), nOffset + 256))));
}

void ChipSeeds()
{
    // 300 image bytes, image type 0, no feature points; the block is written bare as well as
    // inside Dg2.
    const Bytes face = FaceRecordBlock(300, 0, 0);
    Write("ChipFilesFuzz", "ef-com", EfCom());
    Write("ChipFilesFuzz", "dg1", Dg1());
    Write("ChipFilesFuzz", "dg2", Dg2(face));
    // Image type 1 with two feature points, under the 0x7F2E block tag.
    Write("ChipFilesFuzz", "dg2-jpeg2000-points", Dg2(FaceRecordBlock(40, 1, 2), 0x7F2E));
    Write("ChipFilesFuzz", "face-record", face);

    for (int nImage = 0; nImage < 2; ++nImage) {
        Bytes script = {uint8_t(nImage ? 0x0A : 0x08)};  // plain; image or text; a 4096-byte buffer
        Answer(script, {});                              // SELECT of the application
        AnswerFile(script, EfCom());
        AnswerFile(script, Dg1());
        // Only the image script adds Dg2, with a 600-byte image and one feature point.
        if (nImage) AnswerFile(script, Dg2(FaceRecordBlock(600, 0, 1)));
        Write("ChipReadFuzz", nImage ? "plain-image" : "plain-text", script);
    }
    Bytes refused = {0x08};
    Answer(refused, {});
    // The select of EF.COM is answered with 0x6A82 and no data, and no file follows.
    Answer(refused, {}, 0x6A82);
    Write("ChipReadFuzz", "no-ef-com", refused);

    // Secure messaging: authentic answers around plaintext (form 1, capacity 258),
    // a raw answer (form 0) and a command to protect (form 2).
    Write("ChipSecureMessagingFuzz", "authentic-data",
          Concat({{0x0D, 0x01, 0x90, 0x00}, Text("0123456789AB"), {0x80, 0x00, 0x00, 0x00}}));
    Write("ChipSecureMessagingFuzz", "authentic-status", {0x0D, 0x01, 0x62, 0x82});
    Write("ChipSecureMessagingFuzz", "raw-objects",
          Concat({{0x0C}, Tlv(0x87, Bytes(17, 0x11)), Tlv(0x99, {0x90, 0x00}), Tlv(0x8E, Bytes(8, 0x22)), {0x90, 0x00}}));
    Write("ChipSecureMessagingFuzz", "read-binary", {0x0E, 0x00, 0xB0, 0x00, 0x00, 0x10});
}

// ---- Face templates ----

Bytes FaceTemplate(float fShift)
{
    FaceRecord face{};
    for (int i = 0; i < 8; ++i) face.words[i] = 40 + 10 * i;
    face.words[13] = 255;
    EyeRecord eyes{120, 100, 80, 101, 900, {255, 255}, {0, 0}};
    // 400 values (1600 bytes) of one sine, offset by fShift, so the probe and the gallery differ
    // only by a constant.
    std::vector<float> values(400);
    for (size_t i = 0; i < values.size(); ++i) values[i] = std::sin(float(i) * 0.37f) * 50.0f + fShift;
    FaceTemplateRecord record{};
    record.pFace = &face;
    record.pEyes = &eyes;
    record.nBlocks = 1;
    record.versions[0] = TVRFACE_VERSION;
    record.types[0] = FACE_FEATURE_TYPE;
    record.pValues[0] = values.data();
    record.cbValues[0] = int32_t(values.size() * 4);
    Bytes header(64, 0);
    header[5] = 240;
    header[7] = 64;
    header[6] = 1;
    Bytes out(4096);
    int cbLength = 0;
    // An encoding that fails gives an empty seed; otherwise the output is cut to the length the
    // encoder reports.
    if (!EncodeTemplate(record, header.data(), out, cbLength).Ok()) return {};
    out.resize(size_t(cbLength));
    return out;
}

void FaceSeeds()
{
    const Bytes probe = FaceTemplate(0.0f), gallery = FaceTemplate(3.0f);
    // A flag byte, the probe's length as two big-endian bytes, the probe, then the gallery, whose
    // length is whatever remains.
    Bytes seed = {0x00};
    AppendBE(seed, uint32_t(probe.size()), 2);
    Append(seed, probe);
    Append(seed, gallery);
    Write("FaceTemplateFuzz", "pair", seed);
    // Only the flag byte differs from the seed above.
    seed[0] = 0x01;  // the same with lengths and check bytes rewritten by the target
    Write("FaceTemplateFuzz", "pair-fixed-up", seed);

    // The committed models unchanged, raw and with their header rewritten.
    for (uint8_t nFlags : {0x02, 0x03, 0x06, 0x07})
        Write("FaceModelFuzz", "committed-" + std::to_string(nFlags), {nFlags});
    // Flag 0x04 followed by 32 + 4 * 400 bytes of 0x3F.
    Write("FaceModelFuzz", "mean-raw", Concat({{0x04}, Bytes(32 + 4 * 400, 0x3F)}));
    // Both set bit 1 with no edit bytes after, so MrzModelFuzz loads EIGEN.DAT (bit 0 clear) or
    // batch_templet.dat (bit 0 set) with nothing laid over it.
    for (uint8_t nFlags : {0x02, 0x03})
        Write("MrzModelFuzz", "committed-" + std::to_string(nFlags), {nFlags});
}

// ---- Iris templates ----

void IrisSeeds()
{
    // A fixed seed: random code bytes, with the rest of the template 0xFF.
    std::mt19937 random(11);
    Bytes first(IRIS_TEMPLATE_LENGTH), second;
    for (size_t i = 0; i < IRIS_CODE_LENGTH; ++i) first[i] = uint8_t(random());
    for (size_t i = IRIS_CODE_LENGTH; i < IRIS_TEMPLATE_LENGTH; ++i) first[i] = 0xFF;
    second = first;
    // Every seventh code byte has bit i % 8 flipped, and every third byte after the code becomes
    // 0xF0, so the two differ a little.
    for (size_t i = 0; i < IRIS_CODE_LENGTH; i += 7) second[i] ^= uint8_t(1u << (i % 8));
    for (size_t i = IRIS_CODE_LENGTH; i < IRIS_TEMPLATE_LENGTH; i += 3) second[i] = 0xF0;
    Write("IrisTemplateFuzz", "same-eye", Concat({first, second}));
    Write("IrisTemplateFuzz", "one-template", first);
}

// ---- Magnetic stripe ----

// The bit bytes of one track: clocking zeros, the characters least
// significant bit first with odd parity, the check character, zeros.
Bytes TrackBits(const std::vector<uint8_t>& codes, int nDataBits)
{
    // Twelve clocking bytes before and after; 0x01 stands for a zero bit.
    Bytes bits(12, 0x01);
    uint8_t nXor = 0;
    auto put = [&](uint8_t nCode) {
        int nOnes = 0;
        for (int i = 0; i < nDataBits; ++i) {
            const int bit = (nCode >> i) & 1;
            nOnes += bit;
            // Bits are inverted: a 1 is stored as 0x00. The parity byte is 0x00 (a one) when the
            // data ones are even, making the count odd: code 5 over four bits gives 00 01 00 01,
            // then parity 00.
            bits.push_back(bit ? 0x00 : 0x01);
        }
        bits.push_back(nOnes % 2 == 0 ? 0x00 : 0x01);
    };
    for (uint8_t nCode : codes) {
        put(nCode);
        nXor = uint8_t(nXor ^ nCode);
    }
    // The check character is the XOR of every code, with parity of its own.
    put(nXor);
    bits.insert(bits.end(), 12, 0x01);
    return bits;
}

std::vector<uint8_t> Codes(std::string_view text, char chBase)
{
    std::vector<uint8_t> codes;
    // Code = character minus base: with 0x20, '%' gives 5; with 0x30, ';' gives 11, '=' 13 and '?'
    // 15.
    for (char ch : text) codes.push_back(uint8_t(ch - chBase));
    return codes;
}

void StripeSeeds()
{
    const auto track1 = Codes("%B4111111111111111^DOE/JOHN^2512101?", 0x20);
    const auto track2 = Codes(";4111111111111111=2512101?", 0x30);
    const auto track3 = Codes(";011234567890123456789=724?", 0x30);
    // The raw record puts 0x02 in front and the bit bytes of each track behind 0xF1 to 0xF3,
    // closing with 0xF4; the decoded record below has no 0x02 and carries the codes themselves.
    Bytes raw = {0x02, 0xF1};
    Append(raw, TrackBits(track1, 6));
    raw.push_back(0xF2);
    Append(raw, TrackBits(track2, 4));
    raw.push_back(0xF3);
    Append(raw, TrackBits(track3, 4));
    raw.push_back(0xF4);
    Write("MagStripeFuzz", "raw-three-tracks", raw);

    Bytes decoded = {0xF1};
    Append(decoded, Bytes(track1.begin(), track1.end()));
    decoded.push_back(0xF2);
    Append(decoded, Bytes(track2.begin(), track2.end()));
    decoded.push_back(0xF3);
    Append(decoded, Bytes(track3.begin(), track3.end()));
    decoded.push_back(0xF4);
    Write("MagStripeFuzz", "decoded-three-tracks", decoded);
}

// ---- Device protocol ----

void DeviceSeeds()
{
    auto request = [](uint32_t nOp, uint32_t nHandle, uint32_t nCode, uint32_t nArg1, uint32_t nArg2, Bytes payload) {
        return EncodeRequest(DeviceRequest{nOp, nHandle, nCode, nArg1, nArg2, std::move(payload)});
    };
    Write("DeviceProtocolFuzz", "open", request(DEVOP_OPEN, 0, 0, 0xC0000000u, 0, BytesOf("PWI1:")));
    Write("DeviceProtocolFuzz", "power-flags", request(DEVOP_IOCTL, 8, 14, 1, 0, {0x00}));
    Write("DeviceProtocolFuzz", "camera-property", request(DEVOP_IOCTL, 1, 0x3101, 0, 12, {3, 1, 0, 0, 0, 0x7F, 0, 0, 2, 0, 0, 0}));
    Write("DeviceProtocolFuzz", "sd-power", request(DEVOP_IOCTL, 6, 0x321008, 4, 0, {4, 0, 0, 0}));
    Write("DeviceProtocolFuzz", "answer", EncodeAnswer(DeviceAnswer{1, 0, {1, 2, 3, 4}}));
    // A dial on the modem's line (the target takes the handle as the place
    // of a driver among all by name: RAS1 is the eighth): the link's thread
    // and the phone module's line then run to the target's end.
    RasDialRequest dial;
    dial.entry = "GPRS";
    dial.port = "SWI8";
    dial.phone = "*99#";
    Bytes dialBytes = EncodeDialRequest(dial);
    const uint32_t cbDial = uint32_t(dialBytes.size());
    // cbDial is taken before the four zero bytes are added, so the request's length and the room
    // after it go as separate arguments (cbDial and 4).
    dialBytes.resize(dialBytes.size() + 4);  // the connection id's room
    Write("DeviceProtocolFuzz", "ras-dial", request(DEVOP_IOCTL, 7, RAS_CODE_DIAL, 4, cbDial, dialBytes));
}


// ---- Barcode pictures ----

// The width in two big-endian bytes, then the rows.
Bytes BarSeed(const barcode_drawing::BarPicture& picture)
{
    Bytes seed;
    // The width as two big-endian bytes; the height follows from the pixel count.
    AppendBE(seed, uint32_t(picture.nWidth), 2);
    Append(seed, picture.pixels);
    return seed;
}

void BarcodeSeeds()
{
    using namespace barcode_drawing;
    Write("BarLibFuzz", "ean13", BarSeed(DrawBars(Ean13Modules("400638133393"), 1, 8)));
    // Transposed, so the bars run the other way.
    Write("BarLibFuzz", "code128-lying", BarSeed(Transposed(DrawBars(Code128Modules("T42"), 1, 6))));
}

// ---- Image files ----

#ifdef TVR_FUZZ_SEEDS_IMGKIT
RgbImage Gradient(int nWidth, int nHeight)
{
    RgbImage image;
    image.nWidth = nWidth;
    image.nHeight = nHeight;
    // Rows are Stride() bytes apart; each pixel's three bytes hold an x ramp, a y ramp and (x ^ y)
    // * 16, which wraps at 256.
    image.pixels.resize(image.Stride() * size_t(nHeight));
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            BYTE* p = image.Row(y) + size_t(x) * 3;
            p[0] = uint8_t(x * 255 / nWidth);
            p[1] = uint8_t(y * 255 / nHeight);
            p[2] = uint8_t((x ^ y) * 16);
        }
    return image;
}

uint32_t Crc32(const uint8_t* p, size_t cb)
{
    uint32_t nCrc = 0xFFFFFFFFu;
    for (size_t i = 0; i < cb; ++i) {
        nCrc ^= p[i];
        // The bitwise reflected CRC-32 that PNG uses; 0u - (nCrc & 1) is all ones only when the
        // low bit is set, so the polynomial is XORed in only then.
        for (int k = 0; k < 8; ++k) nCrc = (nCrc >> 1) ^ (0xEDB88320u & (0u - (nCrc & 1u)));
    }
    return ~nCrc;
}

void PngChunk(Bytes& png, const char* pszType, const Bytes& data)
{
    AppendBE(png, uint32_t(data.size()), 4);
    // The CRC covers the type and the data but not the length, as PNG requires.
    Bytes body(pszType, pszType + 4);
    Append(body, data);
    Append(png, body);
    AppendBE(png, Crc32(body.data(), body.size()), 4);
}

// An 8-bit grey PNG whose pixel data is one stored (uncompressed) deflate block.
Bytes GreyPng(int nWidth, int nHeight)
{
    Bytes raw;
    for (int y = 0; y < nHeight; ++y) {
        // Each row starts with filter type 0, so the pixel bytes are stored unchanged.
        raw.push_back(0);  // no row filter
        for (int x = 0; x < nWidth; ++x) raw.push_back(uint8_t((x + y) * 8));
    }
    // Adler-32 of the raw rows, appended big-endian after the block.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // zlib header 78 01, then one final stored block: LEN little-endian and NLEN its complement; 7
    // x 5 gives 40 bytes, so 28 00 D7 FF. A stored block holds at most 65535 bytes.
    Bytes zlib = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8), uint8_t(~raw.size()),
                  uint8_t(~raw.size() >> 8)};
    Append(zlib, raw);
    AppendBE(zlib, b << 16 | a, 4);
    Bytes header;
    AppendBE(header, uint32_t(nWidth), 4);
    AppendBE(header, uint32_t(nHeight), 4);
    // Bit depth 8, colour type 0 (grey), then default compression, filter and no interlace.
    Append(header, {8, 0, 0, 0, 0});
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", {});
    return png;
}

void PutLE(Bytes& bytes, size_t nAt, uint32_t n, int cb)
{
    // Writes over existing bytes and never grows the vector, so the caller sizes it first.
    for (int i = 0; i < cb; ++i) bytes[nAt + size_t(i)] = uint8_t(n >> (8 * i));
}

void ImageSeeds()
{
    const RgbImage image = Gradient(12, 9);
    if (auto jpeg = EncodeJpeg(image, JPEG_QUALITY)) Write("ImgKitFuzz", "gradient.jpg", *jpeg);
    if (auto jp2 = EncodeJpeg2000(image)) {
        Write("ImgKitFuzz", "gradient.jp2", *jp2);
        // The bare codestream, as some chips store the face: what follows the "jp2c" box header.
        const Bytes& file = *jp2;
        // Searches from offset 4; the codestream starts just after the four type bytes and runs to
        // the file's end.
        for (size_t i = 4; i + 4 <= file.size(); ++i)
            if (std::memcmp(&file[i], "jp2c", 4) == 0) {
                Write("ImgKitFuzz", "gradient.j2k", Bytes(file.begin() + ptrdiff_t(i + 4), file.end()));
                break;
            }
    }
    Bytes bmp(*BmpImageBytes(image.nWidth, image.nHeight));
    WriteBmpImage(bmp, image);
    Write("ImgKitFuzz", "gradient-24.bmp", bmp);
    // The other forms the reader takes: top-down rows, 8-bit with a palette,
    // 32-bit with colour masks.
    Bytes topDown = bmp;
    // The height at offset 22 made negative: rows stored top-down.
    PutLE(topDown, 22, uint32_t(-image.nHeight), 4);
    Write("ImgKitFuzz", "top-down-24.bmp", topDown);
    const int nSide = 6;
    // Rows of six 8-bit indices padded to 8 bytes, the 4-byte multiple BMP rows take; four palette
    // entries of 4 bytes each.
    const size_t cbStride8 = 8, cbPalette = 4 * 4;
    Bytes paletted(BMP_HEADER_BYTES + cbPalette + cbStride8 * nSide, 0);
    std::copy_n(bmp.begin(), BMP_HEADER_BYTES, paletted.begin());
    // The file size at offset 2, the pixel offset at 10, width and height at 18 and 22, 8 bits per
    // pixel at 28, and four colours used at 46.
    PutLE(paletted, 2, uint32_t(paletted.size()), 4);
    PutLE(paletted, 10, uint32_t(BMP_HEADER_BYTES + cbPalette), 4);
    PutLE(paletted, 18, nSide, 4);
    PutLE(paletted, 22, nSide, 4);
    PutLE(paletted, 28, 8, 2);
    PutLE(paletted, 46, 4, 4);
    // Grey entries 0, 0x3F3F3F, 0x7E7E7E and 0xBDBDBD; the pixels, padding included, cycle through
    // indices 0 to 3.
    for (size_t i = 0; i < 4; ++i) PutLE(paletted, BMP_HEADER_BYTES + 4 * i, uint32_t(0x3F3F3F * i), 4);
    for (size_t i = 0; i < cbStride8 * nSide; ++i) paletted[BMP_HEADER_BYTES + cbPalette + i] = uint8_t(i % 4);
    Write("ImgKitFuzz", "paletted-8.bmp", paletted);
    // 32-bit pixels all 0x80, with compression 3 at offset 30, so the three masks sit right after
    // the header.
    Bytes masked(BMP_HEADER_BYTES + 12 + 4 * nSide * nSide, 0x80);
    std::copy_n(bmp.begin(), BMP_HEADER_BYTES, masked.begin());
    PutLE(masked, 2, uint32_t(masked.size()), 4);
    PutLE(masked, 10, uint32_t(BMP_HEADER_BYTES + 12), 4);
    PutLE(masked, 18, nSide, 4);
    PutLE(masked, 22, nSide, 4);
    PutLE(masked, 28, 32, 2);
    PutLE(masked, 30, 3, 4);
    PutLE(masked, 46, 0, 4);
    PutLE(masked, BMP_HEADER_BYTES, 0x00FF0000u, 4);
    PutLE(masked, BMP_HEADER_BYTES + 4, 0x0000FF00u, 4);
    PutLE(masked, BMP_HEADER_BYTES + 8, 0x000000FFu, 4);
    Write("ImgKitFuzz", "masked-32.bmp", masked);
    Write("ImgKitFuzz", "grey.png", GreyPng(7, 5));
}
#endif

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the destination folder; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: FuzzSeeds <folder>\n");
        return 2;
    }
    g_folder = argv[1];
    // Finding files keep their .bin names, which no generated seed has, so the order of these
    // calls replaces nothing.
    WsqSeeds();
    MntSeeds();
    FindingSeeds();
    ChipSeeds();
    FaceSeeds();
    IrisSeeds();
    StripeSeeds();
    DeviceSeeds();
    BarcodeSeeds();
#ifdef TVR_FUZZ_SEEDS_IMGKIT
    // Only in builds with the image kit, whose encoders these seeds need.
    ImageSeeds();
#endif
    return 0;
}
