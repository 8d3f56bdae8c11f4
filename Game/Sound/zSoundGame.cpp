// The sound module in the game: the game frame's sound service, the scene's
// sound duties and the state dump's "sound".
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Engine/System/Game.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Players/zPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zServiceSeam.h"
#include "Game/Sound/zInteractiveMusic.h"
#include "Game/Sound/zReverbManager.h"
#include "Game/Sound/zSoundBank.h"
#include "Game/Sound/zSoundCue.h"
#include "Game/Sound/zSoundFX.h"
#include "Game/Sound/zSoundFXMultiple.h"
#include "Game/Sound/zSoundMask.h"
#include "Game/Sound/zSoundModule.h"
#include "Game/Sound/zSoundWiimoteSpeakerList.h"
#include "Game/Sound/zSoundsNamed.h"

namespace {

// What the game frame asks of sound, answered by the module.
class zSoundGameService final : public zGameSound
{
public:
    void PauseAllExceptUI(bool pause) override { GlobalGetSoundModule()->SoundCategoryPauseUnpauseAllExceptUI(pause); }
    void UnpauseFadeIn() override { GlobalGetSoundModule()->SetUnpauseFadeIn(2.0f, 1.0f); }
    void MuteCategory(const char* name, bool mute) override { GlobalGetSoundModule()->SoundCategorySetMute(name, mute); }
    void SetCategoryVolume(const char* name, float volume) override
    {
        GlobalGetSoundModule()->SoundCategorySetVolume(name, volume);
    }
    void PauseMaster(bool pause) override
    {
        if (pause)
            GlobalGetSoundModule()->PauseMaster(false);
        else
            GlobalGetSoundModule()->UnPauseMaster(false);
    }
    void StartMasterFade() override { GlobalGetSoundModule()->SetMasterFade(1.0f, true, true); }
    void FixAssets() override { zSoundAsset_Fix(); }
    void PreloadStart() override { zSoundAsset_Preload_Start(); }
    bool PreloadStep() override { return zSoundAsset_Preload_Step(); }
    bool ReadyToExit() override
    {
        // A preload under way ends first: it looks at the exit flag.
        zSoundAsset_Preload_Finish();
        // The host's end call stops nothing: the run plays its final frame,
        // whose module step (after the game's) takes the layer down and sets
        // gSoundReadyToExit. Waiting for that here would step one frame more,
        // and taking the layer down now would play the final frame without it.
        return true;
    }
    void EndOfLevelMuteSound() override { GlobalGetSoundModule()->EndOfLevelMuteSound(); }
    void StopCategoryEvents(const char* name) override { GlobalGetSoundModule()->SoundCategoryStopAllEvents(name); }

