// The passport's files as the chip sends them: EF.COM, DG1 and DG2 to DG4
// with the facial record inside, and a walk over every TLV element.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "DataGroups.h"
#include "FaceRecord.h"
#include "Tlv.h"

namespace {

// Every element, depth first; constructed ones are opened as far as their
// values parse.
void WalkElements(std::span<const BYTE> bytes, int nDepth)
{
    if (nDepth > 8) return;
    TlvView element;
    if (TlvRead(bytes, element) < 0) return;
    for (;;) {
        // The value ends where the element ends, and the element where what follows begins.
        if (element.value.data() + element.value.size() != element.element.data() + element.element.size() ||
            element.after.data() != element.element.data() + element.element.size())
            std::abort();
        if (!element.value.empty()) WalkElements(element.value, nDepth + 1);
        TlvView next;
        if (TlvNextSibling(element, next) < 0) break;
        element = next;
    }
}

void CheckFace(std::span<const BYTE> block)
{
    const std::optional<FaceRecord> face = UnpackFaceRecord(block);
    if (!face) return;
    for (const FaceImageEntry& image : face->images) {
        // Each image lies inside the block it was unpacked from.
        if (image.image.data() < block.data() || image.image.data() + image.image.size() > block.data() + block.size())
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    const std::span<const BYTE> file(pData, cbData);
    WORD wMask = 0;
    (void)ParseEfCom(file, wMask);
    (void)CheckDg1(file);
    for (int nGroup = 2; nGroup <= 4; ++nGroup) {
        std::span<const BYTE> block;
        if (FindBiometricBlock(file, nGroup, block) == 0) CheckFace(block);
    }
    CheckFace(file);
    WalkElements(file, 0);
    return 0;
}
