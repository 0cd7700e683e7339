#include "scan/ScanEngine.h"

#include <algorithm>

#include "scan/CheckDigit.h"
#include "scan/EigenClassifier.h"

namespace {

constexpr int PAIR_FULL = 360;           // the pair has room for no further frame
constexpr int MANY_POSITIONS = 60;       // past this, a frame of fillers adds nothing

// The check digits of line 2: document number, birth date, expiry date,
// personal number and the composite over all of them.
bool Line2ChecksHold(const std::string& line2)
{
    if (line2.size() != size_t(MRZ_LINE_CHARS)) return false;
    const std::string composite = line2.substr(0, 10) + line2.substr(13, 7) + line2.substr(21, 22) + line2.substr(43, 1);
    return CheckMrzField(&line2[0], 10) == 0 && CheckMrzField(&line2[13], 7) == 0 && CheckMrzField(&line2[21], 7) == 0 &&
           CheckMrzField(&line2[28], 15) == 0 && CheckMrzField(composite.c_str(), int(composite.size())) == 0;
}

bool AllFillers(std::span<const char> text)
{
    return std::all_of(text.begin(), text.end(), [](char ch) { return ch == '<'; });
}

}  // namespace

bool CutFrame(std::span<const BYTE> frame, int nWidth, int nHeight, ScanWork& work, FrameCut& cut)
{
    cut = FrameCut{};
    cut.margin = CropDarkMargin(frame, nWidth, nHeight, work.image);
    if (cut.margin.nCode == MARGIN_REFUSED) return false;
    if (cut.margin.nCode == MARGIN_RIGHT && cut.margin.nKeptWidth < MIN_KEPT_WIDTH) return false;
    cut.nWidth = cut.margin.nKeptWidth;
    if (!FindLinesAndDeskew(work.image, cut.nWidth, nHeight, cut.deskew)) return false;
    cut.nSlots = CutSlots(work.image, cut.nWidth, nHeight, cut.deskew, work.lineA, work.lineB, work.slots);
    return true;
}

int FrameColumnOf(const FrameCut& cut, int x, int y, int nHeight)
{
    const int64_t nShift = (int64_t(cut.deskew.nShear) * (y - nHeight)) >> 10;
    return int(x + cut.deskew.nCropOffset + nShift) + cut.margin.nFirstColumn;
}

void FinishRead(const MrzLinePair& pair, MrzReadResult& result)
{
    MrzLinePair closed = pair;
    CloseLinePair(closed);

    const size_t nKept = size_t(std::min(closed.nCount, MRZ_LINE_CHARS));
    result.line2.assign(closed.line2.begin(), closed.line2.begin() + long(nKept));
    result.line1.assign(closed.line1.begin(), closed.line1.begin() + long(nKept));
    bool bUnread = false;
    // A position that no frame wrote (left by a re-synchronisation) is as
    // unread as a '?': it would cut the caller's string short.
    for (size_t q = 0; q < nKept; ++q)
        bUnread = bUnread || result.line2[q] == '?' || result.line1[q] == '?' || result.line2[q] == '\0' ||
                  result.line1[q] == '\0';
    // A nationality holds letters only: a zero there is the letter O.
    for (size_t q = 10; q <= 12 && q < nKept; ++q)
        if (result.line2[q] == '0') result.line2[q] = 'O';
    // A complete pair whose check digits fail holds a misread or a frame
    // stitched in the wrong place: it is not reported as read.
    result.bComplete = closed.nCount == MRZ_LINE_CHARS && !bUnread && Line2ChecksHold(result.line2);
    result.pair = closed;
}

MrzReadResult ReadMrzFrames(MrzModel& model, std::span<const BYTE* const> frames, int nWidth, int nHeight)
{
    MrzReadResult result;
    MrzLinePair& pair = result.pair;
    ScanWork work;
    work.lineA.glyphs = model.glyphsA;
    work.lineB.glyphs = model.glyphsB;
    const size_t cbFrame = size_t(nWidth) * size_t(nHeight);
    std::vector<char> line2(MAX_SLOTS), line1(MAX_SLOTS);
    std::vector<float> confidences2(MAX_SLOTS), confidences1(MAX_SLOTS);
    for (size_t nFrame = frames.size(); nFrame-- > 0;) {
        if (frames[nFrame] == nullptr) continue;
        FrameCut cut;
        if (!CutFrame(std::span<const BYTE>(frames[nFrame], cbFrame), nWidth, nHeight, work, cut)) continue;
        const size_t nSlots = size_t(cut.nSlots);
        ClassifySlots(model, std::span(work.slots).first(nSlots), std::span(line2).first(nSlots),
                      std::span(confidences2).first(nSlots), std::span(line1).first(nSlots),
                      std::span(confidences1).first(nSlots));
        if (pair.nCount > PAIR_FULL) break;
        const FrameTexts texts{std::span(line2).first(nSlots), std::span(confidences2).first(nSlots),
                               std::span(line1).first(nSlots), std::span(confidences1).first(nSlots)};
        if (pair.nCount > MANY_POSITIONS && AllFillers(texts.line2) && AllFillers(texts.line1)) continue;
        MergeFrame(pair, texts);
    }
    FinishRead(pair, result);
    return result;
}
