// The 24-byte header at the start of every save slot file, stored big-endian.
#pragma once

#include "Shared/Assets/BigEndian.h"

#include <cstdint>

namespace TRC {

struct SaveDataHeader
{
    static constexpr uint8_t kVersion = 3;

    // An empty slot: version 3, empty 1, every other field 0, then the header CRC.
    void Init();
    // CRC-32 of the first four bytes (version, empty, scene index, percent
    // complete): the header CRC covers those only.
    uint32_t CalculateHeaderCRC() const;

    uint8_t version;
    uint8_t empty;           // 1 for an empty slot, 0 once a save was written
    uint8_t sceneIdx;        // progress, filled by the game
    uint8_t percentComplete;
    uint8_t data[4];
    uint8_t happinessObjects;
    uint8_t lives;
    uint8_t pad[2];
    be<uint32_t> happinessPoints;
    be<uint32_t> saveDataCRC; // CRC-32 of the payload the game saved
    be<uint32_t> headerCRC;   // CalculateHeaderCRC()
};
static_assert(sizeof(SaveDataHeader) == 24);

// An empty header (Init applied).
SaveDataHeader EmptySaveDataHeader();

} // namespace TRC
