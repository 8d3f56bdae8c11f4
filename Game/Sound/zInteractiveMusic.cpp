/*
 * Plays a music bank placed in a level and feeds it starting parameter values from its record.
 * Events drive it: play, stop, reset and debug reset arrive through the callback set in Init.
 * Create must run Init before any event, since Play reads the record without testing it. Setup
 * gathers the level's zone markers once into a heap array that the destructor frees.
 */
#include "Game/Sound/zInteractiveMusic.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Interface.h"

#include <cstring>

namespace {

int InteractiveMusicEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* music = xBaseCast<zInteractiveMusic>(to))
        music->HandleEvent(from, event, params);
    return 1;
}

Util::RTTID_CreateRegistration s_musicCreate(
    "InteractiveMusic", &xBaseCreateEntry<Sext::zInteractiveMusicAsset, &zInteractiveMusic::Create>);

} // namespace

World::Entity* zInteractiveMusic::Create(World::EntityHandleBase* handle, Sext::zInteractiveMusicAsset* asset)
{
    auto* music = xBaseNew<zInteractiveMusic>(handle);
    if (music)
        music->Init(asset);
    return music;
}

zInteractiveMusic::~zInteractiveMusic()
{
    zSoundAsset_Unregister(&music);
    if (zone)
        Memory::FreeGlobalHeap(zone, Memory::GlobalHeap);
}

void zInteractiveMusic::Init(Sext::zInteractiveMusicAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    linkArray = &record->EventLinksNew;
    eventFunc = InteractiveMusicEventCB;
    // A record without a bank name leaves the sound uninitialised.
    const char* bank = record->Music.sourceString.Get();
    if (bank && bank[0])
        music.Init(record->Music);
    // Marks the zones as not gathered yet, which 0 could not do, as a level may have none.
    zoneCount = -1;
}

void zInteractiveMusic::Setup()
{
    // Runs once per object; later calls, such as from DebugReset, keep the list and only reset the
    // base.
    if (zoneCount == -1)
    {
        World::EntityManager* manager = World::GetEntityManager();
        const uint32_t count = manager ? manager->CountEntityByType(kZoneMarkerType) : 0;
        zoneCount = 0;
        if (count)
            zone = static_cast<const Sext::ZoneMarker**>(Memory::AllocGlobalHeap(
                sizeof(Sext::ZoneMarker*) * count, Memory::GlobalHeap, eMemMgrTag_Audio));
        // A failed allocation leaves zone null and the count at 0. Markers without a record are
        // skipped, so of three markers with one empty, zoneCount ends at 2.
        for (uint32_t n = 0; zone && n < count; ++n)
        {
            World::EntityHandleBase* handle = manager->FindEntityHandleByType(kZoneMarkerType, n);
            if (const void* record = handle ? handle->BlobData() : nullptr)
                zone[zoneCount++] = static_cast<const Sext::ZoneMarker*>(record);
        }
    }
    if (asset)
        xBaseReset(this, &asset->base);
}

void zInteractiveMusic::Play()
{
    // Playback is started before the parameters are set on it.
    music.Play(0, -1, nullptr);
    const auto* tracks = reinterpret_cast<const unsigned char*>(asset->Tracks.data.Get());
    const size_t bytes = tracks ? size_t(asset->Tracks.size()) * sizeof(*asset->Tracks.data.Get()) : 0;
    for (int i = 0; i < kParameters; ++i)
    {
        const size_t at = i == 0 ? 4 : size_t(16) * size_t(i);
        // Skips a value that would run past the data: with 16 bytes, index 1 would need bytes 16
        // to 19 and keeps its former CurrentValue.
        if (at + sizeof(float) > bytes)
            continue;
        // The table is stored big-endian, so it is converted on load.
        const float value = Endian::LoadBig<float>(tracks + at);
        music.SetParameterByIndex(i, value);
        CurrentValue[i] = value;
    }
}

void zInteractiveMusic::DebugReset()
{
    // Looks the record up again by id and repoints both the asset and its links, so neither is
    // left on an older record. If none is found, the old ones stay.
    World::EntityManager* manager = World::GetEntityManager();
    auto* record = manager ? static_cast<Sext::zInteractiveMusicAsset*>(manager->FindAssetOfType(id, kType)) : nullptr;
    if (record)
    {
        asset = record;
        linkArray = &record->EventLinksNew;
    }
    Setup();
}

void zInteractiveMusic::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case kEventPlay: Play(); return;
    case kEventStop: music.Stop(false); return;
    case eEventDebugReset: DebugReset(); return;
    case eEventReset:
        if (asset)
            xBaseReset(this, &asset->base);
        return;
    default: return;
    }
}

void zInteractiveMusic::Dump(System::JsonWriter& json) const
{
    json.BeginObject();
    json.Key("id");
    json.Hex(id);
    json.Key("playing");
    json.Bool(music.IsPlaying());
    json.Key("parameters");
    json.BeginArray();
    // These are the values last sent by Play, not read back from the sound.
    for (float value : CurrentValue)
        json.Float(value);
    json.EndArray();
    json.EndObject();
}
