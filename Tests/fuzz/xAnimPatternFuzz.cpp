// The animation tables' name patterns over arbitrary text. The input's lines are
// a source pattern, a destination (with placeholders when it holds '@' or
// '~') and state names (names come from animation sets, so from data): each
// name is matched against the pattern, then a table of those states files a
// transition from the pattern to the destination. Every capture must lie in its
// 128 bytes, every filed transition must belong to the table, and the table's
// index must file what walking its states files.
#include "Core/x/xAnim.h"
#include "Core/x/xMemMgr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size && lines.size() < 64; ++i)
    {
        if (data[i] == '\n')
            lines.emplace_back();
        else if (data[i] != 0)
            lines.back().push_back(static_cast<char>(data[i]));
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gxMemWatermark.numWatermarks == 0)
        xMemInit();
    const std::vector<std::string> lines = Lines(data, size);
    if (lines.size() < 3)
        return 0;
    const std::string& pattern = lines[0];
    const std::string& dest = lines[1];
    for (size_t i = 2; i < lines.size(); ++i)
    {
        char captures[kAnimCaptureBytes];
        if (!xAnimMatchName(pattern.c_str(), lines[i].c_str(), captures))
            continue;
        // The captures and their end mark lie inside the buffer.
        size_t at = 0;
        while (at < sizeof(captures) && captures[at] != 1)
        {
            const void* end = std::memchr(captures + at, 0, sizeof(captures) - at);
            if (!end)
                __builtin_trap();
            at = static_cast<size_t>(static_cast<const char*>(end) - captures) + 1;
        }
        if (at >= sizeof(captures))
            __builtin_trap();
    }

    // The table is built twice: as usual (its states found through the index
    // made when transitions are filed) and with a deeper memory level open while
    // the transitions are filed (no index: the list is walked). Both must file
    // the same transitions into the same states.
    const int level = xMemPushBase();
    std::vector<std::string> filed[2];
    for (int walked = 0; walked < 2; ++walked)
    {
        xAnimTable* table = xAnimTableNew("fuzz", 0, nullptr, nullptr);
        for (size_t i = 2; i < lines.size(); ++i)
            xAnimTableNewState(table, lines[i].c_str(), static_cast<uint32_t>(i & 0x7f), 0, 1.0f, nullptr, nullptr,
                               0.0f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        const int deeper = walked ? xMemPushBase() : -1;
        for (uint32_t flags : {0u, static_cast<uint32_t>(AnimTran_Default)})
            xAnimTableNewTransition(table, pattern.c_str(), dest.c_str(), nullptr, nullptr, nullptr, flags, 0, 0.0f,
                                    0.0f, 0, 0, 0.0f, nullptr);
        for (xAnimState* state = table->StateList; state; state = state->Next)
        {
            std::string names = std::string(state->Name) + ":";
            for (xAnimTransitionList* lists[] = {state->List, state->Default}; xAnimTransitionList * node : lists)
            {
                for (; node; node = node->Next)
                {
                    const xAnimState* d = node->T->Dest;
                    bool known = !d;
                    for (xAnimState* s = table->StateList; s && !known; s = s->Next)
                        known = s == d;
                    if (!known || (d == state && (state->Flags & AnimState_EndMask) != AnimState_EndTranToSelf))
                        __builtin_trap();
                    names += " " + std::string(d ? d->Name : "-");
                }
                names += " |";
            }
            filed[walked].push_back(names);
        }
        if (deeper >= 0)
            xMemPopBase(deeper);
    }
    if (filed[0] != filed[1])
        __builtin_trap();
    xMemPopBase(level);
    return 0;
}
