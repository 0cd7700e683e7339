// The extended template: a record of its own length holding, besides the
// minutiae, an optional core and delta section, the image's area figures,
// optional block maps and optional ridge counts (layout in README.md); its
// writer from an extraction and its checked reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "MntState.h"
#include "TemplateRecords.h"

// The extended form is any form number but 0, 1 and 2. Its low 24 bits say
// what the template holds (bits 0 and 1 are not read); the number a
// successful write reports is those 24 bits.
constexpr int MNT_FORM_ENCODED = 3;                 // the minutiae and the area figures alone
constexpr int MNT_ENCODE_CORE_DELTA = 0x04;
constexpr int MNT_ENCODE_QUALITY_MAP = 0x08;
constexpr int MNT_ENCODE_DIRECTION_MAP = 0x10;      // only with the quality map
constexpr int MNT_ENCODE_RIDGE_COUNTS = 0x20;
constexpr int MNT_ENCODE_LENGTH_SHIFT = 8;          // bits 8..23: the length asked for; 0: as long as needed
constexpr int MntEncodedForm(int nSections, int nLength)
{
    return MNT_FORM_ENCODED | nSections | (nLength << MNT_ENCODE_LENGTH_SHIFT);
}
constexpr int MntEncodedFormNumber(int nForm) { return static_cast<int>(uint32_t(nForm) & 0xFFFFFF); }

constexpr BYTE MNT_TAG_CORE_DELTA = 16;
constexpr BYTE MNT_TAG_MAPS = 17;
constexpr int MNT_MAP_BLOCK = 12;                   // pixels at 500 dpi
constexpr int MNT_MAP_MAX_SIDE = 64;                // blocks
constexpr int MNT_AREA_FIGURE_MAX = 4095;           // a figure's first byte is never a tag
constexpr int MNT_ENCODED_NEIGHBOURS = 4;           // ridge counts a minutia
constexpr int MNT_DOUBTFUL_LEVEL = 7;               // levels from 7 up are stored as doubtful
constexpr size_t MNT_ENCODED_MIN_SIZE = 16;         // head, figures, tag, map flags and a count of 0
constexpr size_t MNT_ENCODED_MAX_SIZE = 0xFFFF;

// Flags of the map section.
constexpr BYTE MNT_MAPS_QUALITY = 0x01;
constexpr BYTE MNT_MAPS_DIRECTION = 0x02;
constexpr BYTE MNT_MAPS_HALVED = 0x04;              // 2 x 2 blocks averaged into one of 24 pixels

// A minutia handed to the encoder: position in working-image pixels,
// direction in 504 steps as in the 1024-byte record.
struct MntNewMinutia {
    int row = 0;
    int col = 0;
    int dir = 0;
    int quality = 0;  // level 0..11, lower is more reliable
};
// A minutia with its ridge counts to its nearest minutiae (numbered from 1
// in the order given; 0 where there is none).
struct MntRidgeCounted {
    MntNewMinutia minutia;
    BYTE neighbour[MNT_ENCODED_NEIGHBOURS] = {};
    BYTE ridges[MNT_ENCODED_NEIGHBOURS] = {};
};

// What the extended template is written from. An empty optional or a null
// pointer is a missing input. The minutiae are tgm, or else those of mntRc;
// ridge counts are mntRc's, or else counted on thin, or else on bina (a
// ridge pixel has a non-zero low nibble in either).
struct MntNewData {
    std::optional<std::span<const MntNewMinutia>> tgm;
    std::optional<std::span<const MntRidgeCounted>> mntRc;
    const MntCoreDelta* coreDelta = nullptr;       // positions in working-image pixels
    std::optional<std::span<const BYTE>> qtyMap;   // block levels, blockRows x blockCols of the grid
    std::optional<std::span<const BYTE>> dirMap;   // block directions 0..251, 252 and up none
    std::optional<std::span<const BYTE>> thin;     // W x H
    std::optional<std::span<const BYTE>> bina;     // W x H
    MntParams params;
    MntBlockGrid grid;
    int W = 0;
    int H = 0;
    int32_t areaMeasured = 0;  // the image figures 1 and 2, in 12 x 12 blocks at 500 dpi
    int32_t areaGood = 0;
};

// Writes the extended template into out. Returns the form number
// (MntEncodedFormNumber), or -1 with the reason as text in szError.
int EncodeNewData(const MntNewData& data, int nForm, std::span<BYTE> out, std::span<char> szError);

// The extended template of a finished extraction: at most nLimit (and 126)
// minutiae not dropped, the most reliable levels first where there are more,
// written in list order. Returns the count, or -1.
int WriteEncodedTemplate(const MntState& state, int nForm, int nLimit, std::span<BYTE> out, std::span<char> szError);

// An extended template read back. Positions are at 500 dpi; a minutia's
// quality reads 0, or 7 for a doubtful one.
struct MntEncodedTemplate {
    int length = 0;
    int width = 0;
    int height = 0;
    bool hasCoreDelta = false;
    MntCoreDelta coreDelta;
    int areaMeasured = 0;
    int areaGood = 0;
    int mapRows = 0;
    int mapCols = 0;
    int mapBlock = 0;  // 12, or 24 for halved maps
    std::vector<BYTE> qualityMap;    // mapRows x mapCols, empty when not held
    std::vector<BYTE> directionMap;
    MntTemplateView minutiae;
    bool hasRidgeCounts = false;
    BYTE neighbour[MNT_RECORD_MINUTIAE][MNT_ENCODED_NEIGHBOURS] = {};
    BYTE ridges[MNT_RECORD_MINUTIAE][MNT_ENCODED_NEIGHBOURS] = {};
};
// False for anything but a whole extended template: its length field within
// bytes (which may run on past it), the sum, every section within the
// length, and the fill after the content; t is then left empty.
bool ReadEncodedTemplate(std::span<const BYTE> bytes, MntEncodedTemplate& t);
