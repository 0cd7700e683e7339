// Views and writers of the eye tables.
#include "EyeModels.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

// Reflects a classifier in a 24-pixel-wide window: the new left offset is 24 minus the old offset
// minus the shape's full width, which is 2w for the right-left edge and diagonal kinds, 3w for the
// centre band and w otherwise; dy, w, h and weight are kept.
EyeWeakClassifier MirrorEyeClassifier(const EyeWeakClassifier& c)
{
    EyeWeakClassifier m = c;
    switch (c.kind) {
    case EYE_EDGE_RIGHT_LEFT:
    case EYE_DIAGONAL:
        // For example, dx 3 and w 4 give 24 - 3 - 8 = 13; these two kinds also have the threshold
        // negated and the polarity flipped, which keeps the vote of a feature whose value changes
        // sign under the mirror.
        m.dx = BYTE(24 - c.dx - 2 * c.w);
        m.threshold = -c.threshold;
        m.polarity = BYTE(1 - c.polarity);
        break;
    case EYE_CENTRE_BAND: m.dx = BYTE(24 - c.dx - 3 * c.w); break;
    default: m.dx = BYTE(24 - c.dx - c.w); break;
    }
    return m;
}

void SortByKind(std::vector<EyeWeakClassifier>& classifiers)
{
    // The sort is stable, so classifiers of one kind keep their order among themselves.
    std::stable_sort(classifiers.begin(), classifiers.end(),
                     [](const EyeWeakClassifier& a, const EyeWeakClassifier& b) { return a.kind < b.kind; });
}

// Per stage, fills column arrays from the model, the left bank from each row as it is and the
// right bank from its mirror, then sets the stage's tables from them, with the per-stage constants
// taken from the EYE_STAGE_* tables rather than from the model.
CEyeBankStorage::CEyeBankStorage(const EyeBankModel& model)
{
    for (int k = 0; k < EYE_STAGES; ++k) {
        Stage& s = m_stages[size_t(k)];
        for (const EyeWeakClassifier& c : model.stages[size_t(k)]) {
            const EyeWeakClassifier r = MirrorEyeClassifier(c);
            s.dy.push_back(c.dy);
            s.w.push_back(c.w);
            s.h.push_back(c.h);
            s.weight.push_back(c.weight);
            s.leftDx.push_back(c.dx);
            s.leftThreshold.push_back(c.threshold);
            s.leftPolarity.push_back(c.polarity);
            s.rightDx.push_back(r.dx);
            s.rightThreshold.push_back(r.threshold);
            s.rightPolarity.push_back(r.polarity);
        }
        // The shape fields are shared by both banks, since mirroring changes only dx, threshold
        // and polarity.
        EyeStageShape& shape = m_tables.stages[size_t(k)];
        shape.kindCounts = EYE_STAGE_KIND_COUNTS[size_t(k)];
        shape.dy = s.dy;
        shape.w = s.w;
        shape.h = s.h;
        shape.weight = s.weight;
        shape.fThreshold = EYE_STAGE_THRESHOLDS[size_t(k)];
        shape.fScoreOffset = EYE_STAGE_SCORE_OFFSETS[size_t(k)];
        shape.dScoreGain = EYE_STAGE_SCORE_GAINS[size_t(k)];
        m_tables.left[size_t(k)] = EyeStageSide{s.leftDx, s.leftThreshold, s.leftPolarity};
        m_tables.right[size_t(k)] = EyeStageSide{s.rightDx, s.rightThreshold, s.rightPolarity};
    }
}

// Pair detectors are stored unmirrored; ring weights are kept only for kinds from EYE_RING1 up, so
// ringA and ringB are indexed by the count of ring rows so far, not by row: a non-ring row
// followed by two ring rows gives ringA[0] and ringA[1] for rows 1 and 2.
CEyePairStorage::CEyePairStorage(const EyePairModel& model)
{
    for (int k = 0; k < EYE_PAIR_DETECTORS; ++k) {
        Detector& d = m_detectors[size_t(k)];
        for (const EyeWeakClassifier& c : model.detectors[size_t(k)]) {
            d.dx.push_back(c.dx);
            d.dy.push_back(c.dy);
            d.w.push_back(c.w);
            d.h.push_back(c.h);
            d.polarity.push_back(c.polarity);
            d.threshold.push_back(c.threshold);
            d.weight.push_back(c.weight);
            if (c.kind >= EYE_RING1) {
                float a = 0, b = 0;
                EyeRingWeights(c.kind, c.w, c.h, a, b);
                d.ringA.push_back(a);
                d.ringB.push_back(b);
            }
        }
        EyePairDetector& t = m_tables.detectors[size_t(k)];
        t.kindCounts = EYE_PAIR_KIND_COUNTS[size_t(k)];
        t.dx = d.dx;
        t.dy = d.dy;
        t.w = d.w;
        t.h = d.h;
        t.threshold = d.threshold;
        t.polarity = d.polarity;
        t.weight = d.weight;
        t.ringA = d.ringA;
        t.ringB = d.ringB;
        t.fThreshold = EYE_PAIR_THRESHOLDS[size_t(k)];
        t.dScoreGain = EYE_PAIR_GAINS[size_t(k)];
    }
}

