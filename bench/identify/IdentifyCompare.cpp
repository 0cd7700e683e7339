// Two builds of the fingerprint SDK timed against each other on the by-count
// sets of IdentifyBench, call by call in one process, so that a loaded or
// throttled machine slows both alike; every score and every search result
// must come out the same from both.
//
//   IdentifyCompare OLD/libIdentify.so NEW/libIdentify.so [rounds]
//
// The templates are extracted with the first library. Prints, for
// MNT_Verify by minutiae count, the median of single calls; for MNT_Search
// of 2560 templates without a mate, the mean over the probes and the
// slowest probe's median.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PrintTemplates.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

// The handle and the three entry points resolved from one build; the pointer types come from the
// SDK header's own declarations, so both builds are called with the same signatures.
struct Library {
    void* pHandle = nullptr;
    decltype(&MNT_GetCharacter) extract = nullptr;
    decltype(&MNT_Verify) verify = nullptr;
    decltype(&MNT_Search) search = nullptr;
};

// Loads one build with RTLD_NOW, so unresolved symbols fail here rather than at the first call,
// then resolves the three exports by name; on any failure it prints a message and returns false.
bool Open(const char* pszPath, Library& library)
{
    // Each library keeps its own symbols, so that neither calls into the
    // other.
    library.pHandle = dlopen(pszPath, RTLD_NOW | RTLD_LOCAL);
    if (library.pHandle == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    library.extract = reinterpret_cast<decltype(&MNT_GetCharacter)>(dlsym(library.pHandle, "MNT_GetCharacter"));
    library.verify = reinterpret_cast<decltype(&MNT_Verify)>(dlsym(library.pHandle, "MNT_Verify"));
    library.search = reinterpret_cast<decltype(&MNT_Search)>(dlsym(library.pHandle, "MNT_Search"));
    if (library.extract == nullptr || library.verify == nullptr || library.search == nullptr) {
        std::fprintf(stderr, "%s: the SDK's exports are missing\n", pszPath);
        return false;
    }
    return true;
}

// Takes the vector by value because it sorts its copy; returns 0 when empty, and for an even count
// the upper of the two middle values, e.g. {4, 1, 3, 2} gives 3.
double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Elapsed time in milliseconds as a double; the MNT_Verify loop multiplies it by 1000 to print
// microseconds.
double Ms(Clock::time_point t0, Clock::time_point t1) { return std::chrono::duration<double, std::milli>(t1 - t0).count(); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OLD/libIdentify.so NEW/libIdentify.so [rounds]\n", argv[0]);
        return 2;
    }
    Library libraries[2];
    // The second build is not opened if the first fails; either failure exits with 1.
    if (!Open(argv[1], libraries[0]) || !Open(argv[2], libraries[1])) return 1;
    // Rounds default to 3; a zero, negative or non-numeric count from atoi is raised to 1.
    const int nRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Templates caches its set in a static on the first call, so every later caller sees templates
    // made by the old build's extractor.
    const TemplateSource& source = Templates(libraries[0].extract);
    if (source.fvc.empty() || source.rolled.empty()) {
        std::fprintf(stderr, "no templates: the fingerprint data is missing\n");
        return 1;
    }

    std::printf("MNT_Verify, median of single calls (us)\n");
    for (int n = 20; n <= 70; n += 10) {
        const std::vector<Record> cut = TemplatesByCount(source, n);
        std::vector<double> times[2];
        // Each round compares every ordered pair of distinct templates, so m templates give m(m-1)
        // calls per build per round: 40 templates over 3 rounds make 4680 timed calls to each
        // build.
        for (int nRound = 0; nRound < nRounds; ++nRound)
            for (const Record& probe : cut)
                for (const Record& gallery : cut) {
                    if (&probe == &gallery) continue;
                    int scores[2];
                    for (int k = 0; k < 2; ++k) {
                        const auto t0 = Clock::now();
                        scores[k] = libraries[k].verify(probe.data(), gallery.data());
                        times[k].push_back(1000 * Ms(t0, Clock::now()));
                    }
                    // The first differing score ends the run with exit code 1, before any timing
                    // for that count is printed.
                    if (scores[0] != scores[1]) {
                        std::printf("the scores differ: %d and %d\n", scores[0], scores[1]);
                        return 1;
                    }
                }
        const double old = Median(times[0]);
        const double now = Median(times[1]);
        // The change is relative to the old median: 10.0 us old and 9.0 us new print -10.0 %.
        std::printf("  %d minutiae (%zu templates): %.1f -> %.1f (%+.1f %%)\n", n, cut.size(), old, now, 100 * (now / old - 1));
    }

    std::printf("MNT_Search of 2560 without a mate: mean over the probes / slowest probe's median (ms)\n");
    const std::vector<Record> gallery = SearchGallery(source);
    // The search takes an array of pointers into the gallery records, so the gallery must not
    // change while the pointers are in use.
    std::vector<const unsigned char*> pointers;
    for (const Record& r : gallery) pointers.push_back(r.data());
    for (int n = 20; n <= 70; n += 10) {
        const std::vector<Record> probes = SearchProbes(source, n);
        // times[k][p] gathers probe p's calls over every round for build k, so each probe gets its
        // own median.
        std::vector<std::vector<double>> times[2];
        times[0].resize(probes.size());
        times[1].resize(probes.size());
        for (int nRound = 0; nRound < nRounds; ++nRound)
            for (size_t p = 0; p < probes.size(); ++p) {
                int found[2];
                for (int k = 0; k < 2; ++k) {
                    const auto t0 = Clock::now();
                    found[k] = libraries[k].search(pointers.data(), int(pointers.size()), probes[p].data());
                    times[k][p].push_back(Ms(t0, Clock::now()));
                }
                if (found[0] != found[1]) {
                    std::printf("the search results differ: %d and %d\n", found[0], found[1]);
                    return 1;
                }
            }
        double mean[2] = {};
        double slowest[2] = {};
        for (int k = 0; k < 2; ++k) {
            size_t nCalls = 0;
            for (const auto& t : times[k]) {
                for (double v : t) mean[k] += v;
                nCalls += t.size();
                slowest[k] = std::max(slowest[k], Median(t));
            }
            // The max with 1 keeps the division defined when there are no probes, leaving the mean
            // at 0.
            mean[k] /= double(std::max<size_t>(nCalls, 1));
        }
        std::printf("  %d minutiae (%zu probes): %.1f / %.1f -> %.1f / %.1f (%+.1f %% / %+.1f %%)\n", n, probes.size(), mean[0],
                    slowest[0], mean[1], slowest[1], 100 * (mean[1] / mean[0] - 1), 100 * (slowest[1] / slowest[0] - 1));
    }
    return 0;
}
