// Benchmark entry: runs every benchmark, then prints, for each group, the ratio
// of each variant's time (processor time, or wall-clock time for benchmarks that
// use real or manual time) to the group's baseline measured in the same run; with
// --benchmark_repetitions the ratio of the medians and the range of the
// repetitions' ratios, also when only the aggregates are reported.
//
// Started with --child=NAME, it runs that child entry instead (ChildProcess.h).
//
// Naming: "Group/baseline" is the baseline of "Group"; every other
// "Group/variant" is compared with it (arguments after a further '/' must match).
// A group may have further baselines, "Group/baseline-NAME" (another library, a
// lower bound): every variant is compared with each of them too.
#include "Bench/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            // The time the benchmark is measured by: the wall clock when it asks
            // for real or manual time, else its thread's processor time, which a
            // busy machine's other processes do not inflate.
            const double time =
                run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Iteration)
                Timing(name).repetitions.push_back(time);
            else if (run.aggregate_name == "median" && run.aggregate_unit == benchmark::kTime)
                Timing(name).median = time;
        }
    }

    // The ratio of medians: over the repetitions when each was reported, else
    // the median the aggregates gave. With several repetitions each, the range
    // of the ratios of the repetitions taken pairwise in order follows.
    void PrintRatios() const
    {
        // Every baseline of a group and its arguments, the plain one first.
        std::map<std::string, std::vector<std::pair<std::string, const Timings*>>> baselines;
        for (const auto& [name, timing] : timings_)
        {
            const Parts p = Split(name);
            if (IsBaseline(p.variant))
            {
                auto& list = baselines[p.group + p.args];
                list.emplace(p.variant == "baseline" ? list.begin() : list.end(), p.variant, &timing);
            }
        }
        if (baselines.empty())
            return;
        printf("\nRatio to baseline (time of variant / time of baseline; < 1 is faster; processor time unless\n"
               "the benchmark runs on real or manual time):\n");
        for (const auto& [name, timing] : timings_)
        {
            const Parts p = Split(name);
            auto it = baselines.find(p.group + p.args);
            if (IsBaseline(p.variant) || it == baselines.end())
                continue;
            for (const auto& [baseName, base] : it->second)
                PrintRatio(name, baseName, timing, *base);
        }
    }

private:
    struct Timings;

    static bool IsBaseline(const std::string& variant)
    {
        return variant == "baseline" || variant.rfind("baseline-", 0) == 0;
    }

    static void PrintRatio(const std::string& name, const std::string& baseName, const Timings& timing,
                           const Timings& base)
    {
        if (base.Median() <= 0)
            return;
        const std::string label = baseName == "baseline" ? name : name + " vs " + baseName.substr(9);
        printf("  %-60s %8.3f", label.c_str(), timing.Median() / base.Median());
        const size_t pairs = std::min(timing.repetitions.size(), base.repetitions.size());
        if (pairs > 1)
        {
            double low = 1e300;
            double high = 0;
            for (size_t i = 0; i < pairs; ++i)
            {
                const double r = timing.repetitions[i] / base.repetitions[i];
                low = std::min(low, r);
                high = std::max(high, r);
            }
            printf("   (%.3f to %.3f over %zu repetitions)", low, high, pairs);
        }
        printf("\n");
    }

    struct Parts
    {
        std::string group, variant, args;
    };

    struct Timings
    {
        std::vector<double> repetitions;
        double median = 0;

        double Median() const
        {
            if (repetitions.empty())
                return median;
            std::vector<double> sorted = repetitions;
            std::sort(sorted.begin(), sorted.end());
            const size_t n = sorted.size();
            return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        }
    };

    Timings& Timing(const std::string& name)
    {
        for (auto& [known, timing] : timings_)
            if (known == name)
                return timing;
        return timings_.emplace_back(name, Timings{}).second;
    }

    static Parts Split(const std::string& name)
    {
        const size_t a = name.find('/');
        if (a == std::string::npos)
            return {name, "", ""};
        const size_t b = name.find('/', a + 1);
        return {name.substr(0, a), name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                b == std::string::npos ? "" : name.substr(b)};
    }

    std::vector<std::pair<std::string, Timings>> timings_; // in the order first reported
};

} // namespace

int main(int argc, char** argv)
{
    // A fresh process that a whole-process benchmark started.
    if (int code = 0; Bench::RunChildEntry(argc, argv, &code))
        return code;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
