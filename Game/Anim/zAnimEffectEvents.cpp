// Animation sound and effect events: the pairs of (owner, state), running and
// stopping a layer's events, placed-sound triggers and hint spheres.
#include "Game/Anim/zAnimEffectEvents.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xGameServices.h"
#include "Core/x/zSoundAsset.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/Entities.h"

namespace {

// Starts the timed sounds and effects of a layer's state as its time passes them, and undoes them
// when the state ends. EffectSingleRun is meant to be called repeatedly: each call looks up the
// (owner, state) pair in these two queues, adds it if absent, and starts what is due but not yet
// marked in the pair. EffectSingleStop removes the pair, and that removal is what lets the same
// events fire on the next entry. The owner-wide and scene-wide functions work on the same queues,
// so a pair's index holds only until a queue changes.
xAnimVFXPool s_vfxPool;
xAnimSFXPool s_sfxPool;

// The cast checks nothing at run time, so a player's Object must be null or point to an
// xEffectAttachIntf.
xEffectAttachIntf* EffectOwnerOf(const xAnimSingle* single)
{
    return single->Play ? static_cast<xEffectAttachIntf*>(single->Play->Object) : nullptr;
}

template <class Pool>
int FindPair(Pool& pool, const xEffectAttachIntf* owner, const xAnimState* state)
{
    // A plain search of the pairs in use; -1 tells the caller to add a pair or that there is
    // nothing to stop.
    for (int k = 0; k < pool.size; ++k)
    {
        if (pool.At(k).owner == owner && pool.At(k).state == state)
            return k;
    }
    return -1;
}

// The running instance of effect i back to the pool; unless `restart`, the
// effect counts as started (it does not start again in this entry).
void ReturnSpawn(xAnimVFXPair& pair, int i, bool restart)
{
    if (pair.spawnPt[i])
        g_game.effectSpawns->ReturnPoolSpawnPoint(pair.spawnPt[i]);
    pair.spawnPt[i] = nullptr;
    if (restart)
        pair.mStarted[i] = false;
}

// Works in three steps: find or add the pair, reset it if the surface changed, then return or
// start each kept effect by the layer's time.
void RunEffects(xAnimSingle* single, xEffectAttachIntf* owner, xAnimState* state)
{
    const Sext::SurfaceGamePlay* surface = owner->GetSurface();
    int k = FindPair(s_vfxPool, owner, state);
    if (k < 0)
    {
        xAnimVFXPair& added = s_vfxPool.Append(); // a full queue recycles its oldest pair
        added.Init();
        added.owner = owner;
        added.state = state;
        k = s_vfxPool.size - 1;
    }
    xAnimVFXPair& pair = s_vfxPool.At(k);
    // A new pair has a null lastSurface, so its first run on a real surface also comes through
    // here, where there is nothing to return yet.
    if (pair.lastSurface != surface)
    {
        for (int i = 0; i < 4; ++i)
            ReturnSpawn(pair, i, true); // they start again on the new surface
    }
    const float t = single->Time;
    const uint32_t count = xAnimKeptEvents(state->mNumVFXEffects);
    for (uint32_t i = 0; i < count; ++i)
    {
        xAnimVFX_Effect& effect = state->VFXEffects[i];
        // Only an effect with an end time above zero is returned here. One running from 0.2 to 0.5
        // goes back on the first run with a time above 0.5, and its started mark stays, so the
        // start test below skips it from then on.
        if (pair.spawnPt[i] && effect.endTime > 0.0f && effect.endTime < t)
        {
            ReturnSpawn(pair, int(i), false);
            continue;
        }
        if (pair.mStarted[i] || effect.startTime > t)
            continue;
        effect.surface = surface;
        xBase* script = xAnimVFXGetSpawn(effect, surface);
        // Without a script the effect is not marked as started, so it is looked up again on the
        // next run. The same holds below when the pool gives no spawn point.
        if (!script)
            continue;
        if (!pair.spawnPt[i])
            pair.spawnPt[i] = g_game.effectSpawns->GetNewPoolSpawnPoint(state->Name);
        if (!pair.spawnPt[i])
            continue;
        pair.mStarted[i] = true;
        // An end time of zero or less means no timed return. The pair then drops its pointer at
        // once, so neither a surface change nor a stop can return an instance that the pool
        // already handles.
        const bool autoReturn = effect.endTime <= 0.0f;
        g_game.effectSpawns->InitSpawn(pair.spawnPt[i], script, owner, owner->GetAttachModel(), -1, autoReturn);
        if (autoReturn)
            pair.spawnPt[i] = nullptr; // the pool takes it back itself
    }
    pair.lastSurface = surface;
}

void RunSounds(xAnimSingle* single, xEffectAttachIntf* owner, xAnimState* state)
{
    int k = FindPair(s_sfxPool, owner, state);
    if (k < 0)
    {
        // The Append below must not run on a full queue, as it would push out a pair whose asset
        // pointers are still needed to stop its sounds. The next run tries again.
        if (s_sfxPool.Full())
            return; // no sound starts for a new (owner, state)
        xAnimSFXPair& added = s_sfxPool.Append();
        added.Init();
        added.owner = owner;
        added.state = state;
        k = s_sfxPool.size - 1;
    }
    xAnimSFXPair& pair = s_sfxPool.At(k);
    const float t = single->Time;
    int slot = 0;
    // The slot is the sound's place in the state's list, so that list must keep its order while
    // the pair exists. Sounds after the fourth are not played.
    for (xAnimSoundEffect* sound = state->SoundEffects; sound && slot < 4; sound = sound->Next, ++slot)
    {
        // The start is strict, unlike that of effects: a sound with start time 0 waits for the
        // first run with a time above 0. An end time of zero or less leaves the window open. The
        // mark is not cleared when the sound finishes, so it plays once for the pair.
        if (!(sound->startTime < t) || !(sound->endTime <= 0.0f || t < sound->endTime) || pair.bIsPlaying[slot])
            continue;
        pair.pSoundAssets[slot] = &sound->SoundAsset;
        // The slot stays unmarked, so a later run inside the window tries the sound again.
        if (!sound->SoundAsset.IsInitialized())
            continue;
        const uint32_t variant = sound->SoundAsset.IsSurfaceDependent() ? static_cast<uint32_t>(sound->surfaceTypeID)
                                                                         : 0xFFFFFFFFu;
        sound->SoundAsset.Play(owner->id, owner->GetSoundPosition(), variant);
        pair.bIsPlaying[slot] = true;
    }
}

void StopVFXPair(xAnimVFXPair& pair)
{
    for (int i = 0; i < 4; ++i)
        ReturnSpawn(pair, i, true);
}

void StopSFXPair(xAnimSFXPair& pair)
{
    for (int i = 0; i < 4; ++i)
    {
        // A sound without stopOnAnimEnd plays on after its pair is gone.
        if (pair.pSoundAssets[i] && pair.pSoundAssets[i]->stopOnAnimEnd)
            pair.pSoundAssets[i]->Stop(pair.owner ? pair.owner->id : 0);
        pair.bIsPlaying[i] = false;
    }
}

// Every pair of the owner stopped and removed.
template <class Pool, class Pair>
void RemoveOwnerPairs(Pool& pool, const xEffectAttachIntf* owner, void (*stop)(Pair&))
{
    // The index moves on only past pairs of other owners. After a removal the same index is tested
    // again, because another pair may now stand there.
    for (int k = 0; k < pool.size;)
    {
        if (pool.At(k).owner != owner)
        {
            ++k;
            continue;
        }
        stop(pool.At(k));
        pool.Remove(k);
    }
}

} // namespace

