// The sound module: the game's one sound service. A newer-engine module that
// owns the audio event layer (Platform/Audio): it gives the layer its memory,
// its file access and its speaker mode at start-up, steps it every frame,
// names the event categories through which all volumes run, applies the
// user's four master volumes, runs the master fade that scene fades use,
// pauses and resumes game sound for the console's system screens and for
// full-screen movies, and keeps the one 3D listener where the camera and the
// players are. Sound references (Core/x/zSoundAsset.h) play through it.
#pragma once

#include "Core/x/zQueue.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/System/Module.h"
#include "Platform/Audio/Audio.h"

#include <cstdint>

class zSoundModule final : public System::Module, public zSoundAssetSystem
{
public:
    // The layer's memory, bytes, and the most voices it mixes.
    static constexpr int kMemorySize = 0x800000;
    static constexpr int kMaxChannels = 384;
    // Streamed events waiting for their data.
    static constexpr int kLoadingEvents = 100;
    // Where the listener sits on the way from the camera to the players' centre.
    static constexpr float LISTENER_POSITION = 0.33f;
    // The categories' factors.
    static constexpr float kMusicFactor = 0.5f;
    static constexpr float kDialogFactor = 0.5f;
    static constexpr float kSFXFactor = 0.4f;
    static constexpr float kCineFactor = 0.5f;

    zSoundModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int) override;
    void Shutdown(int) override;
    void Update(int) override;

    // Scene brackets.
    void SceneSetup();
    void SceneExit();

    // Projects and groups.
    void SetMediaPath(const char* path);
    bool LoadGroupData(const char* project, bool nonBlocking) override;
    bool FreeGroupData(const char* project);
    void FreeEventDataForAllProject();
    int GetGroupIndex(const char* project) override;
    Audio::Result GetGroupByIndex(Audio::EventProject* project, int index, bool cacheEvents, Audio::EventGroup** out);
    Audio::Result GetGroupByIndex(Audio::EventGroup* parent, int index, bool cacheEvents, Audio::EventGroup** out);
    Audio::Result GetEventByIndex(Audio::EventGroup* group, int index, unsigned int mode, Audio::Event** out);

    // Playing (the resolution of a reference: zSoundAssetSystem).
    Audio::Event* Play(zSoundAsset* ref, int a, int b, const char* eventName, uint32_t variant, int speaker,
                       bool infoOnly) override;
    void Stop(Audio::Event* event) override;
    void Pause(Audio::Event* event) override;
    void Unpause(Audio::Event* event) override;
    void AddLoadingStreamingEvent(Audio::Event* event);
    void UpdateLoadingEvent() override;
    void LoadMusicData() override;
    void SetUpdateEnabled(bool on) override;
    bool InMenuScene() override;

    // Volumes and categories.
    void SetMasterVolumeMusic(float volume);
    void SetMasterVolumeSFX(float volume);
    void SetMasterVolumeDialog(float volume);
    void SetMasterVolumeCine(float volume);
    Audio::EventCategory* SoundCategoryGetCategory(const char* name);
    void SoundCategorySetMute(const char* name, bool mute);
    void SoundCategorySetVolume(const char* name, float volume);
    void SoundCategoryStopAllEvents(const char* name);
    void EndOfLevelMuteSound();
    void StartOfLevelUnmuteSound();
    // The master fade of "music", "dialog" and "SFX" (seconds).
    void SetMasterFade(float time, bool fadeIn, bool force);
    void SetUnpauseFadeIn(float time, float delay);

    // Pause of game sound.
    void SoundCategoryPauseUnpauseAllExceptUI(bool pause);
    void PauseMaster(bool byMovie);
    void UnPauseMaster(bool byMovie);
    static void TRCPauseMaster();
    static void TRCUnPauseMaster();

    // Listener and remote speakers.
    void Set3DListenerAttributes(int count, int listener, const Audio::Vector* pos, const Audio::Vector* vel,
                                 const Audio::Vector* forward, const Audio::Vector* up);
    static void TurnOnWiimoteSpeaker(int count, bool on);

    // A file error of the layer shows the disc-error screen until the drive is good.
    static void CheckDirtyDisc(Audio::Result result);
    // The four callbacks the layer reads every file through (open, close,
    // read, seek), over the disc; the file records come from the layer's memory.
    static Audio::FileCallbacks FileCallbacks();

    bool Running() const { return eventSystem != nullptr; }

    float masterVolumeMusic = 1.0f;
    float masterVolumeSFX = 1.0f;
    float masterVolumeCine = 1.0f;
    float masterVolumeDialog = 1.0f;
    bool masterVolumeChanged = false;
    char mediaPath[256] = {};
    void* soundMemory = nullptr;
    float fadeFraction = 0.0f;
    float fadeCurrentTime = 0.0f; // seconds left of the running fade
    float fadeTotalTime = 1.0f;
    bool isFadeIn = false;
    float beforeFadeInTime = 0.0f; // seconds before a fade-in moves
    int32_t unPauseFromSystemCount = 0;
    zQueue<Audio::Event*, kLoadingEvents> loadingEventList;

    static bool muteByFMV;
    Audio::EventSystem* eventSystem = nullptr;
    Audio::System* lowLevelSystem = nullptr;

private:
    // The master fade's level applied to the three game categories.
    void ApplyFade();
    void SetCategory(const char* name, float volume);
};

// The module (soundMod).
zSoundModule* GlobalGetSoundModule();
// The low-level system and the music system of the running layer; null when none.
Audio::System* zGetSoundSystem();
Audio::MusicSystem* zGetSoundMusicSystem();

// Places the listener between the camera of viewport 0 and the players'
// centre (every scene update outside the menu scene).
void zSoundAsset_Update3DListener();

// The music system's sound data loaded (non-blocking) and freed.
void zSoundLoadMusicData();
void zSoundFreeMusicData();

// The module's scene duties and the game's sound service installed where the
// game starts; taken out at its end.
void zSoundInstall();
void zSoundRemove();
