// The mix: OpenAL Soft on its loopback device, which mixes only when asked
// (HostRender), so a run's sound follows its frames and needs no sound card.
#include "Platform/Audio/AudioInternal.h"
#include "Platform/Audio/HostOutput.h"
#include "Platform/Audio/MasterVolume.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Audio {

namespace Detail {

namespace {

// Drives an OpenAL Soft loopback device that produces sound only when asked, and carries out the
// low-level system's calls on top of it. The device, the context and the extension's functions are
// shared by the whole file, and a null context marks the mixer as closed. The System calls store
// listener and speaker settings in SystemImpl; listener changes go to OpenAL at once and again at
// each update. HostRender then pulls the mix, applies the master volume and the mono setting, and
// converts it to 16 bits.
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
LPALCRENDERSAMPLESSOFT s_render = nullptr;

// The filter calls of the effects extension (occlusion), when the device has it.
LPALGENFILTERS s_genFilters = nullptr;
LPALDELETEFILTERS s_deleteFilters = nullptr;
LPALFILTERI s_filteri = nullptr;
LPALFILTERF s_filterf = nullptr;

void LoadFilterCalls()
{
    if (!alcIsExtensionPresent(s_device, "ALC_EXT_EFX"))
    {
        std::fprintf(stderr, "audio: OpenAL has no effects extension; occluded sounds are quieter but not muffled\n");
        return;
    }
    s_genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
    s_deleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
    s_filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
    s_filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
    // s_genFilters doubles as the flag for the whole set: if one call is missing, it is cleared
    // and no filter is ever made.
    if (!s_genFilters || !s_deleteFilters || !s_filteri || !s_filterf)
        s_genFilters = nullptr;
}

} // namespace

bool MixerOpen(int maxVoices)
{
    // Asked of the library with a null device, because the loopback calls are needed before a
    // device can exist.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    {
        std::fprintf(stderr, "audio: OpenAL has no loopback device; nothing is mixed\n");
        return false;
    }
    const auto open =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    const auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    s_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    s_device = open ? open(nullptr) : nullptr;
    // The order matters: `supported` is called only after it and the device are known to be there.
    if (!s_device || !supported || !s_render ||
        !supported(s_device, kOutputRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
    {
        std::fprintf(stderr, "audio: OpenAL's loopback device cannot mix %d Hz stereo; nothing is mixed\n",
                     kOutputRate);
        // MixerClose copes with a half-made state, here a device without a context or nothing at
        // all.
        MixerClose();
        return false;
    }
    // Floats out, turned into 16 bits here: no dither or limiter of the
    // library's own shapes the result. No head-related filtering: speakers.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kOutputRate, ALC_MONO_SOURCES, maxVoices, ALC_STEREO_SOURCES, 0,
                                 ALC_HRTF_SOFT, ALC_FALSE, 0};
    // The loopback device takes its output format from this list, which ends at the final 0. Every
    // voice is asked for as a mono source.
    s_context = alcCreateContext(s_device, attributes);
    if (!s_context || !alcMakeContextCurrent(s_context))
    {
        std::fprintf(stderr, "audio: OpenAL's context cannot be made; nothing is mixed\n");
        MixerClose();
        return false;
    }
    // A 3D event is at full volume up to its minimum distance and silent from
    // its maximum distance on, falling off in a straight line between.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    // Has to follow alcMakeContextCurrent, as the effects functions are looked up through the
    // current context.
    LoadFilterCalls();
    return true;
}

// Undoes MixerOpen in reverse: the context is released from use, then destroyed, and only then is
// its device closed. The pointers are cleared, so a second call does nothing.
void MixerClose()
{
    if (s_context)
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s_context);
    }
    if (s_device)
        alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
    s_genFilters = nullptr;
}

bool MixerOpenNow()
{
    return s_context != nullptr;
}

ALuint MixerNewSource()
{
    ALuint source = 0;
    alGenSources(1, &source);
    // 0 is free to mean failure because OpenAL never gives that name to a source.
    return alGetError() == AL_NO_ERROR ? source : 0;
}

