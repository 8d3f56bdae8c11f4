// The text depot: 32 strings, packed into one 1,024-character buffer, that
// events set and the game font's depot tag inserts into texts.
#pragma once

class xTextDepot
{
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kBufferSize = 1024;

    xTextDepot();

    // Slot i's string, or "" when the slot is unused or i is not a slot.
    const char* GetString(int i) const;

    // Sets slot i to a copy of s, replacing what it held. Refuses (reports and
    // returns false, changing nothing) a bad slot, a null s, or a string that
    // would not fit in the buffer.
    bool SetString(int i, const char* s);

    // Pointers into characterBuffer; null = unused.
    char* strings[kSlotCount];
    char characterBuffer[kBufferSize];
    // Characters of the buffer in use, terminators included. The used part is
    // the strings one after another, without gaps.
    int characterCount;
};

extern xTextDepot gTextDepot;
