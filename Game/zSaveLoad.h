// The save state's clients: the areas of the buffer that the game gives each
// client tag. The buffer is the payload of the save files.
#pragma once

#include "Core/x/xSerial.h"

// Areas of the save state: the 18 clients of the size table and 62 free areas.
constexpr int kSaveStateAreas = 80;
// Bytes of the save-state buffer with those areas.
constexpr int kSaveStateBufferSize = 87492;

// Rows { client tag, bytes }, ended by a row with tag 0.
extern const st_SERIAL_PERCID_SIZE g_xser_sizeinfo[19];