namespace {

std::string FloatLiteral(float f)
{
    char sz[64];
    // Nine significant digits are enough for a float to read back as the same value; an integral
    // value prints as "3f", which is not a valid literal, so ".0" goes in before the suffix to
    // give "3.0f", while "0.5f" and "1e-05f" are left as they are.
    std::snprintf(sz, sizeof sz, "%.9gf", double(f));
    std::string s = sz;
    if (s.find_first_of(".e") == std::string::npos)
        s.insert(s.size() - 1, ".0");
    return s;
}

template <typename T>
void WriteArray(std::ofstream& out, const char* pszType, const std::string& strName, const std::vector<T>& values)
{
    // Writes constexpr T name[] = {...}; with twelve values to a line, each followed by a comma
    // and, except at a line's end or after the last value, a space; 13 values make a line of 12
    // and a line of 1.
    out << "constexpr " << pszType << " " << strName << "[] = {";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 12 == 0)
            out << "\n    ";
        if constexpr (std::is_same_v<T, float>)
            out << FloatLiteral(values[i]) << ",";
        else
            out << int(values[i]) << ",";
        if (i % 12 != 11 && i + 1 < values.size())
            out << " ";
    }
    out << "\n};\n";
}

} // namespace

// Writes a C++ source that defines, per stage, ten arrays named from s_stage1 on, then s_tables
// with three groups (stage shapes, left banks, right banks) and the ShippedEyeBanks accessor;
// stage names are 1-based while the constant tables are indexed from 0.
bool WriteEyeBankTables(const EyeBankModel& model, const std::filesystem::path& path)
{
    std::ofstream out(path);
    // An unopened file returns false; the final return reports any failed write through the stream
    // state.
    if (!out)
        return false;
    out << "// The eye-window banks as they ship: written by FaceCascadeTrainer\n"
           "// (tools/face-cascade); rebuild with tools/face-cascade/rebuild-tables.sh.\n"
           "// Per stage, the rows both banks share (dy, w, h, weight) and, per bank,\n"
           "// the fields the mirror rule changes (dx, threshold, polarity).\n"
           "#include \"EyeWindowClassifier.h\"\n\nnamespace {\n\n";
    for (int k = 0; k < EYE_STAGES; ++k) {
        std::vector<BYTE> dy, w, h, ldx, rdx, lp, rp;
        std::vector<float> weight, lt, rt;
        // Rows are split exactly as CEyeBankStorage splits them, so the written tables match the
        // in-memory ones.
        for (const EyeWeakClassifier& c : model.stages[size_t(k)]) {
            const EyeWeakClassifier r = MirrorEyeClassifier(c);
            dy.push_back(c.dy);
            w.push_back(c.w);
            h.push_back(c.h);
            weight.push_back(c.weight);
            ldx.push_back(c.dx);
            lt.push_back(c.threshold);
            lp.push_back(c.polarity);
            rdx.push_back(r.dx);
            rt.push_back(r.threshold);
            rp.push_back(r.polarity);
        }
        const std::string s = "s_stage" + std::to_string(k + 1);
        WriteArray(out, "BYTE", s + "Dy", dy);
        WriteArray(out, "BYTE", s + "W", w);
        WriteArray(out, "BYTE", s + "H", h);
        WriteArray(out, "float", s + "Weight", weight);
        WriteArray(out, "BYTE", s + "LeftDx", ldx);
        WriteArray(out, "float", s + "LeftThreshold", lt);
        WriteArray(out, "BYTE", s + "LeftPolarity", lp);
        WriteArray(out, "BYTE", s + "RightDx", rdx);
        WriteArray(out, "float", s + "RightThreshold", rt);
        WriteArray(out, "BYTE", s + "RightPolarity", rp);
        out << "\n";
    }
    out << "const EyeBankTables s_tables = {\n    {{\n";
    for (int k = 0; k < EYE_STAGES; ++k) {
        const std::string s = "s_stage" + std::to_string(k + 1);
        // Aggregate initialisation fills members in declaration order, so these values follow the
        // order in which CEyeBankStorage assigns them.
        out << "        {EYE_STAGE_KIND_COUNTS[" << k << "], " << s << "Dy, " << s << "W, " << s << "H, " << s
            << "Weight, EYE_STAGE_THRESHOLDS[" << k << "], EYE_STAGE_SCORE_OFFSETS[" << k
            << "], EYE_STAGE_SCORE_GAINS[" << k << "]},\n";
    }
    out << "    }},\n    {{\n";
    for (int k = 0; k < EYE_STAGES; ++k) {
        const std::string s = "s_stage" + std::to_string(k + 1);
        out << "        {" << s << "LeftDx, " << s << "LeftThreshold, " << s << "LeftPolarity},\n";
    }
    out << "    }},\n    {{\n";
    for (int k = 0; k < EYE_STAGES; ++k) {
        const std::string s = "s_stage" + std::to_string(k + 1);
        out << "        {" << s << "RightDx, " << s << "RightThreshold, " << s << "RightPolarity},\n";
    }
    out << "    }},\n};\n\n} // namespace\n\nconst EyeBankTables& ShippedEyeBanks() { return s_tables; }\n";
    return bool(out);
}

