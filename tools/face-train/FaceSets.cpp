// Annotation lists and the identity split.
#include "FaceSets.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

// Paths are joined to the folder, and identities are prefixed with the set ("orl:s1"), so equal
// names in different sets stay distinct. Lines that fail to parse are skipped. Eyes are set only
// when both x values are nonnegative.
std::vector<FaceSample> ReadFaceList(const std::filesystem::path& faceFolder, const std::string& strListName,
                                     const std::string& strSet)
{
    std::vector<FaceSample> samples;
    std::ifstream in(faceFolder / strListName);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (strLine.empty() || strLine[0] == '#') continue;
        std::istringstream fields(strLine);
        std::string strPath, strIdentity;
        float fLeftX, fLeftY, fRightX, fRightY;
        if (!(fields >> strPath >> fLeftX >> fLeftY >> fRightX >> fRightY >> strIdentity)) continue;
        FaceSample sample;
        sample.strSet = strSet;
        sample.strPath = (faceFolder / strPath).string();
        sample.strIdentity = strSet + ":" + strIdentity;
        if (fLeftX >= 0 && fRightX >= 0) {
            // The list names the image-left eye first; the engine wants the larger x first.
            sample.fFirstX = fRightX;
            sample.fFirstY = fRightY;
            sample.fSecondX = fLeftX;
            sample.fSecondY = fLeftY;
        }
        samples.push_back(sample);
    }
    return samples;
}

// std::set sorts and deduplicates, so each identity appears once in ascending order.
std::vector<std::string> Identities(const std::vector<FaceSample>& set)
{
    std::set<std::string> names;
    for (const FaceSample& sample : set) names.insert(sample.strIdentity);
    return {names.begin(), names.end()};
}

// The sorted list is rebuilt on every call. An identity not in the set is never held out;
// otherwise sorted positions 3, 7, 11, ... are held out.
bool IsHeldOut(const std::vector<FaceSample>& set, const std::string& strIdentity)
{
    const std::vector<std::string> names = Identities(set);
    const auto it = std::find(names.begin(), names.end(), strIdentity);
    return it != names.end() && (it - names.begin()) % 4 == 3;
}
