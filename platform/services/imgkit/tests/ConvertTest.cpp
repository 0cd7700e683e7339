// IMG_ImageConvert and the image factory, checked against OpenJPEG's own
// command-line tools and ImageMagick as independent readers and writers.
#include <gtest/gtest.h>

#include <openjpeg.h>

#include "ImgKit.h"
#include "TestImages.h"
#include "core/Files.h"
#include "core/testing/TerminalFixture.h"

namespace fs = std::filesystem;
using namespace imgtest;

namespace {
// Fixture that holds one image-factory reference for each test. It needs OpenJPEG's opj_compress
// and opj_decompress and ImageMagick's convert.
class ImageConvertTest : public TerminalTest
{
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        if (!HasTool("opj_compress") || !HasTool("opj_decompress") || !HasTool("convert"))
            GTEST_SKIP() << "OpenJPEG tools or ImageMagick missing";
        fs::create_directories(Host("Temp"));
        // IMG_ImageConvert works only after the factory is initialised. This is the fixture's own
        // reference, released in TearDown.
        ASSERT_EQ(IMG_InitImageFactory(), IMG_OK);
        // Set only after init succeeded, so a skipped or failed SetUp does not make TearDown
        // release a reference it never took.
        m_bFactory = true;
    }
    void TearDown() override
    {
        // Tests that drop the fixture's reference themselves clear m_bFactory, so TearDown does
        // not exit once too often.
        if (m_bFactory) {
            EXPECT_EQ(IMG_ExitImageFactory(), IMG_OK);
        }
        TerminalTest::TearDown();
    }

    // A JPEG 2000 file made by OpenJPEG's encoder from our test picture.
    fs::path MakeJpeg2000(const char* pszName, int nWidth, int nHeight, bool bGrey, const char* pszOptions)
    {
        // The picture is written as grey PGM or colour PPM before encoding. Its name is the output
        // name plus the extension, so later code can find it again.
        const fs::path pnm = Host("Temp") / (std::string(pszName) + (bGrey ? ".pgm" : ".ppm"));
        WritePnm(pnm, MakePicture(nWidth, nHeight), bGrey);
        const fs::path out = Host("Temp") / pszName;
        // pszOptions go straight to the encoder, for example "-r 20" for a 1:20 ratio or "-t
        // 32,32" for tiles.
        EXPECT_EQ(RunTool("opj_compress -i " + Quote(pnm) + " -o " + Quote(out) + " " + pszOptions), 0) << pszName;
        return out;
    }

    // The reference decoding of a JPEG 2000 file.
    RgbImage ReferenceDecode(const fs::path& jp2, bool bGrey)
    {
        const fs::path pnm = Host("Temp") / (jp2.filename().string() + (bGrey ? ".ref.pgm" : ".ref.ppm"));
        // opj_decompress picks its output format from the .ppm or .pgm extension.
        EXPECT_EQ(RunTool("opj_decompress -i " + Quote(jp2) + " -o " + Quote(pnm)), 0);
        return ReadPnm(pnm);
    }

    // A JPEG file as ImageMagick decodes it.
    RgbImage MagickDecode(const fs::path& path)
    {
        const fs::path ppm = Host("Temp") / (path.filename().string() + ".magick.ppm");
        // The -depth 8 ppm: output gives 8-bit samples that ReadPnm reads.
        EXPECT_EQ(RunTool("convert " + Quote(path) + " -depth 8 ppm:" + Quote(ppm)), 0);
        return ReadPnm(ppm);
    }

    // Whether the fixture currently holds a factory reference. Tests that exit or re-enter the
    // factory keep it in step.
    bool m_bFactory = false;
};

// OpenJPEG's write callback: pUser is the FILE opened by WriteSubsampledYCbCr, and the return
// value is the number of bytes fwrite wrote.
OPJ_SIZE_T WriteToFile(void* pBuffer, OPJ_SIZE_T cb, void* pUser)
{
    return fwrite(pBuffer, 1, cb, static_cast<FILE*>(pUser));
}

