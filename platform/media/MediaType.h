// An owning media type: the format block is copied and freed with it.
#pragma once

#include "media/DShow.h"

class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    void SetType(const GUID* pType) { majortype = *pType; }
    void SetSubtype(const GUID* pType) { subtype = *pType; }
    void SetFormatType(const GUID* pType) { formattype = *pType; }
    void SetTemporalCompression(BOOL b) { bTemporalCompression = b; }
    void SetSampleSize(ULONG cb)
    {
        lSampleSize = cb;
        bFixedSizeSamples = cb != 0;
    }
    // A zeroed format block of the size (null on failure).
    BYTE* AllocFormatBuffer(ULONG cbFormat);
    // The VIDEOINFOHEADER of a video format, or null when it is not one.
    const VIDEOINFOHEADER* VideoInfo() const;
    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
    void Reset();
};
