// Placed effects: their creation from records, their sounds, the events they
// answer, and the scene-wide tables of pooled copies.
#include "Game/Effects/zFXSpawnObjects.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zScene.h"

#include <new>

namespace FX {

namespace {

// Builds effect objects from script and instance records and carries them through a scene. Create
// makes the object with its event sounds, Setup restores whatever a scene exit let go and starts
// the effect if its settings say so, HandleEvent starts, stops, pauses or resets it, and
// ClearOnSceneExit returns it to the state Setup expects. SceneInit and SceneExit set up and drop
// the per-kind tables that pooled copies share.
constexpr uint32_t kEventKill = Util::EventId("Kill");
constexpr uint32_t kEventPreloadFX = 0xE6EA975F;
static_assert(eEventOn == 0x000028BB && eEventOff == 0x0014D3DF && kEventKill == 0x0A20012A &&
              eEventPause == 0x85151A66 && eEventUnpause == 0x26B1D67D && eEventReset == 0xA8B93047);

Util::RTTID_CreateRegistration s_scriptCreate("FXSpawn", &xBaseCreateEntry<Sext::FXSpawn, &zFXSpawnObject::Create>);
Util::RTTID_CreateRegistration s_instanceCreate("FXInstance",
                                                &xBaseCreateEntry<Sext::FXInstance, &zFXInstance::Create>);

zFXSceneWideTables s_sceneTables;

// A missing string and an empty one both mean no sound. AllocSoundAssetMultiple counts and fills
// with this same test, which keeps the entries equal to the number allocated.
bool HasSound(const Sext::FXSpawn::ScriptEvent& event)
{
    const char* source = event.Sound.sourceString.Get();
    return source && source[0];
}

} // namespace

zFXSceneWideTables& zFXSceneTables()
{
    return s_sceneTables;
}

// --- Creation -----------------------------------------------------------------------

World::Entity* zFXSpawnObject::Create(World::EntityHandleBase* handle, Sext::FXSpawn* asset)
{
    zFXSpawnObject* spawn = xBaseNew<zFXSpawnObject>(handle);
    if (!spawn)
        return nullptr;
    spawn->Construct(asset);
    spawn->AssetData.Take(asset->position, asset->orientation, asset->Culling, asset->Timing, asset->Entity,
                          asset->autoStart.get());
    return spawn;
}

World::Entity* zFXInstance::Create(World::EntityHandleBase* handle, Sext::FXInstance* asset)
{
    zFXInstance* instance = xBaseNew<zFXInstance>(handle);
    if (!instance)
        return nullptr;
    World::EntityManager* manager = World::GetEntityManager();
    // Looked up with the script's type, 259, not the instance's 260, to match the cast. When
    // nothing is found the instance is still created, with no events.
    auto* script = manager ? static_cast<Sext::FXSpawn*>(manager->FindAssetOfType(asset->SpawnID.Get(),
                                                                                  zFXSpawnObject::kType))
                           : nullptr;
    // Must precede the xBaseInit below: Construct also sets up the base object, from the script's
    // record, and would overwrite the instance's own header.
    instance->Construct(script);
    instance->mInstanceAsset = asset;
    // The instance is an object of its own: its header (the script's id would
    // have every instance of one script play its sounds as one owner).
    xBaseInit(instance, &asset->base);
    instance->AssetData.Take(asset->position, asset->orientation, asset->Culling, asset->Timing, asset->Entity,
                             asset->autoStart.get());
    return instance;
}

zFXSpawnWithSoundAssetMultiple::~zFXSpawnWithSoundAssetMultiple()
{
    FreeSounds();
}

void zFXSpawnWithSoundAssetMultiple::Construct(Sext::FXSpawn* asset)
{
    zFXSpawn::Construct(asset);
    AllocSoundAssetMultiple();
}

// Counts first and allocates once at the exact size, because events keep pointers into the array
// and it must not move. If events 0 and 2 of three name a sound, count is 2, the entries carry
// index 0 and 2, and event 1 is given no pointer.
void zFXSpawnWithSoundAssetMultiple::AllocSoundAssetMultiple()
{
    FreeSounds();
    if (!mResourceList)
        return;
    uint32_t count = 0;
    for (uint32_t i = 0; i < mNumEvents; ++i)
        count += HasSound(Event(i));
    if (count == 0)
        return;
    mSoundMultipleList = static_cast<FXSoundMultipleList*>(Memory::AllocGlobalHeap(
        static_cast<unsigned long>(count) * sizeof(FXSoundMultipleList), Memory::GlobalHeap, eMemMgrTag_FXScript));
    if (!mSoundMultipleList)
        return;
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        const Sext::FXSpawn::ScriptEvent& event = Event(i);
        if (!HasSound(event))
            continue;
        // The heap block is raw memory, so each entry is constructed in place. The count rises
        // with each one, so FreeSounds destroys exactly those that exist.
        FXSoundMultipleList& entry = *new (&mSoundMultipleList[mSoundMultipleCount++]) FXSoundMultipleList{i, {}};
        entry.zsam.Setup(event.Sound);
        mResourceList[i].mSoundAssetMultiple = &entry.zsam;
    }
}

