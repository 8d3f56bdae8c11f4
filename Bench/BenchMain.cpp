// Benchmark entry: runs every benchmark, then prints, for each group, the ratio
// of each variant's time to the group's baseline measured in the same run.
//
// Naming: "Group/baseline" is the baseline of "Group"; every other
// "Group/variant" is compared with it (arguments after a further '/' must match).
#include <benchmark/benchmark.h>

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
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_.push_back({run.benchmark_name(), run.GetAdjustedRealTime()});
        }
    }

    void PrintRatios() const
    {
        std::map<std::string, double> baselines;
        for (const auto& [name, time] : times_)
        {
            const Parts p = Split(name);
            if (p.variant == "baseline")
                baselines[p.group + p.args] = time;
        }
        if (baselines.empty())
            return;
        printf("\nRatio to baseline (time of variant / time of baseline; < 1 is faster):\n");
        for (const auto& [name, time] : times_)
        {
            const Parts p = Split(name);
            auto it = baselines.find(p.group + p.args);
            if (p.variant != "baseline" && it != baselines.end() && it->second > 0)
                printf("  %-60s %8.3f\n", name.c_str(), time / it->second);
        }
    }

private:
    struct Parts
    {
        std::string group, variant, args;
    };

    static Parts Split(const std::string& name)
    {
        const size_t a = name.find('/');
        if (a == std::string::npos)
            return {name, "", ""};
        const size_t b = name.find('/', a + 1);
        return {name.substr(0, a), name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                b == std::string::npos ? "" : name.substr(b)};
    }

    std::vector<std::pair<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
