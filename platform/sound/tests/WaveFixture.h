// Wave images built in the tests, chunk by chunk, so a fixture is exactly
// as broken as the fault it shows.
#pragma once

#include <string_view>
#include <vector>

#include "core/WinTypes.h"

class CWaveBuilder
{
public:
    CWaveBuilder& U16(unsigned n) { return Byte(n).Byte(n >> 8); }
    CWaveBuilder& U32(unsigned n) { return U16(n & 0xFFFF).U16(n >> 16); }
    CWaveBuilder& Text(std::string_view text)
    {
        for (char c : text) Byte(unsigned(BYTE(c)));
        return *this;
    }
    CWaveBuilder& Bytes(size_t cbCount, BYTE value = 0)
    {
        m_bytes.insert(m_bytes.end(), cbCount, value);
        return *this;
    }
    // A "fmt " chunk of 16 bytes.
    CWaveBuilder& Format(unsigned nTag, unsigned nChannels, unsigned nRate, unsigned nBytesPerSec, unsigned nAlign,
                         unsigned nBits)
    {
        return Text("fmt ").U32(16).U16(nTag).U16(nChannels).U32(nRate).U32(nBytesPerSec).U16(nAlign).U16(nBits);
    }
    CWaveBuilder& Data(unsigned cbData) { return Text("data").U32(cbData).Bytes(cbData, 0x80); }
    std::vector<BYTE> Build() const { return m_bytes; }
    // The image with its RIFF header in front, the RIFF size made to fit.
    std::vector<BYTE> Riff() const
    {
        CWaveBuilder whole;
        whole.Text("RIFF").U32(unsigned(m_bytes.size() + 4)).Text("WAVE");
        whole.m_bytes.insert(whole.m_bytes.end(), m_bytes.begin(), m_bytes.end());
        return whole.m_bytes;
    }

private:
    CWaveBuilder& Byte(unsigned n)
    {
        m_bytes.push_back(BYTE(n & 0xFF));
        return *this;
    }
    std::vector<BYTE> m_bytes;
};

// Half a second of 22050 Hz 16-bit mono PCM: 44100 bytes a second.
inline std::vector<BYTE> HalfSecondWave()
{
    return CWaveBuilder().Format(1, 1, 22050, 44100, 2, 16).Data(22050).Riff();
}
