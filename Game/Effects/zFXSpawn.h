// The effect spawner: the one object through which the game plays a visual
// effect. An effect script is a list of timed events, each naming one effect
// resource (its kind is the asset type of the resource it names) with a start
// time, a duration, random start and stop offsets, a chance and a start sound.
// The spawner starts, places, stops and finishes the resources on a clock of
// its own, loops or ends the whole script, and keeps every resource attached to
// a driver entity, a model bone or a caller-owned position.
//
// An effect is either placed (a scene object of an "FX Spawn Script" or "FX
// Spawn Instance" record, zFXSpawnObjects.h) with tables of its own, or a
// pooled copy from the effect spawn pool (zFXScriptSpawnPtMgr.h) started from a
// placed script as its template, which draws its resources from the scene-wide
// tables. Main thread only.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModelHandle.h"
#include "Game/Effects/zFXResourceKind.h"
#include "Schema/Sext/Effects.h"

#include <cstdint>

class zSoundAssetMultiple;
namespace System {
class JsonWriter;
}

namespace FX {

// Bits of zFXSpawn::mFlags.
enum zFXSpawnFlags : uint32_t
{
    FXSPAWN_PLAYING = 0x1,     // this run's chance passed
    FXSPAWN_SETUP = 0x2,
    FXSPAWN_STARTED = 0x4,
    FXSPAWN_RETURN = 0x8,      // back to the pool once finished
    FXSPAWN_POOLED = 0x20,     // resources from the scene-wide tables
    FXSPAWN_PARSED = 0x40,     // the events' kinds are known
    FXSPAWN_PAUSED = 0x80,
    FXSPAWN_BSP_HIDDEN = 0x100, // hidden by the level geometry's visibility
    FXSPAWN_CLEANED = 0x200,   // no live resources
    FXSPAWN_LOCAL_DPOS = 0x400, // measures its own movement per frame
    FXSPAWN_FINISHING = 0x800,
};

// The rolled start and stop offsets of an event, whole seconds.
struct VarianceValues
{
    // An event whose rolls are not made yet (apart from any roll, -1 included).
    static constexpr int32_t kNotRolled = INT32_MIN;

    int32_t mStart;
    int32_t mStop;
};

// An event's kind (its resource's type id; kFXTypeNoUid, kFXTypeNotFound or
// kFXTypeNoHandle when it names none) and its start sound (null: none).
struct ScriptResource
{
    int32_t mType;
    zSoundAssetMultiple* mSoundAssetMultiple;
};

constexpr int32_t kFXTypeNoUid = -1;
constexpr int32_t kFXTypeNotFound = -2;
constexpr int32_t kFXTypeNoHandle = -3;

// The working copy of a script's settings: the script's own, an "FX Spawn
// Instance"'s, or the template's of a pooled copy.
struct zFXAssetData
{
    xVec3 position;
    xVec3 orientation; // yaw, pitch, roll (radians)
    float cullDistance;
    int32_t cullPriority;
    // Timing, seconds.
    float playTime;  // > 0: the script's length; 0: a cycle, or until its events end; -1: until they end
    float cycleTime; // > 0: the length of one cycle
    bool loop;
    float chance; // that a run plays
    // What the effect follows.
    uint64_t entity;
    float velScale; // how much of the driver's movement emitters inherit
    int32_t bone;
    xVec3 offset;   // the frame's translation when attached
    xVec3 rotation; // the frame's yaw, pitch and roll when attached
    bool autoStart;
    bool volumeScale;

    void Take(const Sext::vec3& pos, const Sext::Rotation3& orient, const Sext::CullingData& culling,
              const Sext::FXTiming& timing, const Sext::FXAttachEntity& attach, bool start);
};

class zFXSpawn : public World::xOGEntity
{
public:
    // A pooled copy plays at most this many events of its template.
    static constexpr uint32_t kPooledEvents = 16;

    explicit zFXSpawn(World::EntityHandleBase* handle);
    ~zFXSpawn() override;

    // --- Placed effects -------------------------------------------------------------
    // The record, the base object from it, the event callback, an identity
    // frame, and per-event arrays for every event of the record (none for null).
    void Construct(Sext::FXSpawn* asset);
    // The per-event arrays for n events (global heap, tag eMemMgrTag_FXScript):
    // every event not started and not rolled. False, with none, when memory is short.
    bool AllocateFXMem(uint32_t n);
    void FreeFXMem();
    // The events answered by placed effects (every other is ignored).
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // --- Pooled copies --------------------------------------------------------------
    // A slot's copy: per-event arrays for 16 events, the scene-wide tables.
    void ConstructPooled();
    // Starts the copy from a placed script (null: it plays nothing and, when
    // self-returning, is freed at its next update). It follows `driver` (its
    // model and `bone`; a negative bone takes the template's), or the position
    // at `driverPos` (with `driverDPos`, the movement its emitters inherit), or
    // stands at `pos` turned by `rot`. The pointers stay the caller's.
    void Init(zFXSpawn* templ, xEffectAttachIntf* driver, World::xOGModelRef* model, int bone, const xVec3* driverPos,
              const xVec3* driverDPos, const xVec3* pos, const xMat3x3* rot, bool autoReturn);