// Clears what an earlier pair may have left in the queue slot. It does not touch owner and state,
// which the caller sets right afterwards.
void xAnimVFXPair::Init()
{
    lastSurface = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        spawnPt[i] = nullptr;
        mStarted[i] = false;
    }
}

void xAnimSFXPair::Init()
{
    lastSurface = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        pSoundAssets[i] = nullptr;
        bIsPlaying[i] = false;
    }
}

xAnimVFXPool& xAnimVFXPairs()
{
    return s_vfxPool;
}

xAnimSFXPool& xAnimSFXPairs()
{
    return s_sfxPool;
}

xBase* xAnimVFXGetSpawn(const xAnimVFX_Effect& effect, const Sext::SurfaceGamePlay* surface)
{
    if (!effect.spawnSource)
        return nullptr;
    uint64_t id = effect.spawnSource->FXSpawnID.Get();
    // With no surface the overrides are skipped and the effect's own id is used.
    if (surface)
    {
        for (const Sext::AnimVFXSurfaceOverride& o : effect.spawnSource->SurfaceOverrides)
        {
            if (o.surfaceEffectType.get() == surface->VFXType.get())
            {
                id = o.effectID.Get();
                break;
            }
        }
    }
    return zSceneFindObject(id);
}

void EffectSingleRun(xAnimSingle* single)
{
    xAnimState* state = single ? single->State : nullptr;
    xEffectAttachIntf* owner = single ? EffectOwnerOf(single) : nullptr;
    // A state with neither sounds nor effects leaves here, so it takes no place in either queue.
    if (!state || !owner || (!state->SoundEffects && !state->mNumVFXEffects))
        return;
    if (state->mNumVFXEffects)
        RunEffects(single, owner, state);
    RunSounds(single, owner, state);
}

