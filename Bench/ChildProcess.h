// Whole-process timing for benchmarks: the benchmark program starts itself again
// as a fresh child, "qx_bench --child=NAME ARG...", and the child runs the entry
// registered under NAME instead of the benchmarks. The child writes its peak
// resident set to a pipe when it reaches its goal; the parent's clock runs from
// just before the start to that message, so the child's exit is not counted.
// Other programs (a qx built elsewhere, the build tools) are timed from start
// to end.
#pragma once

#include <string>
#include <vector>

namespace Bench {

using ChildEntry = int (*)(const std::vector<std::string>& args);

// Registers a child entry at static construction.
struct ChildEntryRegistrar
{
    ChildEntryRegistrar(const char* name, ChildEntry entry);
};

// For main: when argv[1] names a child entry, runs it and returns true with its
// exit code in *code.
bool RunChildEntry(int argc, char** argv, int* code);

// For a child entry: tells the parent that the goal is reached (once).
void SignalGoalReached();

struct ChildRun
{
    bool reached = false; // the child signalled and then exited with code 0
    double seconds = 0;   // from just before the start to the signal
    double peakRssMiB = 0; // the child's peak resident set when it signalled
};

// Starts this program as child NAME with the arguments and waits for its
// signal, then for its end.
ChildRun TimeChild(const char* name, const std::vector<std::string>& args);

struct ProgramRun
{
    bool ok = false;        // started, and exited with code 0
    double seconds = 0;     // wall clock, from just before the start to the end
    double cpuSeconds = 0;  // user and system time of the process and its threads
};

// Runs another program (argv[0] its path) to its end, its output thrown away,
// or appended to `log` when one is named.
ProgramRun TimeProgram(const std::vector<std::string>& argv, const std::string& log = {});

// The median of whole-process figures (0 for none): runs are taken in
// interleaved pairs and their medians compared.
double Median(std::vector<double> values);

} // namespace Bench
