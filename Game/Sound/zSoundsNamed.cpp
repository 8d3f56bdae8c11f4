/*
 * Plays and stops sounds picked by name, searching a list's entries in stored order. Create only
 * ties a list to its record; SceneSetup later has each list of the current scene build its
 * entries, and SceneExit has each take them down, so outside that span a name finds nothing. The
 * entries point into the record, which must therefore stay in place while they exist. Events reach
 * Play and Stop through HandleEvent, and two of the entries also send a sound to a remote through
 * zSoundWiimoteSpeakerList.
 */
#include "Game/Sound/zSoundsNamed.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Engine/IO/PadAccessoryChecks.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Board/zBoardPlayer.h"
#include "Game/Frame/zScene.h"
#include "Game/Hero/zQXHeroCommon.h"
#include "Game/Sound/zSoundWiimoteSpeakerList.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Interface.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t kEventPlayByName = Util::EventId("Play Sound by Name");
constexpr uint32_t kEventStopByName = Util::EventId("Stop Sound by Name");

int SoundsNamedEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* list = xBaseCast<zSoundsNamed>(to))
        list->HandleEvent(from, event, params);
    return 1;
}

Util::RTTID_CreateRegistration s_soundsNamedCreate("SoundsNamed",
                                                   &xBaseCreateEntry<Sext::zSoundsNamedAsset, &zSoundsNamed::Create>);

// A GameCube or Classic controller is held, or required on pad 0.
bool OtherControllerInUse()
{
    // Without a checks object the answer is false, so Play goes on to ask for the remote's sound.
    const IO::PadAccessoryChecks* checks = IO::PadNative::accessoryChecks;
    return checks && (checks->CheckHolding(TRC::AccessoryType_GameCube) || checks->CheckHolding(TRC::AccessoryType_Classic) ||
                      checks->CheckAccessoryActivity(0, TRC::AccessoryType_GameCube | TRC::AccessoryType_Classic));
}

} // namespace

void zSoundNamed::Setup()
{
    // An entry with no name keeps a reference that was never initialised, but it still takes up
    // its slot, so positions here match those in the record. Play relies on that for the
    // remote-speaker entries.
    const char* name = m_asset ? m_asset->Name.Get() : nullptr;
    if (name && name[0])
        m_soundAsset.Init(m_asset->BankSource);
}

World::Entity* zSoundsNamed::Create(World::EntityHandleBase* handle, Sext::zSoundsNamedAsset* asset)
{
    auto* list = xBaseNew<zSoundsNamed>(handle);
    if (!list)
        return nullptr;
    xBaseInit(list, &asset->base);
    list->asset = asset;
    list->linkArray = &asset->EventLinksNew;
    list->eventFunc = SoundsNamedEventCB;
    return list;
}

zSoundsNamed::~zSoundsNamed()
{
    DeInit();
}

void zSoundsNamed::Setup()
{
    // Taking down the old entries first lets Setup run again without leaking the array or leaving
    // its references registered.
    DeInit();
    const uint32_t count = asset ? asset->Sounds.size() : 0;
    if (!count)
        return;
    m_pSounds = static_cast<zSoundNamed*>(
        Memory::AllocGlobalHeap(sizeof(zSoundNamed) * count, Memory::GlobalHeap, eMemMgrTag_Audio));
    if (!m_pSounds)
        return;
    // Stored only once the memory is there, so no loop over the quantity can index a null array.
    m_soundsQuantity = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&m_pSounds[i]) zSoundNamed();
        m_pSounds[i].m_asset = &asset->Sounds[i];
    }
    for (uint32_t i = 0; i < count; ++i)
        m_pSounds[i].Setup();
}

void zSoundsNamed::DeInit()
{
    // Each reference is unregistered before its destructor runs. The fields are cleared at the
    // end, so a second call, such as the destructor's after SceneExit, finds nothing to do.
    for (uint32_t i = 0; i < m_soundsQuantity; ++i)
    {
        zSoundAsset_Unregister(&m_pSounds[i].m_soundAsset);
        m_pSounds[i].~zSoundNamed();
    }
    if (m_pSounds)
        Memory::FreeGlobalHeap(m_pSounds, Memory::GlobalHeap);
    m_pSounds = nullptr;
    m_soundsQuantity = 0;
}

void zSoundsNamed::Play(const char* name)
{
    if (!name)
        return;
    for (uint32_t i = 0; i < m_soundsQuantity; ++i)
    {
        // The match is exact and case-sensitive, and the first one ends the search; a later entry
        // with the same name is never reached.
        const char* entry = m_pSounds[i].m_asset->Name.Get();
        if (!entry || std::strcmp(entry, name) != 0)
            continue;
        m_pSounds[i].m_soundAsset.Play(0, -1, nullptr);
        // The position in the list picks the remote's sound: entry 3 asks for sound 0 and entry 4
        // for sound 1. This is in addition to the normal playback just started.
        if ((i == kFirstSpeakerEntry || i == kFirstSpeakerEntry + 1) && !OtherControllerInUse())
            zSoundWiimoteSpeakerList::Play(static_cast<int>(i - kFirstSpeakerEntry), zBoardPlayer::GetInstance());
        return;
    }
}

void zSoundsNamed::Stop(const char* name)
{
    if (!name)
        return;
    for (uint32_t i = 0; i < m_soundsQuantity; ++i)
    {
        const char* entry = m_pSounds[i].m_asset->Name.Get();
        if (entry && std::strcmp(entry, name) == 0)
        {
            m_pSounds[i].m_soundAsset.Stop(false);
            return;
        }
    }
}

void zSoundsNamed::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    // With NoSoundFX set, stop events are dropped as well as play events.
    if (xglobals->NoSoundFX || (event != kEventPlayByName && event != kEventStopByName))
        return;
    // The name's offset was relocated with the link; the text lies in the blob.
    if (!params || zEntEventParamBytes() < sizeof(Sext::EventActionOneString))
        return;
    // The size test above has to come first, since the cast reads the parameters as a one-string
    // record. A null name is turned away by Play and Stop themselves.
    const char* name = reinterpret_cast<const Sext::EventActionOneString*>(params)->param0.Get();
    if (event == kEventPlayByName)
        Play(name);
    else
        Stop(name);
}

void zSoundsNamed::SceneSetup()
{
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zSoundsNamed>(kType, [](zSoundsNamed* list) { list->Setup(); });
}

void zSoundsNamed::SceneExit()
{
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zSoundsNamed>(kType, [](zSoundsNamed* list) { list->DeInit(); });
}