// Muffles a voice by cutting its high frequencies; 1 or more means no muffling. The filter object
// is made the first time a voice needs it and then kept for later calls. Without the effects
// extension this does nothing.
void MixerSetDirectFilter(Voice& voice, float gainHF)
{
    if (!s_context || !s_genFilters || !voice.source)
        return;
    if (gainHF >= 1.0f)
    {
        // The filter is only detached, so muffling the voice again needs no new one.
        if (voice.filter)
            alSourcei(voice.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        return;
    }
    if (!voice.filter)
    {
        s_genFilters(1, &voice.filter);
        if (alGetError() != AL_NO_ERROR)
        {
            // With the name back at 0 the voice plays unfiltered and the next call tries again.
            voice.filter = 0;
            return;
        }
        s_filteri(voice.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    }
    // The overall gain stays at 1, so this filter changes only the high frequencies.
    s_filterf(voice.filter, AL_LOWPASS_GAIN, 1.0f);
    s_filterf(voice.filter, AL_LOWPASS_GAINHF, std::clamp(gainHF, 0.0f, 1.0f));
    // A source takes over the filter's settings when it is attached, so this must come after them
    // and be repeated at every change.
    alSourcei(voice.source, AL_DIRECT_FILTER, static_cast<ALint>(voice.filter));
}

void MixerDeleteFilter(Voice& voice)
{
    if (voice.filter && s_deleteFilters)
    {
        // Detached first, so that the source does not refer to a filter being deleted.
        if (voice.source)
            alSourcei(voice.source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        s_deleteFilters(1, &voice.filter);
    }
    voice.filter = 0;
}

// With no context nothing is sent, but the values stay in SystemImpl and a later call passes them
// on.
void MixerApplyListener(const SystemImpl& system)
{
    if (!s_context)
        return;
    const Vector& p = system.listenerPosition;
    const Vector& v = system.listenerVelocity;
    // The mix's z axis points backwards: the game's forward is its -z.
    alListener3f(AL_POSITION, p.x, p.y, -p.z);
    alListener3f(AL_VELOCITY, v.x, v.y, -v.z);
    // Forward comes first, then up, both with z negated like the position: a forward of (0, 0, 1)
    // becomes (0, 0, -1). Flipping only some of these vectors would put sounds on the wrong side.
    const ALfloat orientation[6] = {system.listenerForward.x, system.listenerForward.y, -system.listenerForward.z,
                                    system.listenerUp.x,      system.listenerUp.y,      -system.listenerUp.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

} // namespace Detail

using namespace Detail;

void HostRender(int16_t* out, int frames)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (!s_context || !TheSystem())
    {
        // The buffer must be filled even without a mix, since HostOutputFrame reuses its block and
        // would repeat old sound.
        std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
        return;
    }
    // Read once, so the whole call has one volume: 0x4000 gives 0.5. Values above 0x8000 amplify,
    // and the clamp below limits the result.
    const float master = float(AXGetMasterVolume()) / float(AX_MAX_VOLUME);
    const bool mono = TheSystem()->system.speakerMode == SPEAKERMODE_MONO;
    // Long requests are split to keep the stack buffer small: 2400 frames are rendered as 1024,
    // 1024 and 352.
    constexpr int kBlock = 1024;
    float mix[kBlock * 2];
    for (int done = 0; done < frames;)
    {
        const int n = std::min(kBlock, frames - done);
        s_render(s_device, mix, n);
        for (int k = 0; k < n; ++k)
        {
            float left = mix[2 * k] * master, right = mix[2 * k + 1] * master;
            // Averaging rather than adding keeps the level in range: 1.0 and 0.0 become 0.5 on
            // both sides.
            if (mono)
                left = right = 0.5f * (left + right);
            for (int c = 0; c < 2; ++c)
            {
                // Clamped before scaling, as a louder sum would not fit 16 bits: 1.5 becomes 1.0
                // and then 32767, and the lowest value is -32767.
                const float v = std::clamp(c == 0 ? left : right, -1.0f, 1.0f) * 32767.0f;
                out[2 * (done + k) + c] = int16_t(std::lrint(v));
            }
        }
        done += n;
    }
}

void HostWaitIdle()
{
    // The lock is held for the whole wait, so other threads' calls that need it block until the
    // loader is done.
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (TheSystem() && TheSystem()->initialized)
        TheSystem()->loader.WaitIdle();
}

// ---- The low-level system ----------------------------------------------------

namespace {

SystemImpl* Self(System* s)
{
    return static_cast<SystemImpl*>(s);
}

} // namespace

Result System::getVersion(unsigned int* version)
{
    if (!version)
        return ERR_INVALID_PARAM;
    *version = kFileVersion;
    return OK;
}

Result System::set3DNumListeners(int count)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // The count sets which listener indices are accepted; it does not add listeners to the mix.
    if (count < 1 || count > 4)
        return ERR_INVALID_PARAM;
    Self(this)->listeners = count;
    return OK;
}

Result System::get3DNumListeners(int* count)
{
    if (!count)
        return ERR_INVALID_PARAM;
    *count = Self(this)->listeners;
    return OK;
}

// A null pointer leaves that attribute as it was, so a caller can move the listener without giving
// its orientation again.
Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    SystemImpl& self = *Self(this);
    if (listener < 0 || listener >= self.listeners)
        return ERR_INVALID_PARAM;
    if (listener != 0)
        return OK; // the host hears listener 0 only
    if (position)
        self.listenerPosition = *position;
    if (velocity)
        self.listenerVelocity = *velocity;
    if (forward)
        self.listenerForward = *forward;
    if (up)
        self.listenerUp = *up;
    MixerApplyListener(self);
    return OK;
}

// Each valid index returns listener 0's values, because no others are stored. Null outputs are
// skipped.
Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward,
                                       Vector* up)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const SystemImpl& self = *Self(this);
    if (listener < 0 || listener >= self.listeners)
        return ERR_INVALID_PARAM;
    if (position)
        *position = self.listenerPosition;
    if (velocity)
        *velocity = self.listenerVelocity;
    if (forward)
        *forward = self.listenerForward;
    if (up)
        *up = self.listenerUp;
    return OK;
}

