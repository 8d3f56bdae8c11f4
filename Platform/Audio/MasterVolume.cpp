// The master volume, kept for the sound system's output.
#include "Platform/Audio/MasterVolume.h"

#include <atomic>

namespace {
std::atomic<uint16_t> s_volume{AX_MAX_VOLUME};
} // namespace

uint16_t AXGetMasterVolume()
{
    return s_volume.load();
}

void AXSetMasterVolume(uint16_t volume)
{
    s_volume.store(volume);
}
