// What the benchmark programs share: a reporter that keeps each run's time so that a program
// can print its ratios against a reference measured in the same run, the megapixel rate
// counter, and the descriptor of a packed picture in memory.
#pragma once

#include "filters/UCFilter.h"
#include "filters/UtilFilter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace benchsupport
{

// Prints the usual console table and keeps the adjusted real time of every measured run (in
// the benchmark's own time unit), by benchmark name; failed or skipped runs are left out.
class TimesReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    // The time of a run, 0 when it was not measured.
    double Time(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? 0 : it->second;
    }
    // The time of a run against a reference's, false when either was not measured.
    bool Ratio(const std::string& name, const std::string& reference, double* ratio) const
    {
        const double a = Time(name), b = Time(reference);
        if (a <= 0 || b <= 0)
            return false;
        *ratio = a / b;
        return true;
    }

    std::map<std::string, double> times;
};

// Megapixels per second of a picture of width x lines handled once per iteration.
inline void SetMegapixelRate(benchmark::State& state, int width, int lines)
{
    state.counters["MPixel/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * width * lines / 1e6, benchmark::Counter::kIsRate);
}

// A whole, unbanded picture of packed rows over pixels.
inline UCImageDesc PictureDesc(uint8_t* pixels, int width, int lines, int format)
{
    UCImageDesc d;
    d.right = width;
    d.bottom = lines;
    d.width = width;
    d.lines = lines;
    d.bytesPerRow = width * UCPixelBytes(format);
    d.pixels = pixels;
    d.kind = 1;
    d.format = format;
    d.totalLines = lines;
    return d;
}

// Nanoseconds from start to now.
inline double NanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace benchsupport