Result System::setSpeakerMode(SpeakerMode mode)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    if (mode != SPEAKERMODE_MONO && mode != SPEAKERMODE_STEREO && mode != SPEAKERMODE_SURROUND &&
        mode != SPEAKERMODE_DEFAULT)
        return ERR_INVALID_PARAM;
    // The default is resolved when stored, so getSpeakerMode reports stereo after it. Surround is
    // kept as given, but HostRender treats only mono differently.
    Self(this)->speakerMode = mode == SPEAKERMODE_DEFAULT ? SPEAKERMODE_STEREO : mode;
    return OK;
}

Result System::getSpeakerMode(SpeakerMode* mode)
{
    if (!mode)
        return ERR_INVALID_PARAM;
    *mode = Self(this)->speakerMode;
    return OK;
}

Result System::setStreamBufferSize(unsigned int size, unsigned int sizeType)
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    constexpr unsigned int kRawBytes = 8;
    // Only sizes in raw bytes are taken, from 32 up to 16777216.
    if (sizeType != kRawBytes || size < 32 || size > (1u << 24))
        return ERR_INVALID_PARAM;
    Self(this)->streamBufferSize = size;
    return OK;
}

// Advances the event system one step; before initialisation it changes nothing and returns an
// error. Loads are published before the voices are updated, and the listener is sent before
// occlusion is worked out again.
Result System::update()
{
    std::lock_guard<std::recursive_mutex> hold(Lock());
    EventSystemImpl* system = TheSystem();
    if (!system || !system->initialized)
        return ERR_UNINITIALIZED;
    PublishLoads(*system);
    UpdateVoices(*system);
    MixerApplyListener(system->system);
    // Occlusion follows the listener.
    if (system->geometries)
        ApplyVoices(*system, nullptr);
    return OK;
}

} // namespace Audio
