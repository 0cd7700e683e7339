// The fixed texts the exports copy into the caller's message buffer. Their
// capitalisation differs from export to export on purpose: callers compare them.
#pragma once

#include <cstring>

// Each text ends in a newline, and that newline is part of what callers compare.
inline constexpr const char MSG_DETECT_INIT_FAILED[] = "Face Detection Initialization Failed\n";
inline constexpr const char MSG_EXTRACT_INIT_FAILED[] = "Feature1 Extraction Initialization Failed\n";
inline constexpr const char MSG_MATCH_INIT_FAILED[] = "Feature1 Matching Initialization Failed\n";
inline constexpr const char MSG_EXTRACT_NOT_INIT_MAX[] = "Feature extracting not Initialized\n";
inline constexpr const char MSG_EXTRACT_NOT_INIT[] = "Feature extracting not initialized\n";
inline constexpr const char MSG_DETECT_NOT_INIT[] = "Face detection not Initialized\n";
inline constexpr const char MSG_DETECTING_NOT_INIT[] = "Face detecting not initialized\n";
inline constexpr const char MSG_MATCH_NOT_INIT[] = "Feature matching not initialized\n";
inline constexpr const char MSG_BUFFER_NULL[] = "Buffer is null\n";
inline constexpr const char MSG_ALLOC_FAILED[] = "Alloc memory failed\n";
inline constexpr const char MSG_NO_FACE[] = "No face is detected\n";
inline constexpr const char MSG_PARAMETERS[] = "Parameters error\n";
inline constexpr const char MSG_NO_EYE[] = "Parameters[21] error (No eye)\n";
inline constexpr const char MSG_EYE_MODE[] = "Feature extraction Parameter[20] error\n";
inline constexpr const char MSG_EXTRACTION_ERROR[] = "Feature extraction error\n";
inline constexpr const char MSG_NOT_ENOUGH_MEMORY[] = "Not enough memory for QFD buffer\n";
inline constexpr const char MSG_SIZE_MISMATCH[] = "Buffer size not matched\n";
inline constexpr const char MSG_CHECKSUM[] = "Check Sum not matched\n";
inline constexpr const char MSG_DECODE_PROBE[] = "Decode pProbe error\n";
inline constexpr const char MSG_DECODE_GALLERY[] = "Decode pGallery error\n";
inline constexpr const char MSG_VERSION[] = "Version not compatible\n";

// Copies a message, terminating zero included, into a caller's 256-byte buffer.
inline void CopyFaceMessage(char* pszBuffer, const char* pszMessage)
{
    // Nothing is copied when either pointer is null. The copy takes strlen plus one bytes. The
    // longest text above is 42 bytes with its newline, so each one fits the 256-byte buffer. Any
    // text added here needs fewer than 256 bytes, counting its zero.
    if (pszBuffer != nullptr && pszMessage != nullptr) std::memcpy(pszBuffer, pszMessage, std::strlen(pszMessage) + 1);
}
