// The console audio library's master volume on the host: 0 is silence, 0x8000
// full volume. The sound system's output applies it.
#pragma once

#include <cstdint>

constexpr uint16_t AX_MAX_VOLUME = 0x8000;

uint16_t AXGetMasterVolume();
void AXSetMasterVolume(uint16_t volume);
