/*
 * Holds one process-wide reverb manager, built on first use, whose requested type and fade time
 * each new request overwrites.
 */
#include "Game/Sound/zReverbManager.h"

const ReverbProperties ReverbManager::REVERB_PROPERTIES_OFF{};

ReverbManager& ReverbManager::Instance()
{
    static ReverbManager reverbMgrInstance;
    return reverbMgrInstance;
}

void ReverbManager::SetGlobalReverb(uint32_t type, float fadeTime)
{
    requestedType = type;
    requestedFadeTime = fadeTime;
}
