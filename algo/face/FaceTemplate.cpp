// Face template encoding, decoding and freeing.
#include "FaceTemplate.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "FaceMessages.h"
#include "core/ByteReader.h"

namespace {

// TAG_END also serves as the first byte of every block head and as both bytes of the closing pair.
constexpr BYTE TAG_FACE = 16;
constexpr BYTE TAG_EYES = 17;
constexpr BYTE TAG_ATTACHMENT = 48;
constexpr BYTE TAG_END = 255;
// These are content lengths after the six-byte head. The face block has 8 words and 1 byte, the
// eye block 4 words and 2 marker bytes, and a feature block a 4-byte version, 8 bytes of text and
// 2 zeros.
constexpr int FACE_CONTENT_BYTES = 17;
constexpr int EYE_CONTENT_BYTES = 10;
constexpr int FEATURE_CONTENT_HEAD = 14;
// Byte 12 lies inside the copied header, and the check byte is written there last, once every
// other byte is final.
constexpr int CHECK_BYTE_OFFSET = 12;

// Writes big-endian values at a moving position inside a buffer whose size
// was checked against the template length beforehand.
class CTemplateWriter
{
public:
    explicit CTemplateWriter(std::span<BYTE> buffer) : m_buffer(buffer) {}
    // U8 has no bounds test of its own, because EncodeTemplate sizes the span to the exact
    // template length first.
    void U8(BYTE n) { m_buffer[m_nPos++] = n; }
    void U16(uint32_t n) { U8(BYTE(n >> 8)); U8(BYTE(n)); }
    // The most significant byte goes first: 0x01020304 is written as 01 02 03 04.
    void U32(uint32_t n) { U16(n >> 16); U16(n & 0xFFFF); }
    void Bytes(const BYTE* p, size_t cb) { for (size_t i = 0; i < cb; ++i) U8(p[i]); }
    void BlockHead(BYTE tag, uint32_t cbContent) { U8(255); U8(tag); U32(cbContent); }
    size_t Position() const { return m_nPos; }

private:
    std::span<BYTE> m_buffer;
    size_t m_nPos = 0;
};

// "1.3.1.0" and its zero: each version byte's low four bits as a digit.
void WriteVersionText(CTemplateWriter& out, uint32_t dwVersion)
{
    // This writes eight bytes in all, matching the text part of the feature content head.
    for (int i = 3; i >= 0; --i) {
        out.U8(BYTE('0' + ((dwVersion >> (8 * i)) & 0x0F)));
        out.U8(i > 0 ? BYTE('.') : BYTE(0));
    }
}

// The byte is sign-extended, so 0xFF reads as -1.
int32_t SignedByte(BYTE n) { return int32_t(int8_t(n)); }

TemplateStatus Fail(int nResult, const char* pszMessage) { return TemplateStatus{nResult, pszMessage}; }

}  // namespace

BYTE TemplateCheckByte(std::span<const BYTE> bytes)
{
    // Byte 12 is left out, so storing the result there does not change the sum, and DecodeTemplate
    // can recompute it over the finished bytes.
    uint32_t nSum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i != CHECK_BYTE_OFFSET) nSum += bytes[i];
    return BYTE(nSum & 0xFF);
}

