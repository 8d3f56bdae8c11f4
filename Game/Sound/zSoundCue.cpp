/*
 * Turns start and end events on placed cues into calls on prompts of the music system, with one
 * static stack shared by all cues. A start ends the cue on top, resets the music, pushes the new
 * cue and begins it; ending the top cue resets the music and begins the one beneath again. A cue's
 * prompt is made on its first begin and kept through later ends, until SceneExit releases it.
 */
#include "Game/Sound/zSoundCue.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Sound/zSoundModule.h"
#include "Platform/Audio/Audio.h"
#include "Schema/Sext/Interface.h"

zSoundCue* zSoundCue::cueStack[kStackSize] = {};
int zSoundCue::stackTail = 0;

namespace {

// Returns 1 whether or not the receiver is a cue; for another object the event is dropped.
int SoundCueEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* cue = xBaseCast<zSoundCue>(to))
        cue->HandleEvent(from, event, params);
    return 1;
}

void ResetMusic()
{
    if (Audio::MusicSystem* music = zGetSoundMusicSystem())
        music->reset();
}

Util::RTTID_CreateRegistration s_cueCreate("SoundCue",
                                           &xBaseCreateEntry<Sext::zSoundCueAsset, &zSoundCue::Create>);

} // namespace

World::Entity* zSoundCue::Create(World::EntityHandleBase* handle, Sext::zSoundCueAsset* asset)
{
    auto* cue = xBaseNew<zSoundCue>(handle);
    if (cue)
        cue->Init(asset);
    return cue;
}

zSoundCue::~zSoundCue()
{
    popStack(this);
    // After the scene's own exit this does nothing more, as SceneExit leaves musicPrompt null.
    SceneExit();
}

void zSoundCue::Init(Sext::zSoundCueAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    linkArray = &record->EventLinksNew;
    eventFunc = SoundCueEventCB;
}

void zSoundCue::Setup()
{
    if (!xglobals->NoSoundFX)
        musicPrompt = nullptr;
}

void zSoundCue::Reset()
{
    if (IsActive())
        musicPrompt->end();
    ResetMusic();
}

void zSoundCue::SceneExit()
{
    // Without a music system the prompt is not touched; its pointer is only dropped.
    if (musicPrompt && zGetSoundMusicSystem())
    {
        musicPrompt->end();
        musicPrompt->release();
    }
    musicPrompt = nullptr;
}

bool zSoundCue::IsActive() const
{
    bool active = false;
    // No prompt, no music system and a failed query all read as not active, so Reset can use the
    // prompt without further checks.
    return musicPrompt && zGetSoundMusicSystem() && musicPrompt->isActive(&active) == Audio::OK && active;
}

void zSoundCue::cueBegin()
{
    Audio::MusicSystem* music = zGetSoundMusicSystem();
    if (!music || xglobals->NoMusic)
        return;
    if (!musicPrompt)
        music->prepareCue(static_cast<unsigned int>(asset->cueID.get()), &musicPrompt);
    else
        musicPrompt->begin();
}

void zSoundCue::cueEnd()
{
    // The prompt is kept, so the next cueBegin begins it again instead of preparing a new one.
    if (musicPrompt && zGetSoundMusicSystem())
        musicPrompt->end();
}

void zSoundCue::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (xglobals->NoSoundFX)
        return;
    switch (event)
    {
    case eEventReset: Reset(); return;
    // The stack is shared, so this event at any one cue drops the entries of all of them.
    case eEventSceneBegin: stackTail = 0; return;
    case kEventCueStart:
        if (stackTail > 0)
        {
            cueStack[stackTail - 1]->cueEnd();
            ResetMusic();
        }
        pushStack(this);
        cueBegin();
        return;
    case kEventCueEnd:
        cueEnd();
        // Tested before the pop, while this cue is still on top. With A and B stacked and B
        // ending, stackTail is 2, so cueStack[0], which is A, begins again and popStack then
        // leaves A alone. Ending a cue lower down begins nothing.
        if (stackTail >= 2 && cueStack[stackTail - 1] == this)
        {
            ResetMusic();
            cueStack[stackTail - 2]->cueBegin();
        }
        popStack(this);
        return;
    default: return;
    }
}

void zSoundCue::pushStack(zSoundCue* cue)
{
    if (stackTail < kStackSize)
        cueStack[stackTail++] = cue;
}

void zSoundCue::popStack(zSoundCue* cue)
{
    if (stackTail == 0)
        return;
    int at = stackTail - 1;
    // With A, B, A, C stacked, taking off A finds C on top, searches from the bottom, removes the
    // A at 0 and leaves B, A, C.
    if (cueStack[at] != cue)
    {
        for (at = 0; at < stackTail && cueStack[at] != cue; ++at)
        {
        }
        if (at == stackTail)
            return;
    }
    for (int k = at; k + 1 < stackTail; ++k)
        cueStack[k] = cueStack[k + 1];
    --stackTail;
}

void zSoundCue::Dump(System::JsonWriter& json)
{
    json.BeginArray();
    for (int i = 0; i < stackTail; ++i)
    {
        const zSoundCue* cue = cueStack[i];
        json.BeginObject();
        json.Key("id");
        json.Hex(cue->id);
        json.Key("cueID");
        json.Int(cue->asset ? cue->asset->cueID.get() : 0);
        json.Key("active");
        json.Bool(cue->IsActive());
        json.EndObject();
    }
    json.EndArray();
}

// Reset has no row here; it reaches a cue as eEventReset through HandleEvent.
void zSoundCueInstallSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundCue::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (auto* cue = xBaseCast<zSoundCue>(object))
                cue->Setup();
        };
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zSoundCue::kType))
        kind->operation = [](xBase* object, zScene*) {
            if (auto* cue = xBaseCast<zSoundCue>(object))
                cue->SceneExit();
        };
}

void zSoundCueRemoveSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundCue::kType))
        kind->setup = nullptr;
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zSoundCue::kType))
        kind->operation = nullptr;
}
