// The report channel: formatted diagnostics to standard error or a test sink.
#include "Platform/OS/OS.h"

#include "Platform/ENC/ENC.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex s_reportLock;
OSReportSink s_sink = nullptr;
void* s_sinkContext = nullptr;

// The causes said so far (a report's text) and how many more times each was
// met; guarded by s_causesLock.
std::mutex s_causesLock;
std::map<std::string, unsigned long long> s_causes;

// A report is formatted into a fixed buffer, bytes with its terminator.
constexpr size_t kReportBufferSize = 2048;

// Cuts a report that filled the buffer (`needed` bytes in all) after its last
// whole line that leaves room for the mark, which says how much is left out;
// a first line longer than the buffer is cut where the mark fits.
void CutReport(char* text, size_t needed)
{
    char mark[64];
    const size_t room = kReportBufferSize - 1 - sizeof mark;
    size_t keep = room;
    for (size_t i = room; i > 0; --i)
    {
        if (text[i - 1] == '\n')
        {
            keep = i;
            break;
        }
    }
    const bool wholeLines = keep < room || text[room - 1] == '\n';
    std::snprintf(mark, sizeof mark, "%s[report cut: %zu more bytes]\n", wholeLines ? "" : "... ", needed - keep);
    std::snprintf(text + keep, kReportBufferSize - keep, "%s", mark);
}

} // namespace

void OSVReport(const char* format, va_list args)
{
    char text[kReportBufferSize];
    const int needed = vsnprintf(text, sizeof text, format, args);
    if (needed >= static_cast<int>(sizeof text))
        CutReport(text, static_cast<size_t>(needed));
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

void OSReportOncePerCause(const char* format, ...)
{
    char text[kReportBufferSize];
    va_list args;
    va_start(args, format);
    const int needed = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (needed >= static_cast<int>(sizeof text))
        CutReport(text, static_cast<size_t>(needed));
    {
        std::lock_guard<std::mutex> lock(s_causesLock);
        const auto [cause, fresh] = s_causes.try_emplace(text, 0);
        if (!fresh)
        {
            ++cause->second;
            return;
        }
    }
    OSReport("%s", text);
}

void OSReportRepeatCounts()
{
    std::map<std::string, unsigned long long> causes;
    {
        std::lock_guard<std::mutex> lock(s_causesLock);
        causes.swap(s_causes);
    }
    for (const auto& [text, more] : causes)
    {
        if (more == 0)
            continue;
        // The cause's text without its line end, after the count.
        const size_t length = text.size() - (!text.empty() && text.back() == '\n' ? 1 : 0);
        OSReport("met %llu more time%s: %.*s\n", more, more == 1 ? "" : "s", static_cast<int>(length), text.c_str());
    }
}

OSQuoted::OSQuoted(const char* text, size_t length)
{
    if (!text)
        text = "";
    if (length == SIZE_MAX)
        length = std::strlen(text);
    // A terminated copy, so that no sequence is decoded past the word's end.
    const std::string word(text, length);
    const size_t room = sizeof text_ - 4; // "..." and the terminator
    size_t out = 0;
    for (size_t i = 0; i < word.size();)
    {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        uint32_t codePoint = 0;
        const int sequence = c < 0x20 || c == 0x7F ? 0 : ENCDecodeUtf8(word.c_str() + i, &codePoint);
        char piece[8];
        size_t pieceLength = 0;
        if (c == '\\')
            pieceLength = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\\\"));
        else if (sequence > 0)
        {
            std::memcpy(piece, word.data() + i, static_cast<size_t>(sequence));
            pieceLength = static_cast<size_t>(sequence);
        }
        else
            pieceLength = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\x%02X", c));
        if (out + pieceLength > room)
        {
            std::memcpy(text_ + out, "...", 3);
            out += 3;
            break;
        }
        std::memcpy(text_ + out, piece, pieceLength);
        out += pieceLength;
        i += sequence > 0 ? static_cast<size_t>(sequence) : 1;
    }
    text_[out] = '\0';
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
