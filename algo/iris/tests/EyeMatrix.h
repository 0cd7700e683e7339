// A grey test image as the byte matrix the iris steps take.
#pragma once

#include <gtest/gtest.h>

#include "GreyImage.h"
#include "IrisMatrix.h"

inline IrisMatrix ToMatrix(const GreyImage& grey)
{
    IrisMatrix m(IRIS_KIND_BYTE);
    EXPECT_EQ(IrisFillFromBytes(m, grey.pixels.data(), grey.nHeight, grey.nWidth), IRIS_OK);
    return m;
}