// Uses the same layout for the pair detectors: per detector, seven arrays and the two ring arrays,
// then s_tables and the ShippedEyePairDetectors accessor.
bool WriteEyePairTables(const EyePairModel& model, const std::filesystem::path& path)
{
    std::ofstream out(path);
    if (!out)
        return false;
    out << "// The eye-pair detectors as they ship: written by FaceCascadeTrainer\n"
           "// (tools/face-cascade); rebuild with tools/face-cascade/rebuild-tables.sh.\n"
           "// Per detector, parallel arrays of the weak classifiers in kind order and\n"
           "// the ring weights a and b of its ring classifiers in order.\n"
           "#include \"EyePairs.h\"\n\nnamespace {\n\n";
    for (int k = 0; k < EYE_PAIR_DETECTORS; ++k) {
        std::vector<BYTE> dx, dy, w, h, polarity;
        std::vector<float> threshold, weight, ringA, ringB;
        for (const EyeWeakClassifier& c : model.detectors[size_t(k)]) {
            dx.push_back(c.dx);
            dy.push_back(c.dy);
            w.push_back(c.w);
            h.push_back(c.h);
            polarity.push_back(c.polarity);
            threshold.push_back(c.threshold);
            weight.push_back(c.weight);
            if (c.kind >= EYE_RING1) {
                float a = 0, b = 0;
                EyeRingWeights(c.kind, c.w, c.h, a, b);
                ringA.push_back(a);
                ringB.push_back(b);
            }
        }
        const std::string s = "s_detector" + std::to_string(k + 1);
        WriteArray(out, "BYTE", s + "Dx", dx);
        WriteArray(out, "BYTE", s + "Dy", dy);
        WriteArray(out, "BYTE", s + "W", w);
        WriteArray(out, "BYTE", s + "H", h);
        WriteArray(out, "float", s + "Threshold", threshold);
        WriteArray(out, "BYTE", s + "Polarity", polarity);
        WriteArray(out, "float", s + "Weight", weight);
        // A detector with no ring classifiers gets two empty spans, since an unbounded array with
        // an empty initialiser would not compile.
        if (ringA.empty()) {
            out << "constexpr std::span<const float> " << s << "RingA, " << s << "RingB;\n";
        } else {
            WriteArray(out, "float", s + "RingA", ringA);
            WriteArray(out, "float", s + "RingB", ringB);
        }
        out << "\n";
    }
    out << "const EyePairTables s_tables = {{{\n";
    for (int k = 0; k < EYE_PAIR_DETECTORS; ++k) {
        const std::string s = "s_detector" + std::to_string(k + 1);
        // Fields come in the order CEyePairStorage sets them, ending with the per-detector
        // threshold and gain constants.
        out << "    {EYE_PAIR_KIND_COUNTS[" << k << "], " << s << "Dx, " << s << "Dy, " << s << "W, " << s << "H, " << s
            << "Threshold, " << s << "Polarity, " << s << "Weight, " << s << "RingA, " << s
            << "RingB, EYE_PAIR_THRESHOLDS[" << k << "], EYE_PAIR_GAINS[" << k << "]},\n";
    }
    out << "}}};\n\n} // namespace\n\nconst EyePairTables& ShippedEyePairDetectors() { return s_tables; }\n";
    return bool(out);
}
