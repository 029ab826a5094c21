// Whole-process timing for the benchmarks that set our program against other programs: each
// side is started as a process (a shell line for the peers), and its wall time, its CPU time
// (user and system, its waited-for children included) and its peak resident size are taken
// from the kernel when it ends, start-up and file I/O counted alike on both sides.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace benchsupport
{

struct ProcessRun {
    bool ok = false;       // exited 0
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user + system, its children included
    long peakKiB = 0;      // the largest resident size of it or one of its children
};

// Runs argv[0] (looked up on PATH) with the variables of `env` ("NAME=value" sets, "NAME="
// with nothing after it unsets) added to ours; stdout and stderr go to `log` (appended).
inline ProcessRun RunProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env = {},
                             const std::string& log = "/dev/null")
{
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        for (const std::string& e : env) {
            const size_t eq = e.find('=');
            if (eq == std::string::npos)
                continue;
            if (eq + 1 == e.size())
                unsetenv(e.substr(0, eq).c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                     double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A shell line as one process.
inline ProcessRun RunShell(const std::string& line, const std::string& log = "/dev/null")
{
    return RunProcess({"/bin/sh", "-c", line}, {}, log);
}

// The middle of `runs` timed runs by wall time, after one untimed run that warms the page
// cache for every side alike; not ok when any run failed.
template <typename Run> ProcessRun MedianRun(int runs, Run run)
{
    if (!run().ok)
        return {};
    std::vector<ProcessRun> all;
    for (int i = 0; i < runs; ++i) {
        all.push_back(run());
        if (!all.back().ok)
            return {};
    }
    std::sort(all.begin(), all.end(),
              [](const ProcessRun& a, const ProcessRun& b) { return a.seconds < b.seconds; });
    return all[all.size() / 2];
}

// Two sides timed in turn, A B A B ..., after one untimed run of each that warms the page cache
// for both alike, so a change of the machine's speed during the measurement falls on both.
struct PairedRuns {
    bool ok = false; // every run of both sides exited 0
    std::vector<ProcessRun> a, b;
};

template <typename A, typename B> PairedRuns Interleave(int runs, A a, B b)
{
    PairedRuns out;
    if (!a().ok || !b().ok)
        return out;
    for (int i = 0; i < runs; ++i) {
        out.a.push_back(a());
        out.b.push_back(b());
        if (!out.a.back().ok || !out.b.back().ok)
            return out;
    }
    out.ok = true;
    return out;
}

// The fastest and the middle run of a side, by wall time.
inline ProcessRun FastestRun(std::vector<ProcessRun> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const ProcessRun& x, const ProcessRun& y) { return x.seconds < y.seconds; });
    return runs.empty() ? ProcessRun{} : runs.front();
}
inline ProcessRun MiddleRun(std::vector<ProcessRun> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const ProcessRun& x, const ProcessRun& y) { return x.seconds < y.seconds; });
    return runs.empty() ? ProcessRun{} : runs[runs.size() / 2];
}

// The median of the pairs' wall-time ratios B / A (above 1: A is faster).
inline double MedianRatio(const PairedRuns& p)
{
    std::vector<double> r;
    for (size_t i = 0; i < p.a.size() && i < p.b.size(); ++i)
        if (p.a[i].seconds > 0)
            r.push_back(p.b[i].seconds / p.a[i].seconds);
    std::sort(r.begin(), r.end());
    return r.empty() ? 0 : r[r.size() / 2];
}

// The figure of a goal beside the goal: at least `goal` (or at most, with `atMost`).
inline void PrintGoal(const std::string& what, double figure, double goal, bool atMost)
{
    const bool met = atMost ? figure <= goal : figure >= goal;
    std::printf("  => %s: %.2f (goal: at %s %.2f) %s\n", what.c_str(), figure,
                atMost ? "most" : "least", goal, met ? "met" : "MISSED");
}

// Both sides of a pair, each with its fastest and middle run; false when a run failed.
inline bool ReportPair(const std::string& aName, const std::string& bName, const PairedRuns& p,
                       int width)
{
    if (!p.ok) {
        std::printf("  %-*s or %s failed (scripts/bench installs the peers)\n", width,
                    aName.c_str(), bName.c_str());
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        const std::vector<ProcessRun>& runs = side == 0 ? p.a : p.b;
        const ProcessRun fast = FastestRun(runs), mid = MiddleRun(runs);
        std::printf("  %-*s min %7.3f s, median %7.3f s wall, %7.3f s CPU (%.1f cores busy), "
                    "peak %.0f MiB\n",
                    width, (side == 0 ? aName : bName).c_str(), fast.seconds, mid.seconds,
                    mid.cpuSeconds, mid.cpuSeconds / mid.seconds, double(mid.peakKiB) / 1024);
    }
    return true;
}

// One line of a table: what ran, its wall and CPU time, the cores it kept busy and its peak
// size; false (and "failed") when it did not run to its end.
inline bool ReportRun(const std::string& what, const ProcessRun& run, int width)
{
    if (!run.ok) {
        std::printf("  %-*s failed (scripts/bench installs the peers)\n", width, what.c_str());
        return false;
    }
    std::printf("  %-*s %7.3f s wall, %7.3f s CPU (%.1f cores busy), peak %.0f MiB\n", width,
                what.c_str(), run.seconds, run.cpuSeconds, run.cpuSeconds / run.seconds,
                double(run.peakKiB) / 1024);
    return true;
}

// The processors this machine has.
inline int Cores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Quotes a path for a shell line.
inline std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A shell line that runs `command` over the folder's n JPEG files, one process per core, each
// with its share of the files as arguments.
inline std::string PerCoreLine(const std::string& folder, int n, const std::string& command)
{
    const int cores = Cores(), share = (n + cores - 1) / cores;
    return "ls " + Quoted(folder) + "/*.jpg | xargs -d '\\n' -P " + std::to_string(cores) + " -n " +
           std::to_string(std::max(share, 1)) + " " + command;
}

} // namespace benchsupport
