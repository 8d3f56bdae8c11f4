/*
 * Builds an array of sound references from a scene record and plays them by index on a remote's
 * speaker. Create hands the record to Init, which claims the static SoundList when no other list
 * holds it and only then builds the references. Play and stop events act through HandleEvent on
 * the list they were sent to, while the static Play calls go to whichever list holds the claim.
 * SceneExit unregisters the references and has to come before they are destroyed.
 */
#include "Game/Sound/zSoundWiimoteSpeakerList.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayer.h"
#include "Game/Players/zPlayerInput.h"
#include "Schema/Sext/Interface.h"

#include <new>

zSoundWiimoteSpeakerList* zSoundWiimoteSpeakerList::SoundList = nullptr;

namespace {

constexpr int kHeroName = 6;

int SpeakerListEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* list = xBaseCast<zSoundWiimoteSpeakerList>(to))
        list->HandleEvent(from, event, params);
    return 1;
}

Util::RTTID_CreateRegistration s_speakerListCreate(
    "SoundWiimoteSpeakerList",
    &xBaseCreateEntry<Sext::zSoundWiimoteSpeakerListAsset, &zSoundWiimoteSpeakerList::Create>);

} // namespace

World::Entity* zSoundWiimoteSpeakerList::Create(World::EntityHandleBase* handle,
                                                Sext::zSoundWiimoteSpeakerListAsset* asset)
{
    auto* list = xBaseNew<zSoundWiimoteSpeakerList>(handle);
    if (list)
        list->Init(asset);
    return list;
}

zSoundWiimoteSpeakerList::~zSoundWiimoteSpeakerList()
{
    // Unregistering comes first, while the references are still live objects. They were built in
    // raw heap memory, so their destructors are called by hand before the block is freed.
    SceneExit();
    for (int i = 0; i < soundCount; ++i)
        soundAssetList[i].~zSoundAsset();
    if (soundAssetList)
        Memory::FreeGlobalHeap(soundAssetList, Memory::GlobalHeap);
    // A list that never got the claim must leave another list's claim alone.
    if (SoundList == this)
        SoundList = nullptr;
}

void zSoundWiimoteSpeakerList::Init(Sext::zSoundWiimoteSpeakerListAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    eventFunc = SpeakerListEventCB;
    if (SoundList)
    {
        soundCount = 0;
        return;
    }
    // The claim is made before the count is looked at, so a list with no sounds still holds the
    // place and later lists stay empty.
    SoundList = this;
    const uint32_t count = record->SoundList.size();
    if (count)
        soundAssetList = static_cast<zSoundAsset*>(
            Memory::AllocGlobalHeap(sizeof(zSoundAsset) * count, Memory::GlobalHeap, eMemMgrTag_Audio));
    if (!soundAssetList)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&soundAssetList[i]) zSoundAsset();
        soundAssetList[i].Init(record->SoundList[i]);
    }
    // Set last: until then, and after a failed allocation, the count is 0 and _Play and _Stop
    // reject every index.
    soundCount = static_cast<int32_t>(count);
}

bool zSoundWiimoteSpeakerList::_Play(int index, int remote)
{
    if (index < 0 || index >= soundCount || remote < 0 || remote > 3)
        return false;
    soundAssetList[index].PlayWiimote(remote);
    return true;
}

void zSoundWiimoteSpeakerList::_Stop(int index)
{
    if (index >= 0 && index < soundCount)
        soundAssetList[index].Stop(false);
}

void zSoundWiimoteSpeakerList::SceneExit()
{
    for (int i = 0; i < soundCount; ++i)
        zSoundAsset_Unregister(&soundAssetList[i]);
}

void zSoundWiimoteSpeakerList::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    int16_t index = 0;
    switch (event)
    {
    case kEventPlay:
        // The event names only the sound, in its first parameter; the remote is fixed at 0. If the
        // parameter can't be read, nothing plays.
        if (zEntEventParam(params, 0, index))
            _Play(index, 0);
        return;
    case kEventStop:
        if (zEntEventParam(params, 0, index))
            _Stop(index);
        return;
    case kEventDebugReset:
    case eEventReset:
        if (asset)
            xBaseReset(this, &asset->base);
        return;
    default: return;
    }
}

bool zSoundWiimoteSpeakerList::Play(int index, int remote)
{
    if (!SoundList)
        return false;
    SoundList->_Play(index, remote);
    return true;
}

bool zSoundWiimoteSpeakerList::Play(int index, zPlayer* player)
{
    zPlayerInput* input = player ? player->playerInput : nullptr;
    if (!input)
        return false;
    if (player->eName == kHeroName && (input->IsGamecubeControllerEnabled() || input->IsWiiClassicControllerEnabled()))
        return false;
    return Play(index, static_cast<int>(input->GetPlayerInputPort()));
}

void zSoundWiimoteSpeakerList_SceneExit()
{
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zSoundWiimoteSpeakerList>(zSoundWiimoteSpeakerList::kType,
                                                 [](zSoundWiimoteSpeakerList* list) { list->SceneExit(); });
}
