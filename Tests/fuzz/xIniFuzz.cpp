// The ini parser over arbitrary bytes: parse, read every value back through the
// getters, and free. The parser writes into its input, so it gets a copy.
#include "Core/x/xIni.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    xIniFile* ini = xIniParse(text.data(), static_cast<int>(text.size()));
    if (!ini)
        return 0;
    for (int i = 0; i < ini->NumValues; ++i)
    {
        int index = 0;
        while (index != -1)
            xIniGetString(ini, ini->Values[i].tok, nullptr, index);
        (void)xIniGetFloat(ini, ini->Values[i].tok, 0.0f);
        (void)strlen(ini->Values[i].val);
    }
    for (int i = 0; i < ini->NumSections; ++i)
    {
        const xIniSection* s = xIniGetSection(ini, ini->Sections[i].sec);
        if (!s || s->first < 0 || s->first + s->count > ini->NumValues)
            __builtin_trap();
    }
    xIniFree(ini);
    return 0;
}