// A codestream of YCbCr with chroma at half resolution each way, as
// cameras and some passports store it; opj_compress cannot make one.
void WriteSubsampledYCbCr(const fs::path& path, const RgbImage& picture)
{
    const int w = picture.nWidth, h = picture.nHeight;
    opj_image_cmptparm_t params[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Component 0, the luma, is at full resolution. Components 1 and 2 take one sample per 2 ×
        // 2 block.
        params[i].dx = params[i].dy = i == 0 ? 1 : 2;
        // Chroma sizes round up, so an odd width such as 65 still gets 33 samples covering the
        // last column. Here 64 × 48 gives 32 × 24.
        params[i].w = OPJ_UINT32(i == 0 ? w : (w + 1) / 2);
        params[i].h = OPJ_UINT32(i == 0 ? h : (h + 1) / 2);
        params[i].prec = 8;
    }
    opj_image_t* pImage = opj_image_create(3, params, OPJ_CLRSPC_UNSPECIFIED);
    // The image area is the full picture. Each component's dx and dy scale it down to that
    // component's own grid.
    pImage->x1 = OPJ_UINT32(w), pImage->y1 = OPJ_UINT32(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Row(y) holds blue, green, red for each pixel, hence the reversed indices.
            const BYTE* p = picture.Row(y) + size_t(x) * 3;
            const double r = p[2], g = p[1], b = p[0];
            // Full-range BT.601 luma, rounded to nearest, so a white pixel gives 255.
            pImage->comps[0].data[y * w + x] = int(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
            // Chroma is taken only from the even-even pixel of each block, not averaged over the
            // block.
            if (x % 2 || y % 2) continue;
            // Index into the chroma plane, whose rows are params[1].w samples wide.
            const int i = (y / 2) * int(params[1].w) + x / 2;
            // Cb and Cr are offset by 128 and clamped to 0..255, so rounding cannot leave the
            // 8-bit range.
            pImage->comps[1].data[i] = std::clamp(int(128 - 0.168736 * r - 0.331264 * g + 0.5 * b + 0.5), 0, 255);
            pImage->comps[2].data[i] = std::clamp(int(128 + 0.5 * r - 0.418688 * g - 0.081312 * b + 0.5), 0, 255);
        }
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.tcp_rates[0] = 0;  // lossless
    // Together with the only layer's rate of 0, this rate-based allocation gives a lossless
    // encode.
    cp.cp_disto_alloc = 1;
    // Four resolution levels mean three wavelet decompositions.
    cp.numresolution = 4;
    // J2K writes a bare codestream with no JP2 boxes around it.
    opj_codec_t* pCodec = opj_create_compress(OPJ_CODEC_J2K);
    ASSERT_TRUE(opj_setup_encoder(pCodec, &cp, pImage));
    FILE* pFile = fopen(path.c_str(), "wb");
    // 1 << 16 is the stream's buffer size, and OPJ_FALSE makes it an output stream.
    opj_stream_t* pStream = opj_stream_create(1 << 16, OPJ_FALSE);
    // No free function is given, so the FILE stays open until fclose below.
    opj_stream_set_user_data(pStream, pFile, nullptr);
    opj_stream_set_write_function(pStream, WriteToFile);
    // The three calls are chained with &&, so later steps are skipped once one fails.
    EXPECT_TRUE(opj_start_compress(pCodec, pImage, pStream) && opj_encode(pCodec, pStream) &&
                opj_end_compress(pCodec, pStream));
    // The stream is destroyed before its FILE is closed, because the stream still refers to it.
    opj_stream_destroy(pStream);
    fclose(pFile);
    opj_destroy_codec(pCodec);
    opj_image_destroy(pImage);
}
}