    // The placed sound objects the players hold (zSoundFX): their references.
    void PlaySoundObject(xBase* object, uint32_t kind, float parameter) override
    {
        // Goes straight to the reference and not through zSoundFX::Play, so the object's
        // needUpdate and lastPlace stay as they were. The float is cut towards zero: 2.7 is passed
        // as 2 and -0.5 as 0.
        if (zSoundAsset* ref = PlacedReference(object))
            ref->Play(static_cast<int>(kind), static_cast<int>(parameter), nullptr);
    }
    bool SoundObjectPlaying(xBase* object) override
    {
        const zSoundAsset* ref = PlacedReference(object);
        // An object that is no zSoundFX counts as not playing.
        return ref && ref->IsPlaying();
    }
    void StopSoundObject(xBase* object) override
    {
        if (zSoundAsset* ref = PlacedReference(object))
            ref->Stop(false);
    }
    void SetGlobalReverb(uint32_t type, float fadeTime) override
    {
        ReverbManager::Instance().SetGlobalReverb(type, fadeTime);
    }
    void PauseSoundObject(xBase* object) override
    {
        if (zSoundAsset* ref = PlacedReference(object))
            ref->Pause();
    }
    void UnpauseSoundObject(xBase* object) override
    {
        if (zSoundAsset* ref = PlacedReference(object))
            ref->Unpause();
    }
    bool SoundObjectPaused(xBase* object) override
    {
        const zSoundAsset* ref = PlacedReference(object);
        return ref && ref->IsPaused();
    }

private:
    // Only a zSoundFX has a reference here; a cue or a multi-instance sound gives null, on which
    // the callers do nothing or answer false. The pointer is to a member of the object, so it must
    // not be kept longer than the object lives.
    static zSoundAsset* PlacedReference(xBase* object)
    {
        zSoundFX* fx = xBaseCast<zSoundFX>(object);
        return fx ? &fx->zsa : nullptr;
    }
};

// The remote speaker's sounds of the pointer's players: the scene's speaker list.
class zRemoteSpeakerService final : public zRemoteSpeaker
{
public:
    void Play(uint32_t sound, xBase* player) override
    {
        // The cast is checked at run time, so an object that is no zPlayer is passed on as null.
        zSoundWiimoteSpeakerList::Play(static_cast<int>(sound), dynamic_cast<zPlayer*>(player));
    }
};

// Both services are static objects, so the pointers that zSoundInstall hands out stay good until
// zSoundRemove takes them back.
zRemoteSpeakerService s_remoteSpeaker;
zSoundGameService s_service;

void WriteVector(System::JsonWriter& json, float x, float y, float z)
{
    json.BeginArray();
    json.Float(x);
    json.Float(y);
    json.Float(z);
    json.EndArray();
}

// One playing event of a reference: its project, path, place and state.
void WriteEvent(System::JsonWriter& json, const zSoundAsset& ref, Audio::Event* event, const uint64_t* key)
{
    unsigned int state = 0;
    // Tested before the object is opened, so that an event that is null, cannot be queried or is
    // not playing leaves no empty entry in the list. Other state bits do not matter here; the
    // whole state is written at the end.
    if (!event || event->getState(&state) != Audio::OK || !(state & Audio::EVENT_STATE_PLAYING))
        return;
    json.BeginObject();
    json.Key("project");
    json.String(ref.rootGroupName);
    json.Key("bank");
    json.String(ref.soundSourceName ? ref.soundSourceName : "");
    json.Key("path");
    json.BeginArray();
    for (int i = 0; i < ref.indicesCount; ++i)
        json.Int(ref.indicesTree[i]);
    json.EndArray();
    const char* name = nullptr;
    // The result is not tested: name starts as null, and a null name is written as an empty
    // string.
    event->getInfo(nullptr, &name, nullptr);
    json.Key("event");
    json.String(name ? name : "");
    // Only instances of a multi-instance sound come with a key; for a plain reference the field is
    // left out.
    if (key)
    {
        json.Key("key");
        json.Hex(*key);
    }
    Audio::Vector at{};
    event->get3DAttributes(&at, nullptr, nullptr);
    json.Key("position");
    WriteVector(json, at.x, at.y, at.z);
    json.Key("state");
    json.Int(state);
    json.EndObject();
}

// The dump keeps its shape without an audio layer or a scene: the keys for categories, events and
// placed objects are still written, and their lists come out empty.
void WriteSound(System::JsonWriter& json)
{
    zSoundModule& mod = *GlobalGetSoundModule();
    json.BeginObject();
    json.Key("running");
    json.Bool(mod.Running());
    json.Key("categories");
    json.BeginArray();
    // Stays 0 without an event system, which keeps the loop below from using a null one.
    int categories = 0;
    if (mod.eventSystem)
        mod.eventSystem->getNumCategories(&categories);
    for (int c = 0; c < categories; ++c)
    {
        Audio::EventCategory* category = nullptr;
        // A category that cannot be fetched is left out, so a place in the written list need not
        // equal the category's index.
        if (mod.eventSystem->getCategoryByIndex(c, &category) != Audio::OK)
            continue;
        const char* name = nullptr;
        float volume = 0.0f;
        bool paused = false, muted = false;
        category->getInfo(nullptr, &name);
        category->getVolume(&volume);
        category->getPaused(&paused);
        category->getMute(&muted);
        json.BeginObject();
        json.Key("name");
        json.String(name);
        json.Key("volume");
        json.Float(volume);
        json.Key("paused");
        json.Bool(paused);
        json.Key("muted");
        json.Bool(muted);
        json.EndObject();
    }
    json.EndArray();
    json.Key("fade");
    json.BeginObject();
    json.Key("fraction");
    json.Float(mod.fadeFraction);
    json.Key("timeLeft");
    json.Float(mod.fadeCurrentTime);
    json.Key("fadeIn");
    json.Bool(mod.isFadeIn);
    json.EndObject();
    json.Key("masterPausedByMovie");
    json.Bool(zSoundModule::muteByFMV);
    // The first listener, the same one from which zSoundFX::Update measures its restart distance.
    const xVec3& listener = xglobals->sound3DListenerPosition[0];
    json.Key("listener");
    WriteVector(json, listener.x, listener.y, listener.z);
    json.Key("registered");
    // Counts references whether they play or not, while the events list has one entry for each
    // playing event. Three references of which one is a multi-instance sound with five playing
    // instances, the others silent, give 3 here and five entries there.
    json.Int(zSoundAsset_RegisteredCount());
    json.Key("events");
    json.BeginArray();
    // The events belong to the layer: once the exit took it down, the
    // references' last events are gone with it.
    for (int i = 0; mod.eventSystem && i < zSoundAsset_RegisteredCount(); ++i)
    {
        const zSoundAsset* ref = zSoundAsset_RegisteredAt(i);
        // Tested first because a multi-instance sound is a zSoundAsset too: the plain branch would
        // write only its single event and miss the instances.
        if (const auto* multiple = dynamic_cast<const zSoundAssetMultiple*>(ref))
        {
            for (int k = 0; k < multiple->InstanceCount(); ++k)
                WriteEvent(json, *ref, multiple->InstanceAt(k).event, &multiple->InstanceAt(k).key);
        }
        else
            WriteEvent(json, *ref, ref->event, nullptr);
    }
    json.EndArray();
    json.Key("waitingStreams");
    json.Int(mod.loadingEventList.size);
    json.Key("banks");
    json.BeginArray();
    // The index stays below Count, so neither Name nor Folder gives null here.
    for (int i = 0; i < zSoundBanks::Count(); ++i)
    {
        json.BeginObject();
        json.Key("name");
        json.String(zSoundBanks::Name(i));
        json.Key("folder");
        json.String(zSoundBanks::Folder(i));
        json.EndObject();
    }
    json.EndArray();
    json.Key("cueStack");
    // Dump opens and closes its own array, so none is opened here. The stack is static and needs
    // no scene.
    zSoundCue::Dump(json);
    zScene* scene = xglobals->sceneCur;
    json.Key("interactiveMusic");
    json.BeginArray();
    if (scene)
        scene->ForEach<zInteractiveMusic>(zInteractiveMusic::kType,
                                          [&](zInteractiveMusic* music) { music->Dump(json); });
    json.EndArray();
    json.Key("placed");
    json.BeginArray();
    if (scene)
        scene->ForEach<zSoundFX>(zSoundFX::kType, [&](zSoundFX* fx) { fx->Dump(json); });
    json.EndArray();
    json.EndObject();
}

// A static object, built with the program's other statics: the section does not wait for
// zSoundInstall, and zSoundRemove does not take it out.
const System::StateDumpSection s_soundSection("sound", WriteSound);

} // namespace

