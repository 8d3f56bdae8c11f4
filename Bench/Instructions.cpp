// Instruction counts of a child run under callgrind.
#include "Bench/Instructions.h"

#include "Bench/ChildProcess.h"
#include "Bench/HeadlessGame.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QX_BENCH_CALLGRIND 1
#endif

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Bench {

// The request flips the collection state rather than setting it, so this and EndCounting are the
// same call. They mean on and off only because CountChild starts callgrind with collection off; an
// unpaired call would turn the sense of the later ones round.
void BeginCounting()
{
#ifdef QX_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

void EndCounting()
{
#ifdef QX_BENCH_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

namespace {

#ifdef QX_BENCH_CALLGRIND
// Runs `command` (valgrind's options, then the program and its arguments)
// under callgrind with the environment settings `env`, and reads the
// profile's total.
InstructionRun CountUnderCallgrind(const std::vector<std::string>& env, const std::vector<std::string>& command)
{
    namespace fs = std::filesystem;
    InstructionRun run;
    // The folder holds the profile and the log. It is removed after a good count and kept after a
    // failure, since the failure text points to the log.
    const std::string scratch = MakeTempDir("qx-callgrind-");
    if (scratch.empty())
    {
        run.failure = "no temporary folder for callgrind's output";
        return run;
    }
    const std::string out = scratch + "/callgrind.out";
    // env applies the settings and then starts valgrind: with A=1 the line reads env A=1 valgrind
    // --tool=callgrind and so on. Options in command must come before the program, as valgrind
    // hands everything after the program's name to it.
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + out});
    argv.insert(argv.end(), command.begin(), command.end());
    const ProgramRun program = TimeProgram(argv, scratch + "/log");
    // The totals line of the profile: "totals: N" (or "summary: N").
    if (std::ifstream in(out); in)
    {
        std::string line;
        while (std::getline(in, line))
        {
            uint64_t value = 0;
            // sscanf gives 1 only when the label matches and a number follows. If several lines
            // match, the last one stands. A total alone is not enough for ok, which also needs the
            // program to have succeeded.
            if (std::sscanf(line.c_str(), "totals: %" SCNu64, &value) == 1 ||
                std::sscanf(line.c_str(), "summary: %" SCNu64, &value) == 1)
            {
                run.instructions = value;
                run.ok = program.ok;
            }
        }
    }
    if (!run.ok)
        run.failure = program.ok ? "callgrind wrote no totals (" + scratch + "/log)"
                                 : "the program failed under valgrind (is valgrind installed? see " + scratch + "/log)";
    else
    {
        // With an error code the removal does not throw on a file system error, so a leftover
        // folder does not cost the caller the count.
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
    return run;
}
#endif

} // namespace

InstructionRun CountChild(const char* name, const std::vector<std::string>& args,
                          const std::vector<std::string>& options)
{
#ifndef QX_BENCH_CALLGRIND
    (void)name;
    (void)args;
    (void)options;
    InstructionRun run;
    run.failure = "built without valgrind's headers (scripts/setup --bench installs valgrind)";
    return run;
#else
    // valgrind runs this program's file (its /proc/self/exe would be valgrind).
    char self[4096];
    // readlink writes no terminating zero; the byte held back leaves room for it even when length
    // is 4095.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
    {
        InstructionRun run;
        run.failure = "this program's file cannot be found";
        return run;
    }
    self[length] = 0;
    // Collection starts off so that the child's startup is not counted. The caller's options
    // follow while valgrind is still reading its own, then the program, its --child switch and the
    // child's arguments.
    std::vector<std::string> command = {"--collect-atstart=no"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(self);
    command.push_back(std::string("--child=") + name);
    command.insert(command.end(), args.begin(), args.end());
    return CountUnderCallgrind({}, command);
#endif
}

InstructionRun CountProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
#ifndef QX_BENCH_CALLGRIND
    (void)argv;
    (void)env;
    InstructionRun run;
    run.failure = "built without valgrind's headers (scripts/setup --bench installs valgrind)";
    return run;
#else
    // No --collect-atstart=no is added here, because the other program need not contain any
    // counting calls.
    return CountUnderCallgrind(env, argv);
#endif
}

} // namespace Bench
