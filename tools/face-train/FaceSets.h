// The face sets the training tool and the accuracy run read: annotation
// lists, the split of identities into training and held-out, and the eye
// positions of every face (given, or found by the eye finder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "GreyImage.h"

struct FaceSample {
    std::string strSet;       // "orl", "yaleb", "lfw"
    std::string strPath;      // absolute
    std::string strIdentity;  // unique across sets ("orl:s1")
    // Eyes as the engine takes them: first the eye with the larger x.
    float fFirstX = -1, fFirstY = -1, fSecondX = -1, fSecondY = -1;
    bool HasEyes() const { return fFirstX >= 0; }
};

// Reads "<set>.txt" of the face folder. Missing eyes stay -1.
std::vector<FaceSample> ReadFaceList(const std::filesystem::path& faceFolder, const std::string& strListName,
                                     const std::string& strSet);

// Held-out identities: every fourth identity of a set in sorted order
// (indices 3, 7, 11, ...), so both sets keep a quarter of their people out.
bool IsHeldOut(const std::vector<FaceSample>& set, const std::string& strIdentity);

// The sorted identities of a set.
std::vector<std::string> Identities(const std::vector<FaceSample>& set);