std::optional<int> TemplateLength(const FaceTemplateRecord& record)
{
    if (record.nBlocks < 0 || record.nBlocks > FACE_MAX_FEATURE_BLOCKS) return std::nullopt;
    // Face and eye blocks plus one feature block of 512 value bytes give 66 + 23 + 16 + 20 + 512 =
    // 637 bytes. The total is kept in 64 bits so that the int32 limit test can catch sums of large
    // block lengths.
    int64_t nLength = EMPTY_TEMPLATE_BYTES;
    if (record.pFace != nullptr) nLength += FACE_BLOCK_BYTES;
    if (record.pEyes != nullptr) nLength += EYE_BLOCK_BYTES;
    for (int i = 0; i < record.nBlocks; ++i) {
        const int32_t cbValues = record.cbValues[i];
        if (cbValues < 0 || cbValues % 4 != 0) return std::nullopt;
        if (cbValues > 0 && record.pValues[i] == nullptr) return std::nullopt;
        nLength += FEATURE_BLOCK_HEAD + int64_t(cbValues);
    }
    if (record.pAttachment != nullptr) {
        const int32_t cbData = record.pAttachment->cbData;
        if (cbData < 0) return std::nullopt;
        if (cbData > 0 && record.pAttachment->pData == nullptr) return std::nullopt;
        nLength += ATTACHMENT_BLOCK_HEAD + int64_t(cbData);
    }
    if (nLength > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return int(nLength);
}

TemplateStatus EncodeTemplate(const FaceTemplateRecord& record, const BYTE* pHeader64, std::span<BYTE> buffer,
                              int& cbLength)
{
    const std::optional<int> nLength = TemplateLength(record);
    if (!nLength) return Fail(-1, MSG_BUFFER_NULL);
    const size_t cbTemplate = size_t(*nLength);
    // A short buffer is refused before the memset. Otherwise the whole capacity is zeroed, not
    // just the template part.
    if (cbTemplate > buffer.size()) return Fail(-2, MSG_NOT_ENOUGH_MEMORY);

    std::memset(buffer.data(), 0, buffer.size());
    cbLength = *nLength;
    std::span<BYTE> bytes = buffer.first(cbTemplate);
    CTemplateWriter out(bytes);
    out.U32(uint32_t(cbTemplate));
    // The first four header bytes hold the length just written, and bytes 4 to 63 come from
    // pHeader64, which must hold 64 bytes.
    out.Bytes(pHeader64 + 4, FACE_HEADER_BYTES - 4);

    if (const FaceRecord* pFace = record.pFace) {
        out.BlockHead(TAG_FACE, FACE_CONTENT_BYTES);
        // Words 0 to 7 keep their low 16 bits, and only the lowest byte of word 13 is stored.
        for (int i = 0; i < 8; ++i) out.U16(uint32_t(pFace->words[i]) & 0xFFFF);  // two's complement low half
        out.U8(BYTE(uint32_t(pFace->words[13]) & 0xFF));
    }
    if (const EyeRecord* pEyes = record.pEyes) {
        out.BlockHead(TAG_EYES, EYE_CONTENT_BYTES);
        for (int32_t n : {pEyes->nFirstX, pEyes->nFirstY, pEyes->nSecondX, pEyes->nSecondY})
            out.U16(uint32_t(n) & 0xFFFF);
        out.U8(pEyes->markers[0]);
        out.U8(pEyes->markers[1]);
    }
    for (int i = 0; i < record.nBlocks; ++i) {
        const uint32_t cbValues = uint32_t(record.cbValues[i]);
        out.BlockHead(record.types[i], cbValues + FEATURE_CONTENT_HEAD);
        out.U32(record.versions[i]);
        WriteVersionText(out, record.versions[i]);
        out.U8(0);
        out.U8(0);
        // Each float's bit pattern is written big-endian, four bytes per value.
        for (uint32_t k = 0; k < cbValues / 4; ++k) out.U32(std::bit_cast<uint32_t>(record.pValues[i][k]));
    }
    if (const FaceTemplateAttachment* pAttachment = record.pAttachment) {
        out.BlockHead(TAG_ATTACHMENT, uint32_t(pAttachment->cbData) + 5);
        out.Bytes(pAttachment->head, 5);
        if (pAttachment->cbData > 0) out.Bytes(pAttachment->pData, size_t(pAttachment->cbData));
    }
    // DecodeTemplate's walk stops at this closing pair of 255s.
    out.U8(TAG_END);
    out.U8(TAG_END);
    bytes[CHECK_BYTE_OFFSET] = TemplateCheckByte(bytes);
    return {};
}

void FreeTemplateRecord(FaceTemplateRecord& record)
{
    std::free(record.pFace);
    record.pFace = nullptr;
    std::free(record.pEyes);
    record.pEyes = nullptr;
    // A caller's record may carry any count: free only the slots that exist.
    const int nBlocks = record.nBlocks < 0 ? 0 : (record.nBlocks > FACE_MAX_FEATURE_BLOCKS ? FACE_MAX_FEATURE_BLOCKS : record.nBlocks);
    for (int i = 0; i < nBlocks; ++i) {
        std::free(record.pValues[i]);
        record.pValues[i] = nullptr;
    }
    std::free(record.pAttachment);  // its data bytes belong to whoever made it
    record.pAttachment = nullptr;
}

TemplateStatus DecodeTemplate(std::span<const BYTE> bytes, FaceTemplateRecord& record)
{
    CByteReader header(bytes);
    const std::optional<DWORD> dwStored = header.ReadU32BE();
    // The stored length must equal the byte count given, and at least 66 bytes (header plus end
    // marker) must be present before any block is read.
    if (!dwStored || *dwStored != bytes.size() || bytes.size() < size_t(EMPTY_TEMPLATE_BYTES))
        return Fail(-2, MSG_SIZE_MISMATCH);
    // The check byte is verified before anything is allocated, so a -2 or -3 from here leaves the
    // record as it was.
    if (TemplateCheckByte(bytes) != bytes[CHECK_BYTE_OFFSET]) return Fail(-3, MSG_CHECKSUM);

    // Clearing first makes every pointer null and the count 0, so FreeTemplateRecord on any later
    // failure frees only what this call allocated.
    std::memset(&record, 0, sizeof(record));
    record.pFace = static_cast<FaceRecord*>(std::calloc(1, sizeof(FaceRecord)));
    record.pEyes = static_cast<EyeRecord*>(std::calloc(1, sizeof(EyeRecord)));
    if (record.pFace == nullptr || record.pEyes == nullptr) {
        FreeTemplateRecord(record);
        return Fail(-4, MSG_ALLOC_FAILED);
    }
    // Header bytes 9 to 11 are sign-extended into words 8 to 10 of the face record.
    record.pFace->words[8] = SignedByte(bytes[9]);
    record.pFace->words[9] = SignedByte(bytes[10]);
    record.pFace->words[10] = SignedByte(bytes[11]);

    // FreeTemplateRecord leaves nBlocks as it was, so the count is reset here to match the freed
    // arrays.
    auto corrupt = [&record]() {
        FreeTemplateRecord(record);
        record.nBlocks = 0;
        return Fail(-3, MSG_CHECKSUM);
    };

    // Blocks must end before the two-byte end marker; the walk stops at a tag
    // of 255, which a well-formed template has at its last byte.
    CByteReader in(bytes.first(bytes.size()));
    (void)in.Seek(FACE_HEADER_BYTES);
    // Each block's content must end by offset size - 2, where the end marker starts. For a 70-byte
    // template that is offset 68.
    const size_t nBlocksEnd = bytes.size() - 2;
    for (;;) {
        if (in.Remaining() < 2) return corrupt();  // no end marker
        (void)in.ReadU8();
        const BYTE tag = *in.ReadU8();
        if (tag == TAG_END) break;
        const std::optional<DWORD> cbContent = in.ReadU32BE();
        // The position is tested first so that the subtraction that follows cannot wrap as an
        // unsigned value.
        if (!cbContent || in.Position() > nBlocksEnd || *cbContent > nBlocksEnd - in.Position()) return corrupt();
        CByteReader content = *in.Split(*cbContent);
        const std::span<const BYTE> raw = content.Rest();

        if (tag == TAG_FACE) {
            if (*cbContent < DWORD(FACE_CONTENT_BYTES)) return corrupt();
            // The single byte is taken from the content's end, so a face block longer than 17
            // bytes contributes its last byte, not its 17th.
            for (int i = 0; i < 8; ++i) record.pFace->words[i] = int32_t(*content.ReadU16BE());
            // Byte 52 of the record is the lowest byte of word 13.
            record.pFace->words[13] = int32_t((uint32_t(record.pFace->words[13]) & 0xFFFFFF00u) | raw.back());
        } else if (tag == TAG_EYES) {
            if (*cbContent < DWORD(EYE_CONTENT_BYTES)) return corrupt();
            record.pEyes->nFirstX = *content.ReadU16BE();
            record.pEyes->nFirstY = *content.ReadU16BE();
            record.pEyes->nSecondX = *content.ReadU16BE();
            record.pEyes->nSecondY = *content.ReadU16BE();
            // The two markers are likewise the content's last two bytes.
            record.pEyes->markers[0] = raw[raw.size() - 2];
            record.pEyes->markers[1] = raw[raw.size() - 1];
        } else if (tag == FACE_FEATURE_TYPE || tag == FACE_FEATURE_TYPE_OTHER) {
            // A feature block needs its 14-byte fixed part, whole 4-byte values after that, and a
            // free slot among the 16.
            if (*cbContent < DWORD(FEATURE_CONTENT_HEAD) || (*cbContent - FEATURE_CONTENT_HEAD) % 4 != 0 ||
                record.nBlocks >= FACE_MAX_FEATURE_BLOCKS)
                return corrupt();
            const int i = record.nBlocks;
            const DWORD cbValues = *cbContent - FEATURE_CONTENT_HEAD;
            record.versions[i] = *content.ReadU32BE();
            (void)content.Skip(FEATURE_CONTENT_HEAD - 4);
            // A zero-length block still gets one byte, so a null result can only mean that the
            // allocation failed.
            float* pValues = static_cast<float*>(std::malloc(cbValues == 0 ? 1 : cbValues));
            if (pValues == nullptr) {
                FreeTemplateRecord(record);
                record.nBlocks = 0;
                return Fail(-4, MSG_ALLOC_FAILED);
            }
            // Values are read big-endian into floats, the reverse of EncodeTemplate's bit_cast.
            for (DWORD k = 0; k < cbValues / 4; ++k) pValues[k] = *content.ReadF32BE();
            record.pValues[i] = pValues;
            record.types[i] = tag;
            record.cbValues[i] = int32_t(cbValues);
            record.nBlocks = i + 1;
        }
        // Other tags are skipped by their length.
    }
    return {};
}