TEST_F(ImageConvertTest, Jpeg2000BecomesJpegThatMatchesTheReferenceDecoder)
{
    const struct {
        const char* pszName;
        int nWidth, nHeight;
        bool bGrey;
        const char* pszOptions;
    } cases[] = {
        {"colour.jp2", 96, 64, false, ""},                 // lossless, colour transform
        {"lossy.jp2", 67, 45, false, "-r 20"},             // odd size, 1:20
        {"grey.jp2", 50, 70, true, "-r 10"},
        {"bare.j2k", 40, 40, false, "-r 5"},               // a codestream without the JP2 boxes
        {"tiles.jp2", 90, 60, false, "-t 32,32 -n 3"},     // several tiles, three levels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const fs::path source = MakeJpeg2000(c.pszName, c.nWidth, c.nHeight, c.bGrey, c.pszOptions);
        // Terminal paths, in another case and with the other separator.
        const std::string terminalSource = std::string("\\TEMP\\") + c.pszName;
        const std::string terminalDest = std::string("/temp/") + c.pszName + ".jpg";
        ASSERT_EQ(IMG_ImageConvert(terminalSource.c_str(), IMG_FORMAT_JP2, terminalDest.c_str(), IMG_FORMAT_JPG),
                  IMG_OK);
        const RgbImage reference = ReferenceDecode(source, c.bGrey);
        // The output is found as Temp/name.jpg on the host, although the call named /temp/ in
        // lower case.
        const RgbImage ours = MagickDecode(Host("Temp") / (std::string(c.pszName) + ".jpg"));
        ASSERT_EQ(ours.nWidth, c.nWidth);
        ASSERT_EQ(ours.nHeight, c.nHeight);
        const Difference d = Compare(ours, reference);
        // A mean difference below 1.5 and no channel off by more than 32 allow for JPEG loss. A
        // wrong colour transform or shifted rows would still exceed them.
        EXPECT_LT(d.dMean, 1.5);
        EXPECT_LE(d.nMax, 32);
    }
}

TEST_F(ImageConvertTest, SubsampledYCbCrIsTurnedToRgbAsTheReferenceDecoderDoes)
{
    WriteSubsampledYCbCr(Host("Temp/ycc.j2k"), MakePicture(64, 48));
    ASSERT_EQ(IMG_ImageConvert("/Temp/ycc.j2k", IMG_FORMAT_JP2, "/Temp/ycc.jpg", IMG_FORMAT_JPG), IMG_OK);
    // Both sides are decoded by other tools: ImageMagick reads the converted JPEG, and
    // opj_decompress reads the YCbCr codestream.
    const Difference d = Compare(MagickDecode(Host("Temp/ycc.jpg")), ReferenceDecode(Host("Temp/ycc.j2k"), false));
    EXPECT_LT(d.dMean, 1.5);
    EXPECT_LE(d.nMax, 32);
}

TEST_F(ImageConvertTest, JpegBecomesJpeg2000ThatTheReferenceDecoderReads)
{
    const fs::path ppm = Host("Temp") / "photo.ppm";
    WritePnm(ppm, MakePicture(120, 90));
    ASSERT_EQ(RunTool("convert " + Quote(ppm) + " -quality 95 " + Quote(Host("Temp") / "photo.jpg")), 0);

    ASSERT_EQ(IMG_ImageConvert("/Temp/photo.jpg", IMG_FORMAT_JPG, "/Temp/photo.jp2", IMG_FORMAT_JP2), IMG_OK);
    const RgbImage reference = ReferenceDecode(Host("Temp") / "photo.jp2", false);
    // The result is measured against ImageMagick's decoding of the source JPEG, so only the loss
    // of this conversion counts.
    const Difference d = Compare(reference, MagickDecode(Host("Temp") / "photo.jpg"));
    EXPECT_LT(d.dMean, 1.5);
    EXPECT_LE(d.nMax, 32);
}