// Connects sound to the game in three ways: service pointers for direct calls, duties that the
// scene runs at its steps, and kind rows that act on each placed object. Whatever is added here
// needs its counterpart in zSoundRemove; a duty has one already if it is installed under
// SCENE_OWNER_SOUND.
void zSoundInstall()
{
    g_game.sound = &s_service;
    // The module is fetched when the duty runs and not when it is installed.
    zSceneInstallDuty(SCENE_DUTY_SETUP_SOUND_MODULE, SCENE_OWNER_SOUND,
                      [](zScene*, float) { GlobalGetSoundModule()->SceneSetup(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_SOUND_UNMUTE, SCENE_OWNER_SOUND,
                      [](zScene*, float) { GlobalGetSoundModule()->StartOfLevelUnmuteSound(); });
    // Set again at each scene set-up, so a volume left from the scene before does not stay;
    // without a music system nothing is done.
    zSceneInstallDuty(SCENE_DUTY_SETUP_MUSIC_VOLUME, SCENE_OWNER_SOUND, [](zScene*, float) {
        if (Audio::MusicSystem* music = zGetSoundMusicSystem())
            music->setVolume(0.8f);
    });
    // In the main menu this duty leaves the listener where it was; zSoundFX::Update makes no
    // restarts there either.
    zSceneInstallDuty(SCENE_DUTY_UPDATE_SOUND_LISTENER, SCENE_OWNER_SOUND, [](zScene*, float) {
        if (!zSceneInMainMenu())
            zSoundAsset_Update3DListener();
    });
    // The same call that FixAssets makes for the game frame, here tied to the scene's reset.
    zSceneInstallDuty(SCENE_DUTY_RESET_SOUND_ASSETS, SCENE_OWNER_SOUND, [](zScene*, float) { zSoundAsset_Fix(); });
    // Lifts a pause made through PauseMaster, so that it does not outlast a scene reset.
    zSceneInstallDuty(SCENE_DUTY_RESET_MASTER_SOUND, SCENE_OWNER_SOUND,
                      [](zScene*, float) { GlobalGetSoundModule()->UnPauseMaster(false); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_SOUND_MODULE, SCENE_OWNER_SOUND,
                      [](zScene*, float) { GlobalGetSoundModule()->SceneExit(); });

    // The placed sound objects.
    g_remoteSpeaker.Install(&s_remoteSpeaker);
    // Each of these fills rows of the scene's kind tables; a type for which a table has no row is
    // passed over without a report.
    zSoundCueInstallSceneKinds();
    zSoundFXInstallSceneKinds();
    zSoundFXMultipleInstallSceneKinds();
    zSceneInstallDuty(SCENE_DUTY_SETUP_NAMED_SOUNDS, SCENE_OWNER_SOUND,
                      [](zScene*, float) { zSoundsNamed::SceneSetup(); });
    zSceneInstallDuty(SCENE_DUTY_SETUP_SOUND_OCCLUSION, SCENE_OWNER_SOUND, [](zScene* scene, float) {
        // Called only for its effect: it builds the manager, unless an earlier call has, before
        // the sound masks are set up.
        ReverbManager::Instance();
        zSoundMask_SceneSetup(scene);
    });
    zSceneInstallDuty(SCENE_DUTY_EXIT_SOUND_MASKS, SCENE_OWNER_SOUND, [](zScene*, float) { zSoundMask_SceneExit(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_NAMED_SOUNDS, SCENE_OWNER_SOUND,
                      [](zScene*, float) { zSoundsNamed::SceneExit(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_SPEAKER_LISTS, SCENE_OWNER_SOUND,
                      [](zScene*, float) { zSoundWiimoteSpeakerList_SceneExit(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_SOUND_EFFECTS, SCENE_OWNER_SOUND, [](zScene*, float) { zSoundFX_SceneExit(); });
}

void zSoundRemove()
{
    // The game frame gets the g_gameStandIns entry back and not null, while the remote speaker
    // below is set to null.
    g_game.sound = g_gameStandIns.sound;
    // Takes out every duty by its owner in one call, so a sound duty installed under another owner
    // would stay behind.
    zSceneRemoveDuties(SCENE_OWNER_SOUND);
    g_remoteSpeaker.Install(nullptr);
    // The kind rows carry no owner, so each kind has to clear its own; the rows stay in the tables
    // with null functions.
    zSoundCueRemoveSceneKinds();
    zSoundFXRemoveSceneKinds();
    zSoundFXMultipleRemoveSceneKinds();
}
