// The accuracy runs' own test material: TD3 zones with random names and
// numbers, photographed at fixed degradation levels with seeds and
// variation drawn apart from the model training's, so that the figures
// measure how the readers generalise.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "MrzRender.h"

enum class Degradation { Clean, Moderate, Hard };

const char* DegradationName(Degradation level);

struct SwipeCase {
    MrzText text;
    std::vector<GreyPicture> frames;
};

struct PageCase {
    MrzText text;
    GreyPicture page;
};

// Case number nCase of a level: the same case every run.
SwipeCase MakeSwipeCase(Degradation level, int nCase);
PageCase MakePageCase(Degradation level, int nCase);
