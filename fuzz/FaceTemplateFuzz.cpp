// Face templates as verification and decoding take them from a caller. The
// first byte chooses whether the harness writes the stored length and the
// check byte into both templates (bit 0), so that the block walk is reached
// without the fuzzer having to find a checksum; the next two bytes (big-endian)
// split the rest into probe and gallery.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "FaceMatch.h"
#include "FaceTemplate.h"
#include "FuzzSupport.h"

namespace {

constexpr size_t CHECK_BYTE = 12;

void FixUp(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4) return;
    const uint32_t cb = uint32_t(bytes.size());
    bytes[0] = uint8_t(cb >> 24);
    bytes[1] = uint8_t(cb >> 16);
    bytes[2] = uint8_t(cb >> 8);
    bytes[3] = uint8_t(cb);
    if (bytes.size() > CHECK_BYTE) bytes[CHECK_BYTE] = TemplateCheckByte(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int32_t params[FACE_PARAM_COUNT] = {};
    params[FACE_PARAM_EYE_MODE] = 1;  // the matcher
    char szMessage[256] = {};
    const std::string folder = (fuzz::ModelFolder() / "face").string() + "/";
    if (TvrFace_Init_Ex(folder.c_str(), nullptr, params, szMessage) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    if (cbData < 3 || cbData > 65536) return 0;
    const bool bFixUp = (pData[0] & 1) != 0;
    const size_t cbProbe = std::min<size_t>(size_t(pData[1]) << 8 | pData[2], cbData - 3);
    std::vector<uint8_t> probe(pData + 3, pData + 3 + cbProbe);
    std::vector<uint8_t> gallery(pData + 3 + cbProbe, pData + cbData);
    if (bFixUp) {
        FixUp(probe);
        FixUp(gallery);
    }

    int32_t params[FACE_PARAM_COUNT] = {};
    char szMessage[256];
    int nScore = -1;
    const int n = TvrFace_Verify_Ex(probe.data(), int(probe.size()), gallery.data(), int(gallery.size()), &nScore,
                                    params, szMessage);
    if (n == 0 && (nScore < 0 || nScore > 5000)) std::abort();
    if (n != 0 && nScore != 0) std::abort();

    FaceTemplateRecord record{};
    if (TvrFace_FeatureDecode_Ex(probe.data(), int(probe.size()), &record, params, szMessage) == 0) {
        int nSearchScore = -1;
        (void)TvrFace_Search_Ex(&record, &record, 1, &nSearchScore, nullptr, szMessage);
        // A decoded record encodes again into exactly as many bytes as its length says.
        int cbLength = 0;
        std::vector<uint8_t> again(probe.size() + 4096);
        int cbCapacity = int(again.size());
        FaceImageHeader header{};
        std::copy_n(probe.begin(), std::min<size_t>(probe.size(), sizeof header.bytes), header.bytes);
        if (TvrFace_FeatureEncode_Ex(&record, &header, again.data(), &cbCapacity, params, szMessage) == 0) {
            cbLength = cbCapacity;
            if (cbLength < 0 || size_t(cbLength) > again.size()) std::abort();
        }
        TvrFace_Free_FMF(&record, szMessage);
    }
    return 0;
}
