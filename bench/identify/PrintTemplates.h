// The fingerprint templates the benchmarks and the comparison tool draw on:
// the FVC2002 "B" prints, cuts of the ten-print card's rolled prints, and
// the by-count sets made of them.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "GreyImage.h"
#include "Identify.h"

namespace bench {

using Record = std::array<unsigned char, MNT_TEMPLATE_SIZE>;
// MNT_GetCharacter, or the same export of another build of the library.
using ExtractFn = decltype(&MNT_GetCharacter);

std::optional<GreyImage> RolledPrint500();
std::optional<GreyImage> Fvc(const char* pszSet, int nFinger, int nImpression);
std::optional<Record> Extract(const std::optional<GreyImage>& image, ExtractFn extract = MNT_GetCharacter);
int Count(const Record& r);
// The record's minutiae turned by nTurn steps (of 504) about (nRow0, nCol0)
// and shifted; directions turn with them.
Record MoveRecord(Record r, int nTurn, int dRow, int dCol, int nRow0 = 250, int nCol0 = 250);

// The prints of both FVC sets, and 500 x 500 cuts of the ten-print card's
// rolled prints (the FVC prints seldom reach 60 minutiae); extracted once.
struct TemplateSource {
    std::vector<Record> fvc;
    std::vector<Record> rolled;
};
const TemplateSource& Templates(ExtractFn extract = MNT_GetCharacter);
// Every template with at least n minutiae, cut to its n minutiae nearest
// the centroid.
std::vector<Record> TemplatesByCount(const TemplateSource& source, int n);
// 2560 templates: the FVC prints, turned by up to 6 steps either way and
// shifted by a few pixels; and the search probes of n minutiae, cut from
// the rolled prints, none of which has a mate among them.
std::vector<Record> SearchGallery(const TemplateSource& source);
std::vector<Record> SearchProbes(const TemplateSource& source, int n);

}  // namespace bench