// Pairs are looked up by the layer's current State, so this must be called while that is still the
// state being left.
void EffectSingleStop(xAnimSingle* single)
{
    xAnimState* state = single ? single->State : nullptr;
    xEffectAttachIntf* owner = single ? EffectOwnerOf(single) : nullptr;
    if (!state || !owner || (!state->SoundEffects && !state->mNumVFXEffects))
        return;
    if (const int k = FindPair(s_vfxPool, owner, state); k >= 0)
    {
        StopVFXPair(s_vfxPool.At(k));
        for (uint32_t i = 0; i < xAnimKeptEvents(state->mNumVFXEffects); ++i)
            state->VFXEffects[i].totalTime = 0.0f;
        s_vfxPool.Remove(k);
    }
    if (const int k = FindPair(s_sfxPool, owner, state); k >= 0)
    {
        StopSFXPair(s_sfxPool.At(k));
        for (xAnimSoundEffect* sound = state->SoundEffects; sound; sound = sound->Next)
            sound->totalTime = 0.0f;
        s_sfxPool.Remove(k);
    }
}

void xAnimHandleSoundFXMandDialog(xAnimSingle* single)
{
    xAnimState* state = single ? single->State : nullptr;
    xEffectAttachIntf* owner = single ? EffectOwnerOf(single) : nullptr;
    if (!state)
        return;
    // Triggers work without an owner too: the sound is then addressed by id 0 and gets no
    // position.
    const uint64_t ownerID = owner ? owner->id : 0;
    for (const xAnimSoundFXM& trigger : state->SoundFXMultiples)
    {
        zSoundAssetMultiple* sound = trigger.UID ? g_game.world->PlacedSound(trigger.UID) : nullptr;
        if (!sound)
            continue;
        const xVec3* at = owner ? owner->GetSoundPosition() : nullptr;
        switch (trigger.EventType)
        {
        case 0: sound->Play(ownerID, at, 0xFFFFFFFFu); break;
        case 1:
            // Stopping first makes the sound begin anew for this owner.
            sound->Stop(ownerID);
            sound->Play(ownerID, at, 0xFFFFFFFFu);
            break;
        case 2: sound->KeyOff(ownerID); break;
        case 3: sound->Stop(ownerID); break;
        default: break;
        }
    }
    if (state->TriggerHintSphere)
        g_game.world->RewindHintSphere(state->TriggerHintSphere);
}

void xAnimVFX_RemovePairs(xEffectAttachIntf* owner)
{
    RemoveOwnerPairs(s_vfxPool, owner, StopVFXPair);
}

void xAnimSFX_RemovePairs(xEffectAttachIntf* owner)
{
    RemoveOwnerPairs(s_sfxPool, owner, StopSFXPair);
}

void InitAnimFXInstances()
{
    // Resets the whole storage, not just the pairs in use. Nothing is returned or stopped here, so
    // old pointers are dropped without being followed.
    for (xAnimVFXPair& pair : s_vfxPool.data)
        pair = xAnimVFXPair{};
    for (xAnimSFXPair& pair : s_sfxPool.data)
        pair = xAnimSFXPair{};
    s_vfxPool.Clear();
    s_sfxPool.Clear();
}

void DeInitAnimFXInstances(bool stopAll)
{
    if (stopAll)
    {
        for (int k = 0; k < s_vfxPool.size; ++k)
            StopVFXPair(s_vfxPool.At(k));
        for (int k = 0; k < s_sfxPool.size; ++k)
        {
            xAnimSFXPair& pair = s_sfxPool.At(k);
            for (int i = 0; i < 4; ++i)
            {
                // Goes further than StopSFXPair: stopOnAnimEnd is not asked, and StopAll is not
                // limited to the pair's owner.
                if (pair.pSoundAssets[i])
                    pair.pSoundAssets[i]->StopAll();
                pair.bIsPlaying[i] = false;
            }
        }
    }
    s_vfxPool.Clear();
    s_sfxPool.Clear();
}
