// The image factory: what IMG_InitImageFactory sets up for the conversion
// and file-drawing calls.
#pragma once

bool IsImageFactoryReady();