TEST_F(ImageConvertTest, RefusesBadArgumentsAndWorksOnlyWhileTheFactoryIsHeld)
{
    MakeJpeg2000("a.jp2", 32, 32, false, "");
    EXPECT_EQ(IMG_ImageConvert(nullptr, IMG_FORMAT_JP2, "/Temp/a.jpg", IMG_FORMAT_JPG), IMG_ERR_ARGUMENT);
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, nullptr, IMG_FORMAT_JPG), IMG_ERR_ARGUMENT);
    // 5 is not a known format code.
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", 5, "/Temp/a.jpg", IMG_FORMAT_JPG), IMG_ERR_ARGUMENT);
    // 0 is refused as a destination format too.
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Temp/a.jpg", 0), IMG_ERR_ARGUMENT);

    // Two users: the factory stays until both have left, and a third exit
    // cannot take it from a later user.
    ASSERT_EQ(IMG_InitImageFactory(), IMG_OK);
    // Two references were held: the fixture's and the one just taken. This exit brings the count
    // back to 1, so the factory stays and the next conversion succeeds.
    EXPECT_EQ(IMG_ExitImageFactory(), IMG_OK);
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Temp/a.jpg", IMG_FORMAT_JPG), IMG_OK);
    // The count is now 0 and the factory is gone, so TearDown must not exit again.
    EXPECT_EQ(IMG_ExitImageFactory(), IMG_OK);
    m_bFactory = false;
    // Without a factory the call fails with IMG_ERR_NOT_READY and writes no destination file.
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Temp/b.jpg", IMG_FORMAT_JPG), IMG_ERR_NOT_READY);
    EXPECT_FALSE(fs::exists(Host("Temp/b.jpg")));
    // An exit with no reference held is refused, so it cannot cancel the init that follows.
    EXPECT_EQ(IMG_ExitImageFactory(), IMG_ERR_NOT_READY);
    ASSERT_EQ(IMG_InitImageFactory(), IMG_OK);
    m_bFactory = true;
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Temp/b.jpg", IMG_FORMAT_JPG), IMG_OK);
}

