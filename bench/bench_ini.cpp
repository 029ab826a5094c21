// Loading a definition-sized ini file (about 5,000 entries) and 10,000 lookups, against the
// same lookups in a plain hash map built in the same run.
#include "common/UtilIniFile.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
struct Fixture {
    std::string path;
    std::vector<std::pair<std::string, std::string>> lookups;
    std::unordered_map<std::string, std::string> map;
    Fixture()
    {
        // The process id keeps two runs at the same time from writing the same file.
        path = "/tmp/kestrova-bench-ini-" + std::to_string(::getpid()) + ".def";
        // The stream is closed when the constructor ends, so the whole text is on disk before a
        // benchmark opens it.
        std::ofstream f(path);
        for (int s = 0; s < 100; ++s) {
            char sec[32];
            std::snprintf(sec, sizeof sec, "PANEL%04d", s);
            f << "[" << sec << "]\n";
            for (int k = 0; k < 50; ++k) {
                std::string key = "Resource" + std::to_string(k);
                std::string value = "1,2,3,400,30,Button" + std::to_string(k) + ".bmp";
                f << key << " = " << value << "\n";
                // The joined form must match the key BM_HashMapReference builds, or its lookups
                // would all miss.
                map[std::string(sec) + "/" + key] = value;
                // s * 50 is even, so this takes the even k: 25 keys from each of 100 sections,
                // 2500 in all.
                if ((s * 50 + k) % 2 == 0)
                    lookups.emplace_back(sec, key);
            }
        }
        // Repeats the first 2500 pairs in order until there are 10000: entry 2500 copies entry 0,
        // entry 2501 copies entry 1.
        while (lookups.size() < 10000)
            lookups.push_back(lookups[lookups.size() % 2500]);
    }
    ~Fixture() { ::unlink(path.c_str()); }
};
Fixture& Fx()
{
    static Fixture fx;
    return fx;
}

void BM_IniLoadAnd10kLookups(benchmark::State& state)
{
    auto& fx = Fx();
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration pays for the load as well as the lookups.
        UtilIniFile ini(UtilIniFile::FullPath{}, fx.path.c_str());
        char out[258];
        int found = 0;
        for (const auto& [s, k] : fx.lookups)
            found += ini.GetString(s.c_str(), k.c_str(), "", out, sizeof out);
        // Uses the sum, so the compiler cannot drop the lookups as dead code.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_IniLoadAnd10kLookups)->Unit(benchmark::kMillisecond);

void BM_HashMapReference(benchmark::State& state)
{
    auto& fx = Fx();
    for (auto _ : state) {
        size_t n = 0;
        // Joining the strings is part of the reference time; filling the map is not, as the
        // fixture did that beforehand.
        for (const auto& [s, k] : fx.lookups)
            n += fx.map.count(s + "/" + k);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_HashMapReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must stay equal to the function names registered by BENCHMARK above.
    const double ini = reporter.Time("BM_IniLoadAnd10kLookups");
    const double ref = reporter.Time("BM_HashMapReference");
    if (ref > 0)
        std::printf("ratio ini load+lookups / hash-map lookups: %.2f (ini total %.2f ms, goal "
                    "< 50 ms)\n",
                    ini / ref, ini);
    benchmark::Shutdown();
    return 0;
}
