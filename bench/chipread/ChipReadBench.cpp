// Throughput of the reader's own ciphers and of whole reads with secure
// messaging, the virtual passport answering in process.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Des.h"
#include "PassportChannel.h"
#include "PassportData.h"
#include "ReadSequence.h"
#include "Sha1.h"

namespace {

void BM_TripleDesCbc(benchmark::State& state)
{
    const std::vector<BYTE> key(16, 0x5A);
    // The argument sets the buffer size, so each iteration encrypts Arg(256) or Arg(4096) bytes;
    // both sizes are whole multiples of the 8-byte DES block.
    std::vector<BYTE> data(size_t(state.range(0)), 0x11), out(data.size());
    for (auto _ : state) {
        TripleDesCbc(data, out, key, CBC_ENCRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    // Reporting iterations times range(0) bytes makes the library print a bytes-per-second rate
    // beside the time per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TripleDesCbc)->Arg(256)->Arg(4096);

void BM_RetailMac(benchmark::State& state)
{
    const std::array<BYTE, 16> key{};
    const std::vector<BYTE> data(size_t(state.range(0)), 0x22);
    // DoNotOptimize on the returned MAC stops the compiler dropping the call, since nothing else
    // reads the result.
    for (auto _ : state) benchmark::DoNotOptimize(RetailMac(data, key));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RetailMac)->Arg(64)->Arg(4096);

void BM_Sha1(benchmark::State& state)
{
    const std::vector<BYTE> data(size_t(state.range(0)), 0x33);
    for (auto _ : state) benchmark::DoNotOptimize(Sha1(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(4096);

// BAC, EF.COM, DG1 and a DG2 of the given size, every command protected.
void BM_ProtectedImageRead(benchmark::State& state)
{
    // The DG2 image size is the benchmark argument (20000 here), so the bytes-per-second figure is
    // measured against the image alone.
    const Bytes image = FakeJpeg(size_t(state.range(0)));
    CVirtualPassport passport({}, {{0x011E, BuildEfCom(FromHex("61 75"))},
                                   {0x0101, BuildDg1(SPECIMEN_LINE1, SPECIMEN_LINE2)},
                                   {0x0102, BuildDg2(BuildFaceRecord(image, 0))}});
    // stderr goes to /dev/null for the rest of the process, so output written there during the
    // timed reads does not appear among the results.
    std::FILE* pQuiet = std::freopen("/dev/null", "w", stderr);
    (void)pQuiet;
    std::vector<BYTE> buffer(65536);
    for (auto _ : state) {
        // The channel and reader state are built anew each iteration, so every timed read repeats
        // the whole exchange from BAC onwards.
        CPassportChannel channel(passport);
        ReaderState reader;
        // cbLength starts at the buffer's full capacity of 65536 bytes, and the request carries
        // only its address.
        unsigned cbLength = unsigned(buffer.size()), nType = 0;
        ReadRequest request;
        request.nMode = EP_MODE_BAC;
        request.mrzLine2 = SPECIMEN_LINE2;
        request.buffer = buffer;
        request.pLength = &cbLength;
        request.pImageType = &nType;
        // A result other than EP_OK marks the benchmark as failed instead of reporting a time for
        // a read that did not finish.
        if (RunChipRead(reader, channel, request) != EP_OK) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ProtectedImageRead)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