    // --- Playing --------------------------------------------------------------------
    // A new run: set up when not yet, the clock at 0, every event not started;
    // plays when a draw passes the script's chance.
    void Run();
    // One step of `dt` seconds (see the source for its steps).
    void Update(float dt);
    // Stops every event: soft (live particles finish, the effect finishes) or hard.
    void StopAllFX(bool hard);
    void Kill() { StopAllFX(true); }
    // Advances the effect by `seconds` at once, in 1/30 s steps.
    void Preload(float seconds);
    // Every event's resource placed at once in the new frame.
    void SetMat(const xMat4x3& mat);
    void SetVolumeScale(const xVec3& scale) { mScaleBounds = scale; }
    void SetForcedAgeRate(float rate);
    void SetVisible(bool visible);
    void SetPaused(bool paused);
    void SetBSPVisible(bool visible);
    // Every resource released; a pooled copy's table entries given back.
    void Cleanup();
    // Driver, positions and model let go.
    void ReleasePtrs();

    bool Playing() const { return mFlags & FXSPAWN_PLAYING; }
    bool IsSpawnReturnable() const;
    // Every event's resource has finished.
    bool IsFinished() const;

    // The event record of event i (i below mNumEvents).
    const Sext::FXSpawn::ScriptEvent& Event(uint32_t i) const { return mAsset->ScriptEvents[i]; }
    // The kind of event i, null for an event with no resource of its own.
    zFXResourceKind* KindOf(uint32_t i) const;
    // Event i's entry in its kind's table; null for an event without one.
    void* Entry(uint32_t i) const;
    // Places event i's resource: initial at its start and from SetMat, emit
    // from the update.
    void UpdateAttachedFX(uint32_t i, bool initial, bool emit);
    // The world frame of a resource whose frame within the effect is `local`.
    void MatrixUpdate(xMat4x3& out, const xMat4x3& local, bool worldRotation) const;
    // The effect follows something (a driver, a model or a position).
    bool Attached() const;

    // The effect's entry in the state dump: its template, flags, clock and events.
    void WriteState(System::JsonWriter& json) const;

    bool toFree = false; // a self-returning copy has finished: the pool frees it
    bool isFree = false;
    int FXPoolIndex = -1;
    zFXAssetData AssetData{};
    uint32_t memAllocedSize = 0;
    uint32_t mFlags = FXSPAWN_CLEANED;
    uint32_t mNumEvents = 0;
    eFXState* mFxState = nullptr;
    VarianceValues* mVarianceData = nullptr;
    float* mStopTimes = nullptr; // on the cycle clock; -1: none
    int32_t* mLookupList = nullptr; // entry in the kind's table; -1: none
    ScriptResource* mResourceList = nullptr;
    void* mTables[FXKIND_COUNT] = {};
    uint32_t mNumEmittersThatStop = 0;
    Sext::FXSpawn* mAsset = nullptr;
    uint64_t mTemplateID = 0; // a pooled copy's template
    xMat4x3 mBaseTransform{};
    xVec3 mScaleBounds{1, 1, 1};
    xVec3 mLocalDPos{};
    xVec3 mLocalLastPos{};
    const xVec3* mDriverPos = nullptr;
    const xVec3* mDriverDPos = nullptr;
    xEffectAttachIntf* mDriver = nullptr;
    World::xOGModelRefPtr mModel;
    int mAttachBone = -1;
    float mTime = 0.0f; // the cycle clock, seconds
    uint32_t mIterations = 0;

protected:
    // Resolves each event's kind and numbers them per kind; a placed effect's
    // tables from the scene's memory level. Once (FXSPAWN_PARSED).
    void Parse();

private:
    void SetupLocal();
    void ResetMat();
    void UpdateLocalDPos();
    void StartFX(uint32_t i);
    void StopFX(uint32_t i, bool hard);
    void ResetStoppedFX();
    // The resource of event i has finished (an event without one has).
    bool Finished(uint32_t i) const;
    // The events of this run that end by themselves.
    uint32_t CountEmittersThatStop() const;
    // The position of the effect's frame: an identity frame placed as its resources are.
    xVec3 CurrentPosition() const;
    // Steps 1 to 7 of an update; the carry of a new cycle, or a negative value when the update ends.
    float UpdateCycle(float dt);
    void StopEventSounds(bool loopingOnly);
};

// The placed effect an object is (an "FX Spawn Script" or "FX Spawn
// Instance"), or null.
zFXSpawn* zFXSpawnFromBase(xBase* object);

} // namespace FX
