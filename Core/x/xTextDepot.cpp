// The text depot. Strings lie packed from the start of the buffer; replacing a
// string closes its gap and appends the new text at the end.
#include "Core/x/xTextDepot.h"

#include "Platform/OS/OS.h"

#include <cstring>

xTextDepot gTextDepot;

xTextDepot::xTextDepot() : strings{}, characterBuffer{}, characterCount(0) {}

const char* xTextDepot::GetString(int i) const
{
    if (i < 0 || i >= kSlotCount || !strings[i])
        return "";
    return strings[i];
}

bool xTextDepot::SetString(int i, const char* s)
{
    if (i < 0 || i >= kSlotCount || !s)
    {
        OSReport("xTextDepot::SetString: refused slot %d%s\n", i, s ? "" : " (no text)");
        return false;
    }

    const int n = static_cast<int>(strnlen(s, kBufferSize));
    const int m = strings[i] ? static_cast<int>(strlen(strings[i])) : -1;
    // m + 1 characters leave, n + 1 arrive.
    if (characterCount - (m + 1) + (n + 1) > kBufferSize)
    {
        OSReport("xTextDepot::SetString: slot %d: %d characters do not fit (%d of %d in use)\n", i, n,
                 characterCount, kBufferSize);
        return false;
    }

    // s may lie in the buffer itself (another slot's text), which the move
    // below would shift: copy it out first.
    char local[kBufferSize];
    if (s >= characterBuffer && s < characterBuffer + kBufferSize)
    {
        memcpy(local, s, static_cast<size_t>(n) + 1);
        s = local;
    }

    if (char* old = strings[i])
    {
        const int gap = m + 1;
        char* const after = old + gap;
        memmove(old, after, static_cast<size_t>(characterBuffer + characterCount - after));
        for (char*& slot : strings)
        {
            if (slot && slot >= after)
                slot -= gap;
        }
        characterCount -= gap;
    }
    strings[i] = characterBuffer + characterCount;
    memcpy(strings[i], s, static_cast<size_t>(n) + 1);
    characterCount += n + 1;
    return true;
}
