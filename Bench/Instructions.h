// Instruction counts for benchmarks. The machine's hardware counters are not
// available and its wall clock moves with the load, so a child of this program
// (ChildProcess.h) runs under valgrind's callgrind with collection off, and
// counts only between its BeginCounting and EndCounting: the figure is the
// same on any machine at any load. Without valgrind installed
// (`scripts/setup --bench`) nothing is counted and the run says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Bench {

// For a child entry: collection on and off around the work counted (paired).
void BeginCounting();
void EndCounting();

struct InstructionRun
{
    bool ok = false;           // the child ran under callgrind and exited with code 0
    uint64_t instructions = 0; // executed between BeginCounting and EndCounting, every thread's
    std::string failure;       // why there is no count
};

// Runs this program as child NAME with the arguments under callgrind; further
// callgrind options (such as --toggle-collect=FUNCTION, which counts what runs
// inside a function instead) may be given.
InstructionRun CountChild(const char* name, const std::vector<std::string>& args,
                          const std::vector<std::string>& options = {});

// Runs another program (argv[0] its path, `env` NAME=VALUE settings added to
// its environment) under callgrind from its start to its end, every thread's
// instructions counted.
InstructionRun CountProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

} // namespace Bench
