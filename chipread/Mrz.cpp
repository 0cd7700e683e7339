// MRZ text and DG1 contents to fields. No check digit is verified and no
// filler converted: the caller shows the fields as they are printed.
#include "Mrz.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

template <size_t N>
void CopyField(char (&field)[N], std::string_view text)
{
    const size_t cb = std::min(N, text.size());
    std::copy_n(text.begin(), cb, field);
}

// Position of the first "<<" at or after nFrom, or npos.
size_t FindDoubleFiller(std::string_view line, size_t nFrom)
{
    return nFrom >= line.size() ? std::string_view::npos : line.find("<<", nFrom);
}

// Where the MRZ of DG1 contents starts: after the length of its 5F1F element.
std::optional<size_t> FindMrzInDg1(std::span<const char> bytes)
{
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (BYTE(bytes[i]) != 0x5F || BYTE(bytes[i + 1]) != 0x1F) continue;
        const BYTE nLength = BYTE(bytes[i + 2]);
        const size_t cbLengthField = nLength < 0x80 ? 1 : size_t(nLength & 0x0F) + 1;
        return i + 2 + cbLengthField;
    }
    return std::nullopt;
}

}  // namespace

void FillMrzFields(std::string_view line1, std::string_view line2, EP_MRZ_FIELDS& fields)
{
    std::memset(&fields, 0, sizeof(fields));
    CopyField(fields.documentCode, line1.substr(0, 1));
    CopyField(fields.issuingState, line1.substr(2, 3));

    // A line 1 without a double filler is all surname.
    const size_t nSurnameEnd = FindDoubleFiller(line1, 5);
    if (nSurnameEnd == std::string_view::npos) {
        CopyField(fields.surname, line1.substr(5));
    } else {
        CopyField(fields.surname, line1.substr(5, nSurnameEnd - 5));
        const size_t nGivenStart = nSurnameEnd + 2;
        const size_t nGivenEnd = std::min(FindDoubleFiller(line1, nGivenStart), line1.size());
        if (nGivenStart < nGivenEnd) CopyField(fields.givenNames, line1.substr(nGivenStart, nGivenEnd - nGivenStart));
    }

    CopyField(fields.documentNumber, line2.substr(0, 10));
    CopyField(fields.nationality, line2.substr(10, 3));
    CopyField(fields.birthDate, line2.substr(13, 7));
    CopyField(fields.sex, line2.substr(20, 1));
    CopyField(fields.expiryDate, line2.substr(21, 7));
    CopyField(fields.optionalData, line2.substr(28, 15));
    CopyField(fields.compositeCheck, line2.substr(43, 1));
}

int DecodeMrz(std::span<const char> mrz, EP_MRZ_FIELDS& fields)
{
    if (mrz.size() < MRZ_LINE_CHARS) return EP_ERR_INVALID_PARAMETER;
    size_t nLine1 = 0, nLine2 = 0;
    if (mrz.size() == 2 * MRZ_LINE_CHARS) {
        nLine2 = MRZ_LINE_CHARS;
    } else if (mrz.size() == 2 * MRZ_LINE_CHARS + 1) {
        nLine2 = MRZ_LINE_CHARS + 1;  // one separator between the lines
    } else if (mrz.size() > 2 * MRZ_LINE_CHARS + 1) {
        auto nStart = FindMrzInDg1(mrz);
        // Both lines must lie inside the given bytes.
        if (!nStart || *nStart > mrz.size() || mrz.size() - *nStart < 2 * MRZ_LINE_CHARS) return -1;
        nLine1 = *nStart;
        nLine2 = *nStart + MRZ_LINE_CHARS;
    } else {
        // 44 to 87 characters: no layout of a passport MRZ has that length,
        // so there is nothing to split; the record is left alone.
        return -1;
    }
    const std::string_view text(mrz.data(), mrz.size());
    FillMrzFields(text.substr(nLine1, MRZ_LINE_CHARS), text.substr(nLine2, MRZ_LINE_CHARS), fields);
    return 0;
}