TEST_F(ImageConvertTest, DamagedSourcesFailAndLeaveTheDestinationAlone)
{
    // The same 48 × 48 picture as a bare codestream and inside JP2 boxes, both at 1:4.
    const std::vector<BYTE> good = ReadBytes(MakeJpeg2000("good.j2k", 48, 48, false, "-r 4"));
    const std::vector<BYTE> jp2 = ReadBytes(MakeJpeg2000("good.jp2", 48, 48, false, "-r 4"));
    ASSERT_GT(good.size(), 100u);
    // MakeJpeg2000 left Temp/good.j2k.ppm behind. Converting it gives a real JPEG of the same
    // picture.
    ASSERT_EQ(RunTool("convert " + Quote(Host("Temp/good.j2k.ppm")) + " " + Quote(Host("Temp/real.jpg"))), 0);

    std::vector<BYTE> huge = good;  // SIZ announces a picture 1 048 576 pixels wide
    // Xsiz starts at offset 8, after SOC, the SIZ marker, Lsiz and Rsiz at two bytes each. It is
    // written big-endian.
    huge[8] = 0x00, huge[9] = 0x10, huge[10] = 0x00, huge[11] = 0x00;
    std::vector<BYTE> noTiles = good;  // the tile size of SIZ set to zero
    // Bytes 24 to 31 are XTsiz and YTsiz. They follow Xsiz, Ysiz, XOsiz and YOsiz at offsets 8 to
    // 23.
    for (int i = 24; i < 32; ++i) noTiles[size_t(i)] = 0;
    const struct {
        const char* pszName;
        std::vector<BYTE> bytes;
        int nExpected;
    } cases[] = {
        {"empty", {}, IMG_ERR_FORMAT},
        {"signature-only", {good.begin(), good.begin() + 4}, IMG_ERR_FORMAT},
        {"codestream-cut-in-half", {good.begin(), good.begin() + ptrdiff_t(good.size() / 2)}, IMG_ERR_FORMAT},
        {"jp2-cut-in-boxes", {jp2.begin(), jp2.begin() + 60}, IMG_ERR_FORMAT},
        {"text", {'h', 'e', 'l', 'l', 'o'}, IMG_ERR_FORMAT},
        {"huge-width", huge, IMG_ERR_TOO_LARGE},
        {"zero-tiles", noTiles, IMG_ERR_FORMAT},
    };
    const std::vector<BYTE> old = {'o', 'l', 'd'};
    // out.jpg holds three known bytes, and every failing call must leave them as they are.
    WriteBytes(Host("Temp/out.jpg"), old);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Each case overwrites the same source file, which is declared as JPEG 2000.
        WriteBytes(Host("Temp/bad.jp2"), c.bytes);
        EXPECT_EQ(IMG_ImageConvert("/Temp/bad.jp2", IMG_FORMAT_JP2, "/Temp/out.jpg", IMG_FORMAT_JPG), c.nExpected);
        EXPECT_EQ(ReadBytes(Host("Temp/out.jpg")), old);
    }
    // A real JPEG declared as JPEG 2000, a missing source, a path out of the root.
    EXPECT_EQ(IMG_ImageConvert("/Temp/real.jpg", IMG_FORMAT_JP2, "/Temp/out.jpg", IMG_FORMAT_JPG), IMG_ERR_FORMAT);
    EXPECT_EQ(IMG_ImageConvert("/Temp/none.jp2", IMG_FORMAT_JP2, "/Temp/out.jpg", IMG_FORMAT_JPG), IMG_ERR_FILE);
    // A destination that climbs above the root and one in a folder that does not exist are both
    // file errors.
    EXPECT_EQ(IMG_ImageConvert("/Temp/good.jp2", IMG_FORMAT_JP2, "../../escape.jpg", IMG_FORMAT_JPG), IMG_ERR_FILE);
    EXPECT_EQ(IMG_ImageConvert("/Temp/good.jp2", IMG_FORMAT_JP2, "/No Folder/x.jpg", IMG_FORMAT_JPG), IMG_ERR_FILE);
    EXPECT_EQ(ReadBytes(Host("Temp/out.jpg")), old);
    // None of the failures may leave a file whose name contains ".partial" in Temp.
    for (const auto& entry : fs::directory_iterator(Host("Temp")))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(ImageConvertTest, AConversionOntoAFullCardFailsAndLeavesNothingThere)
{
    // The card's data folder is removed so Storage Card starts empty.
    fs::remove_all(Host("Storage Card/SentravoData"));  // an empty card
    MakeJpeg2000("a.jp2", 64, 64, false, "");
    // The terminal's card configuration sets a capacity of 100, too little for the JPEG, so the
    // write must fail.
    std::ofstream(Host(".terminal/storage-card")) << "capacity=100\n";
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Storage Card/a.jpg", IMG_FORMAT_JPG), IMG_ERR_FILE);
    // The failed write leaves nothing on the card, not even part of a file.
    EXPECT_TRUE(fs::is_empty(Host("Storage Card")));
    // With a far larger capacity, the same conversion succeeds.
    std::ofstream(Host(".terminal/storage-card"), std::ios::trunc) << "capacity=1000000\n";
    EXPECT_EQ(IMG_ImageConvert("/Temp/a.jp2", IMG_FORMAT_JP2, "/Storage Card/a.jpg", IMG_FORMAT_JPG), IMG_OK);
    // Listing the card through the terminal's file calls must show exactly one entry, a.jpg.
    // FindNextFile returns false when no further entry exists.
    WIN32_FIND_DATA data{};
    HANDLE hFind = FindFirstFile(L"/Storage Card/*", &data);
    ASSERT_NE(hFind, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"a.jpg");
    EXPECT_FALSE(FindNextFile(hFind, &data));
    FindClose(hFind);
}
