// The eye tables before training.
#pragma once

#include "EyeModels.h"

EyeBankModel InitialEyeBankModel();
EyePairModel InitialEyePairModel();
