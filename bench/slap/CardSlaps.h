// The two four-finger slaps of the NIST ten-print card in the shared data,
// read from the reference decoder's raw output and its header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct CardSlap {
    std::string strName;       // "fp-13", "fp-14"
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> pixels;
    int nExpectedType = 0;     // 13 right hand, 14 left hand
};

std::filesystem::path CardFolder();

// nullopt when the data set is absent or the files disagree with their header.
std::optional<CardSlap> LoadCardImage(const std::string& strName);
std::vector<CardSlap> LoadCardSlaps();
