// The reverb manager: it holds sixteen reverb presets and the scene's ambient
// reverb with a fade between two settings, as the level's checkpoints set
// them. No reverb is applied to the audio layer: the settings are held only.
#pragma once

#include <cstdint>

struct ReverbProperties
{
    int32_t environment = -1; // -1: off
    int32_t room = -10000;     // room level, hundredths of a decibel
    float decayTime = 1.0f;    // seconds

    bool operator==(const ReverbProperties&) const = default;
};

class ReverbManager
{
public:
    static constexpr int kPresets = 16;
    static constexpr float REVERB_FADETIME_DEFAULT = 0.5f; // seconds
    static const ReverbProperties REVERB_PROPERTIES_OFF;

    static ReverbManager& Instance();

    // The type and fade time a checkpoint asks for: held, not applied.
    void SetGlobalReverb(uint32_t type, float fadeTime);

    ReverbProperties m_reverbProperties[kPresets] = {};
    ReverbProperties m_reverbPropertiesAmbient = REVERB_PROPERTIES_OFF;
    ReverbProperties m_reverbPropertiesAmbientFadeFrom = REVERB_PROPERTIES_OFF;
    ReverbProperties m_reverbPropertiesAmbientFadeTo = REVERB_PROPERTIES_OFF;
    uint32_t m_iReverbPropertiesLoaded = 0;
    float m_timeFadeRemaining = 0.0f;
    float m_timeFadeTotalInv = 0.0f;
    uint32_t requestedType = 0;
    float requestedFadeTime = 0.0f;
};
