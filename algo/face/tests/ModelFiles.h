// Model files made in a test: the two layouts with every field settable, so
// a test can put one field off by one.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

struct ModelFields {
    int64_t nLengthDelta = 0;  // added to the true length in the length field
    uint16_t nField4 = 0;      // input size, or the matcher's unread word
    uint16_t nField6 = 0;      // output size, or the number of mean values
    uint32_t dwVersion = 0x01030100u;
    int nCheckDelta = 0;       // added to the right check byte
    size_t nValues = 0;        // values actually stored
    uint32_t nSeed = 1;
};

inline std::vector<uint8_t> MakeModelBytes(const ModelFields& fields, const std::vector<float>* pValues = nullptr)
{
    std::vector<uint8_t> bytes(32 + 4 * fields.nValues, 0);
    auto put32 = [&](size_t nAt, uint32_t n) {
        for (int i = 0; i < 4; ++i) bytes[nAt + size_t(i)] = uint8_t(n >> (24 - 8 * i));
    };
    put32(0, uint32_t(int64_t(bytes.size()) + fields.nLengthDelta));
    bytes[4] = uint8_t(fields.nField4 >> 8);
    bytes[5] = uint8_t(fields.nField4);
    bytes[6] = uint8_t(fields.nField6 >> 8);
    bytes[7] = uint8_t(fields.nField6);
    put32(8, fields.dwVersion);
    std::mt19937 random(fields.nSeed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (size_t i = 0; i < fields.nValues; ++i) {
        const float f = pValues != nullptr ? (*pValues)[i] : normal(random) * 0.01f;
        put32(32 + 4 * i, std::bit_cast<uint32_t>(f));
    }
    uint32_t nSum = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (i != 12) nSum += bytes[i];
    bytes[12] = uint8_t(int(nSum & 0xFF) + fields.nCheckDelta);
    return bytes;
}

inline ModelFields ProjectionFields(uint16_t nInput = 1872, uint16_t nOutput = 400)
{
    ModelFields fields;
    fields.nField4 = nInput;
    fields.nField6 = nOutput;
    fields.nValues = size_t(nInput) * nOutput;
    return fields;
}

inline ModelFields MeanFields(uint16_t nCount = 400)
{
    ModelFields fields;
    fields.nField4 = 400;
    fields.nField6 = nCount;
    fields.nValues = nCount;
    return fields;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder for one test's model files, removed at the end.
class CModelFolder
{
public:
    CModelFolder()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "facemodelXXXXXX").string();
        m_path = mkdtemp(strTemplate.data());
    }
    ~CModelFolder() { std::filesystem::remove_all(m_path); }
    // The folder as the engine takes it: with its trailing separator.
    std::string Prefix() const { return m_path.string() + "/"; }
    std::filesystem::path File(const char* pszName) const { return m_path / pszName; }

private:
    std::filesystem::path m_path;
};
