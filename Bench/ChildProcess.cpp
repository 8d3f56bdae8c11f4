// Child entries of the benchmark program and the parent's timing of them.
#include "Bench/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

// Spawns processes and measures them, handing each this process's environment. TimeChild starts
// the running binary again with a flag that RunChildEntry recognises there; the chosen entry calls
// SignalGoalReached, whose message through a pipe stops the parent's clock. TimeProgram has no
// such message and takes its figures when the process ends. A failed start is reported through the
// result's default values.
extern char** environ;

namespace Bench {

namespace {

constexpr char kChildFlag[] = "--child=";
constexpr int kSignalFd = 3; // the pipe's write end in the child

// A static inside the function is built on first use, so registrars in other source files can add
// entries during static construction, whatever order they run in.
std::map<std::string, ChildEntry>& ChildEntries()
{
    static std::map<std::string, ChildEntry> entries;
    return entries;
}

} // namespace

ChildEntryRegistrar::ChildEntryRegistrar(const char* name, ChildEntry entry)
{
    // A second registration under the same name replaces the first.
    ChildEntries()[name] = entry;
}

bool RunChildEntry(int argc, char** argv, int* code)
{
    // sizeof counts the terminating zero, hence the minus one: the 8 characters of the flag are
    // compared, and "--child=crowd-frames" leaves "crowd-frames" for the lookup.
    if (argc < 2 || std::strncmp(argv[1], kChildFlag, sizeof kChildFlag - 1) != 0)
        return false;
    const auto it = ChildEntries().find(argv[1] + sizeof kChildFlag - 1);
    if (it == ChildEntries().end())
    {
        fprintf(stderr, "%s: no child entry of that name\n", argv[1]);
        *code = 2;
        // Still true, because the argument was a child flag; the exit code 2 makes TimeChild
        // report the run as not reached.
        return true;
    }
    *code = it->second(std::vector<std::string>(argv + 2, argv + argc));
    return true;
}

void SignalGoalReached()
{
    // The peak resident set of this process image so far, KiB ("VmHWM"). The
    // kernel's own figure for a child also counts the parent's memory that the
    // child shared until its exec.
    int64_t peakKiB = 0;
    // If the file or the line cannot be read, the peak stays 0 and is sent all the same, as the
    // parent waits for the message.
    if (FILE* status = std::fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, status))
        {
            if (std::sscanf(line, "VmHWM: %" SCNd64, &peakKiB) == 1)
                break;
        }
        std::fclose(status);
    }
    while (::write(kSignalFd, &peakKiB, sizeof peakKiB) < 0 && errno == EINTR)
    {
    }
    ::close(kSignalFd);
}

ChildRun TimeChild(const char* name, const std::vector<std::string>& args)
{
    ChildRun run;
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child's new image; the duplicate made
    // on kSignalFd does not inherit the flag and survives.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> words = {"qx_bench", std::string(kChildFlag) + name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into words, which must not change until the spawn is done.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kSignalFd);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0)
    {
        ::close(fds[0]);
        return run;
    }

    int64_t peakKiB = 0;
    ssize_t got;
    // Gives 8 bytes on the signal, or 0 at end of file when the child ends without one. End of
    // file can only come because the parent has closed its own write end above.
    while ((got = ::read(fds[0], &peakKiB, sizeof peakKiB)) < 0 && errno == EINTR)
    {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fds[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.reached = got == sizeof peakKiB && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakRssMiB = double(peakKiB) / 1024.0;
    return run;
}

ProgramRun TimeProgram(const std::vector<std::string>& args, const std::string& log)
{
    ProgramRun run;
    if (args.empty())
        return run;
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* out = log.empty() ? "/dev/null" : log.c_str();
    // Opened in the child for its output: it must stay open across the exec.
    const int flags = O_WRONLY | O_CREAT | O_APPEND;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, flags, 0644);
    // Must follow the open of standard output, so that errors go to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // Unlike TimeChild's spawn, this one searches PATH when the name has no slash.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage{};
    // wait4 reports the usage of this one child, not a running total over the children waited for
    // so far.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // For 1, 2, 3 this is 2; for 1, 2, 3, 4 it is the mean of the middle two, 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace Bench