void zFXSpawnWithSoundAssetMultiple::FreeSounds()
{
    for (uint32_t i = 0; i < mSoundMultipleCount; ++i)
    {
        // Stop, unregister, destroy, in this order: the sound system is handed the entry's
        // address, which must not outlive the entry.
        mSoundMultipleList[i].zsam.StopAll();
        zSoundAsset_Unregister(&mSoundMultipleList[i].zsam);
        mSoundMultipleList[i].~FXSoundMultipleList();
    }
    if (mSoundMultipleList)
        Memory::FreeGlobalHeap(mSoundMultipleList, Memory::GlobalHeap);
    mSoundMultipleList = nullptr;
    mSoundMultipleCount = 0;
}

void zFXSpawnWithSoundAssetMultiple::Setup()
{
    // True after ClearOnSceneExit, which frees the arrays and zeroes the count but keeps mAsset,
    // so the events can be restored from the record.
    if (!mFxState && mAsset)
    {
        mNumEvents = mAsset->ScriptEvents.size();
        if (!AllocateFXMem(mNumEvents))
            mNumEvents = 0;
    }
    if (!mSoundMultipleList)
        AllocSoundAssetMultiple();
    if (AssetData.autoStart)
        Run();
}

void zFXSpawnWithSoundAssetMultiple::ClearOnSceneExit()
{
    // Stopping and cleaning up work on the event arrays and tables, so both come before anything
    // is freed.
    StopAllFX(true);
    Cleanup();
    FreeFXMem();
    mNumEvents = 0;
    // Parsing happens once per FXSPAWN_PARSED. Clearing the flag makes the next use build new
    // tables, since those dropped below lived in the scene's memory.
    mFlags &= ~(FXSPAWN_SETUP | FXSPAWN_PARSED);
    FreeSounds();
    for (void*& table : mTables)
        table = nullptr;
}

// --- Events -------------------------------------------------------------------------

int zFXSpawn::HandleEvent(xBase*, uint32_t event, Sext::EventAny* params)
{
    switch (event)
    {
    case eEventOn:
        // On restarts an effect that is finishing after a soft stop, but leaves one in normal play
        // alone. After a failed chance draw Playing is false, so another On draws again.
        if (!Playing() || (mFlags & FXSPAWN_FINISHING))
            Run();
        break;
    case eEventOff:
        if (Playing())
            StopAllFX(false);
        break;
    case eEventSceneEnd:
    case kEventKill:
        if (Playing())
            StopAllFX(true);
        break;
    case kEventPreloadFX:
    {
        float seconds = 0.0f;
        if (Playing() && zEntEventParam(params, 0, seconds))
            Preload(seconds);
        break;
    }
    case eEventPause: SetPaused(true); break;
    case eEventUnpause: SetPaused(false); break;
    case eEventReset:
        // Movement is measured from the last position, so taking the current one with a zero step
        // keeps a jump made at the reset from reaching the emitters as speed.
        mLocalLastPos = CurrentPosition();
        mLocalDPos = {};
        if (Playing() || AssetData.autoStart)
        {
            StopAllFX(true);
            Run();
        }
        break;
    default: break;
    }
    return 1;
}

// --- The scene-wide tables ----------------------------------------------------------

void zFXSpawnWithSoundAssetMultiple::SceneInit()
{
    for (int kind = 0; kind < FXKIND_COUNT; ++kind)
    {
        const uint32_t entries = kFXKinds[kind].sceneEntries;
        const size_t bytes = entries * zFXKindAt(kind).EntrySize();
        s_sceneTables.tables[kind] =
            bytes ? xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(bytes), 0, eMemMgrTag_FXScript) : nullptr;
        s_sceneTables.pools[kind].Clear();
        // Without its table (a kind that keeps nothing, or memory short) the
        // kind books nothing: its events in pooled copies are inert.
        if (s_sceneTables.tables[kind] || !bytes)
            s_sceneTables.pools[kind].SetSize(entries - 1);
        s_sceneTables.reserveInUse[kind] = false;
    }
}

void zFXSpawnWithSoundAssetMultiple::SceneExit(zScene* scene)
{
    if (scene)
    {
        scene->ForEach<zFXSpawnObject>(zFXSpawnObject::kType, [](zFXSpawnObject* spawn) { spawn->ClearOnSceneExit(); });
        scene->ForEach<zFXInstance>(zFXInstance::kType, [](zFXInstance* instance) { instance->ClearOnSceneExit(); });
    }
    // Only the pointers and bookings are dropped: the tables belong to the scene's memory level
    // and are not freed one by one.
    for (int kind = 0; kind < FXKIND_COUNT; ++kind)
    {
        s_sceneTables.tables[kind] = nullptr;
        s_sceneTables.pools[kind].Clear();
        s_sceneTables.reserveInUse[kind] = false;
    }
}

} // namespace FX
