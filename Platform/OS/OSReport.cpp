// The report channel: formatted diagnostics to standard error or a test sink.
#include "Platform/OS/OS.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex s_reportLock;
OSReportSink s_sink = nullptr;
void* s_sinkContext = nullptr;

} // namespace

void OSVReport(const char* format, va_list args)
{
    char text[2048];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(s_reportLock);
    if (s_sink)
        s_sink(text, s_sinkContext);
    else
        fputs(text, stderr);
}

void OSReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

void OSSetReportSink(OSReportSink sink, void* context)
{
    std::lock_guard<std::mutex> lock(s_reportLock);
    s_sink = sink;
    s_sinkContext = context;
}

void OSExitProcess(int code)
{
    std::fflush(nullptr);
    _exit(code);
}

void OSPanic(const char* file, int line, const char* format, ...)
{
    OSReport("PANIC %s:%d: ", file, line);
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
    OSReport("\n");
    std::abort();
}
