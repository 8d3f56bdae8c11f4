// The effect spawner: set-up, the clock and its events, placement, stops and
// clean-up of placed effects and pooled copies alike.
#include "Game/Effects/zFXSpawn.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/zSoundAsset.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Graphics/StaticBuilder.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/StateDump.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/zFXSpawnObjects.h"
#include "Game/Effects/zShrapnel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace FX {

namespace {

// A pre-warm steps the effect at 30 steps a second.
constexpr float kPreloadStep = 1.0f / 30.0f;
// The driver's movement is inherited only above this share.
constexpr float kMinVelScale = 0.001f;
// The new cycles one update may begin: a cycle time far below a frame would
// otherwise begin one cycle after another without end; the rest of the time is
// dropped.
constexpr int kMaxCyclesPerUpdate = 64;
// Rolled offsets are whole seconds within this (a variance past it is damaged data).
constexpr float kMaxRoll = 1.0e6f;
// The longest pre-warm one request runs (a longer one from damaged data would
// hold the frame for its every step).
constexpr float kMaxPreloadSeconds = 60.0f;

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// Yaw, pitch and roll go into x, y and z in that order, which is how ResetMat hands them on to
// xMat3x3Euler.
xVec3 Vec(const Sext::Rotation3& r)
{
    return {r.yaw.get(), r.pitch.get(), r.roll.get()};
}

// An event's start or stop offset: amplitude times a draw in [-1, 1], in whole
// seconds toward zero (an amplitude under one second gives no offset).
int32_t Roll(float variance)
{
    // The draw is stretched from [0, 1] to [-1, 1]. With a variance of 2.5, a draw of 0.9 gives
    // 2.5 * 0.8 = 2.0, so 2 seconds; a draw of 0.3 gives -1.0, so one second earlier.
    const float r = variance * (2.0f * xrand_GenRandFloat() - 1.0f);
    // Written as a negated "less than" so that NaN also ends up here; the cast below would be
    // undefined for it and for values an int32_t cannot hold.
    if (!(std::fabs(r) < kMaxRoll))
        return 0;
    return static_cast<int32_t>(r);
}

template <class T>
T* AllocEvents(uint32_t n)
{
    // The memory comes back without any constructor run, so AllocateFXMem has to write every
    // element before the arrays are read.
    return static_cast<T*>(Memory::AllocGlobalHeap(static_cast<unsigned long>(n) * sizeof(T), Memory::GlobalHeap,
                                                   eMemMgrTag_FXScript));
}

void FreeBlock(void* p)
{
    // Null is skipped so that FreeFXMem can also clear up a set of arrays of which only some were
    // obtained.
    if (p)
        Memory::FreeGlobalHeap(p, Memory::GlobalHeap);
}

// Twice the extent of the bound of the model's prototype (its geometries'
// boxes together); unit scale when it has none.
xVec3 ModelExtent(World::xOGModel* model)
{
    World::ModelPrototypeEntity* proto = model ? model->GetPrototype() : nullptr;
    // Stays false until a geometry with a box is met. The first box then seeds both corners, as
    // growing from the zeros would wrongly pull the origin into the bound.
    bool any = false;
    float lower[3] = {}, upper[3] = {};
    for (int i = 0; proto && i < proto->proto.geomCount; ++i)
    {
        const Graphics::Builder* builder = proto->proto.GetBuilder(i);
        const Graphics::BroadBound* box = nullptr;
        if (builder && builder->GetNodeType() == Graphics::Node::T_StaticBuilder)
            box = &static_cast<const Graphics::StaticBuilder*>(builder)->geom.bbound;
        else if (builder && builder->GetNodeType() == Graphics::Node::T_SkinBuilder)
            box = &static_cast<const Graphics::SkinBuilder*>(builder)->bbound;
        // Geometries without a builder, or with one of another node type, add nothing to the
        // bound.
        if (!box)
            continue;
        const float lo[3] = {box->lower.x(), box->lower.y(), box->lower.z()};
        const float hi[3] = {box->upper.x(), box->upper.y(), box->upper.z()};
        for (int a = 0; a < 3; ++a)
        {
            lower[a] = any ? std::min(lower[a], lo[a]) : lo[a];
            upper[a] = any ? std::max(upper[a], hi[a]) : hi[a];
        }
        any = true;
    }
    if (!any)
        return {1, 1, 1};
    // A bound from -1 to 3 along an axis gives 2 * 4 = 8 for that axis.
    return {2.0f * (upper[0] - lower[0]), 2.0f * (upper[1] - lower[1]), 2.0f * (upper[2] - lower[2])};
}

} // namespace

// Unpacks the asset's fields into the plain AssetData set. Placement, set-up and timing read them
// there, and Init passes a whole set from a template to a pooled copy by one assignment.
void zFXAssetData::Take(const Sext::vec3& pos, const Sext::Rotation3& orient, const Sext::CullingData& culling,
                        const Sext::FXTiming& timing, const Sext::FXAttachEntity& attach, bool start)
{
    position = Vec(pos);
    orientation = Vec(orient);
    cullDistance = culling.cullDistance.get();
    cullPriority = culling.cullPriority.get();
    playTime = timing.playTime.get();
    cycleTime = timing.cycleTime.get();
    loop = timing.loop.get();
    chance = timing.chance.get();
    entity = attach.entity.Get();
    velScale = attach.velScale.get();
    bone = attach.bone.get();
    offset = Vec(attach.Offset);
    rotation = Vec(attach.Rotation);
    autoStart = start;
    volumeScale = attach.volumeScale.get();
}

zFXSpawn::zFXSpawn(World::EntityHandleBase* handle) : xOGEntity(handle), mBaseTransform(g_I3) {}

zFXSpawn::~zFXSpawn()
{
    FreeFXMem();
}

// --- Construction -------------------------------------------------------------------

void zFXSpawn::Construct(Sext::FXSpawn* asset)
{
    mAsset = asset;
    if (asset)
        xBaseInit(this, &asset->base);
    // The handler receives a plain xBase, so the target is converted back to its spawner first; a
    // target that is no spawner answers 0.
    eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
        zFXSpawn* spawn = zFXSpawnFromBase(to);
        return spawn ? spawn->HandleEvent(from, event, params) : 0;
    };
    mBaseTransform = g_I3;
    mNumEvents = asset ? asset->ScriptEvents.size() : 0;
    // Without its arrays (memory short) the effect plays no events.
    if (!AllocateFXMem(mNumEvents))
        mNumEvents = 0;
}

// All or nothing: either all five arrays hold n elements in their idle state, or none exists and
// false is returned. Zero events count as success with null arrays. Any earlier arrays are freed
// first, so old event state does not survive the call.
bool zFXSpawn::AllocateFXMem(uint32_t n)
{
    FreeFXMem();
    if (n == 0)
        return true;
    mFxState = AllocEvents<eFXState>(n);
    mVarianceData = AllocEvents<VarianceValues>(n);
    mStopTimes = AllocEvents<float>(n);
    mResourceList = AllocEvents<ScriptResource>(n);
    mLookupList = AllocEvents<int32_t>(n);
    if (!mFxState || !mVarianceData || !mStopTimes || !mResourceList || !mLookupList)
    {
        FreeFXMem();
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        mFxState[i] = eNotStarted;
        mVarianceData[i] = {VarianceValues::kNotRolled, VarianceValues::kNotRolled};
        // -1 means that the event has no stop time of its own; UpdateCycle compares with exactly
        // this value.
        mStopTimes[i] = -1.0f;
        mResourceList[i] = {kFXTypeNoUid, nullptr};
        // A lookup of -1 marks an inert event: KindOf and Entry both return null for it.
        mLookupList[i] = -1;
    }
    // Parse checks this length against mNumEvents before it writes to the arrays.
    memAllocedSize = n;
    return true;
}

void zFXSpawn::FreeFXMem()
{
    for (void* p : {static_cast<void*>(mFxState), static_cast<void*>(mVarianceData), static_cast<void*>(mStopTimes),
                    static_cast<void*>(mResourceList), static_cast<void*>(mLookupList)})
        FreeBlock(p);
    // The nulls make a repeated call harmless, and a null mFxState is how Init and WriteState
    // recognise that the arrays are gone.
    mFxState = nullptr;
    mVarianceData = nullptr;
    mStopTimes = nullptr;
    mResourceList = nullptr;
    mLookupList = nullptr;
    memAllocedSize = 0;
}

// A pooled copy owns its per-event arrays but shares the scene-wide resource tables, whose
// addresses are copied here; those tables must therefore exist before the pool is built. If the
// arrays cannot be had now, Init tries again.
void zFXSpawn::ConstructPooled()
{
    AllocateFXMem(kPooledEvents);
    mNumEvents = 0;
    std::memcpy(mTables, zFXSceneTables().tables, sizeof mTables);
}

// --- Parse and set-up ---------------------------------------------------------------

void zFXSpawn::Parse()
{
    // Resolves each event's effect id to a resource kind and an index within that kind, once per
    // effect. Init sets the parsed bit on pooled copies beforehand, because they take over the
    // template's results and would otherwise be given indices that do not belong to the shared
    // tables.
    if ((mFlags & FXSPAWN_PARSED) || memAllocedSize < mNumEvents)
        return;
    World::EntityManager* manager = World::GetEntityManager();
    uint32_t perKind[FXKIND_COUNT] = {};
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        const uint64_t uid = Event(i).effectId.Get();
        World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
        int32_t type = kFXTypeNoUid;
        // Three failures are kept apart: an event with no id, an id with no handle, and a handle
        // whose data is not there. Only a handle with data supplies a real type.
        if (uid)
            type = !handle ? kFXTypeNotFound : !handle->BlobData() ? kFXTypeNoHandle : static_cast<int32_t>(handle->typeID);
        mResourceList[i].mType = type;
        const int kind = zFXKindOfType(type);
        // Indices count separately for each kind: events of kinds A, B, A get 0, 0, 1. The final
        // counts in perKind are the table lengths needed below.
        mLookupList[i] = kind >= 0 ? static_cast<int32_t>(perKind[kind]++) : -1;
        // A shrapnel event without a duration lasts the shrapnel's lifetime,
        // written into the record for every later reader.
        if (kind == FXKIND_SHRAPNEL && !(Event(i).duration.get() > 0.0f))
        {
            // The event lies behind the record's self-relative offset, which the
            // optimiser takes for the 128-byte record itself and so warns of a
            // write past its end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
            const_cast<Sext::FXSpawn::ScriptEvent&>(Event(i)).duration = Shrapnel::zShrapnel_GetLifetime(uid);
#pragma GCC diagnostic pop
        }
    }
    // A placed effect's own tables, exactly as long as its events of each kind.
    if (!(mFlags & FXSPAWN_POOLED))
    {
        for (int kind = 0; kind < FXKIND_COUNT; ++kind)
        {
            // A kind whose entries have size zero gets no table, and its events stay live all the
            // same; Entry simply returns null for them.
            const size_t bytes = perKind[kind] * zFXKindAt(kind).EntrySize();
            // The size is computed in size_t and checked against 32 bits, since the allocator
            // takes an unsigned int and a larger product would be cut short.
            mTables[kind] = bytes && bytes <= 0xFFFFFFFFu
                                ? xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(bytes), 0, eMemMgrTag_FXScript)
                                : nullptr;
            if (!mTables[kind])
            {
                // Without its table (memory short) the kind's events are inert.
                for (uint32_t i = 0; i < mNumEvents; ++i)
                {
                    // The entry size is tested again so that only kinds that need a table lose
                    // their events.
                    if (zFXKindOfType(mResourceList[i].mType) == kind && zFXKindAt(kind).EntrySize())
                        mLookupList[i] = -1;
                }
            }
        }
    }
    mFlags |= FXSPAWN_PARSED;
}

// Null stands for an event that drives nothing: out of range, unresolved, or without an entry.
// Callers must test for it before they use the kind.
zFXResourceKind* zFXSpawn::KindOf(uint32_t i) const
{
    if (i >= mNumEvents || mLookupList[i] < 0)
        return nullptr;
    const int kind = zFXKindOfType(mResourceList[i].mType);
    return kind >= 0 ? &zFXKindAt(kind) : nullptr;
}

void* zFXSpawn::Entry(uint32_t i) const
{
    const int kind = i < mNumEvents && mLookupList[i] >= 0 ? zFXKindOfType(mResourceList[i].mType) : -1;
    if (kind < 0 || !mTables[kind])
        return nullptr;
    // Entries lie packed one after the other: index 3 in a kind with 40-byte entries is at byte
    // 120.
    return static_cast<char*>(mTables[kind]) + static_cast<size_t>(mLookupList[i]) * zFXKindAt(kind).EntrySize();
}

// Counts the events expected to end without outside help, by a duration or by their kind.
// UpdateCycle compares the number of stopped events with this to find the end of the effect or of
// a cycle. An event with a duration counts even when it has no resource.
uint32_t zFXSpawn::CountEmittersThatStop() const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        const zFXResourceKind* kind = KindOf(i);
        if (Event(i).duration.get() > 0.0f || (kind && kind->EndsByItself(*this, i)))
            ++count;
    }
    return count;
}

// Binds the effect to what it follows and then prepares each event's resource. The order matters:
// Parse supplies the kinds, the driver supplies the model and bone, and the choice of movement
// source depends on both.
void zFXSpawn::SetupLocal()
{
    // Clears the cleaned bit, which would otherwise make StopAllFX and Cleanup return at once for
    // this new life.
    mFlags &= ~FXSPAWN_CLEANED;
    Parse();
    // A driver passed to Init wins; the entity named in the data is looked up only when there is
    // none.
    if (!mDriver && AssetData.entity)
    {
        // An object that cannot be attached to fails the cast, and the effect then stays without a
        // driver.
        if (auto* driver = dynamic_cast<xEffectAttachIntf*>(zSceneFindObject(AssetData.entity)))
        {
            mDriver = driver;
            World::xOGModelRef* model = driver->GetAttachModel();
            if (model && model->IsSet())
            {
                mModel = model;
                mAttachBone = AssetData.bone;
            }
        }
    }
    mScaleBounds = {1, 1, 1};
    if (AssetData.volumeScale && mModel.IsSet())
        mScaleBounds = ModelExtent((*mModel).data);
    if (!mDriverDPos && AssetData.velScale > kMinVelScale)
    {
        // With a bone to follow, the driver's own movement is not used, because the bone can move
        // differently; the effect then measures its own movement below.
        if (mDriver && !(mModel.IsSet() && mAttachBone >= 0))
            mDriverDPos = mDriver->GetAttachDPos();
        if (!mDriverDPos)
        {
            // The pointer leads into this same object, and the flag tells UpdateCycle to refresh
            // the value behind it on each step.
            mDriverDPos = &mLocalDPos;
            mFlags |= FXSPAWN_LOCAL_DPOS;
        }
    }
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        if (zFXResourceKind* kind = KindOf(i))
            kind->Setup(*this, i, Entry(i));
    }
    // Counted for this effect's own events and resources (a pooled copy plays
    // only its first events, some of which may have no resource).
    mNumEmittersThatStop = CountEmittersThatStop();
    // Seeds the last position with the present one, so that the first measured movement does not
    // span the whole distance from the origin.
    mLocalLastPos = CurrentPosition();
    mLocalDPos = {};
    mFlags |= FXSPAWN_SETUP;
}

void zFXSpawn::ResetMat()
{
    // A named entity counts as attached even though no driver is bound yet, since Run calls this
    // before SetupLocal looks the entity up.
    const bool attached = mDriver || mDriverPos || mModel.IsSet() || AssetData.entity;
    const xVec3& angles = attached ? AssetData.rotation : AssetData.orientation;
    xMat3x3Euler(&mBaseTransform, angles.x, angles.y, angles.z);
    // For an attached effect the base is an offset relative to its parent; otherwise it is the
    // place in the world.
    mBaseTransform.pos = attached ? AssetData.offset : AssetData.position;
}

// --- Placement ----------------------------------------------------------------------

bool zFXSpawn::Attached() const
{
    return mDriver || mDriverPos || mModel.IsSet();
}

// Combines an event's local frame with the parent and the effect's base. A driver position is
// preferred, then a model bone, then the driver's matrix; with none of them the base stands in
// world space. Callers pass an offset already turned by the base rotation, since only the base
// position is added here.
void zFXSpawn::MatrixUpdate(xMat4x3& out, const xMat4x3& local, bool worldRotation) const
{
    xVec3 extra;
    if (mDriverPos)
    {
        out = local;
        // A driver position carries no orientation, so the parent's axes are the world's.
        out.left = {1, 0, 0};
        out.up = {0, 1, 0};
        out.at = {0, 0, 1};
        out.pos = *mDriverPos + local.pos;
        extra = mBaseTransform.pos;
    }
    else
    {
        xMat4x3 parent;
        const xMat4x3* p = nullptr;
        if (mModel.IsSet() && mAttachBone >= 0)
        {
            xModelGetBoneMatScaled(&parent, (*mModel).data, mAttachBone);
            p = &parent;
        }
        else if (mDriver)
            p = mDriver->GetAttachMat();
        // Also covers a driver that returns no matrix: the effect is then placed as if it had no
        // parent.
        if (p)
        {
            xMat4x3Mul(&out, &local, p);
            // The base offset is turned with the parent, so it keeps its place relative to a
            // turning driver.
            xMat3x3RMulVec(&extra, p, &mBaseTransform.pos);
        }
        else
        {
            out = local;
            extra = mBaseTransform.pos;
        }
    }
    // With no parent, no rotation, a base at (0, 2, 0) and an event offset of (1, 0, 0), the event
    // lands at (1, 2, 0).
    out.pos += extra;
    // A world-rotated event keeps its own angles whatever its parent and base do; its position
    // still follows them.
    if (worldRotation)
        static_cast<xMat3x3&>(out) = static_cast<const xMat3x3&>(local);
    else
    {
        xMat3x3 turned;
        xMat3x3Mul(&turned, &out, &mBaseTransform);
        static_cast<xMat3x3&>(out) = turned;
    }
}

xVec3 zFXSpawn::CurrentPosition() const
{
    xMat4x3 frame;
    MatrixUpdate(frame, g_I3, false);
    return frame.pos;
}

void zFXSpawn::UpdateAttachedFX(uint32_t i, bool initial, bool emit)
{
    zFXResourceKind* kind = KindOf(i);
    // An unattached effect does not move by itself, so its events are placed once at their start,
    // except for kinds that ask to be placed on each update.
    if (!kind || (!Attached() && !initial && !kind->PlacedWhenUnattached()))
        return;
    const Sext::FXSpawn::ScriptEvent& event = Event(i);
    xMat4x3 local;
    xMat3x3Euler(&local, event.rotation.yaw.get(), event.rotation.pitch.get(), event.rotation.roll.get());
    const xVec3 offset = Vec(event.offset);
    xMat3x3RMulVec(&local.pos, &mBaseTransform, &offset);
    xMat4x3 frame;
    MatrixUpdate(frame, local, event.worldRotation.get());
    kind->Update(*this, i, Entry(i), frame, initial, emit);
}

// Movement is the difference from the previous call, so a second call within the same step would
// leave a movement of zero.
void zFXSpawn::UpdateLocalDPos()
{
    const xVec3 at = CurrentPosition();
    mLocalDPos = at - mLocalLastPos;
    mLocalLastPos = at;
}

void zFXSpawn::SetMat(const xMat4x3& mat)
{
    mBaseTransform = mat;
    // Events are placed again as if starting, because an unattached effect would otherwise ignore
    // the new matrix.
    for (uint32_t i = 0; i < mNumEvents; ++i)
        UpdateAttachedFX(i, true, true);
}

// --- Running ------------------------------------------------------------------------

void zFXSpawn::Run()
{
    // Set-up happens only when it is missing. Init has done it before it calls Run, which keeps
    // ResetMat from overwriting the position and rotation its caller gave.
    if (!(mFlags & FXSPAWN_SETUP))
    {
        ResetMat();
        SetupLocal();
    }
    mIterations = 0;
    mTime = 0.0f;
    for (uint32_t i = 0; i < mNumEvents; ++i)
        mFxState[i] = eNotStarted;
    mFlags = (mFlags & ~FXSPAWN_FINISHING) | FXSPAWN_STARTED;
    // A failed draw leaves the playing bit as it was: an idle effect stays
    // silent for this run, one still finishing (started again by "On") plays on.
    if (xrand_GenRandFloat() <= AssetData.chance)
        mFlags |= FXSPAWN_PLAYING;
}

bool zFXSpawn::Finished(uint32_t i) const
{
    const zFXResourceKind* kind = KindOf(i);
    // An event without a kind has nothing left to wait for. An effect with no events is therefore
    // finished too, and its soft stop ends at the next update.
    return !kind || kind->Finished(*this, i, Entry(i));
}

bool zFXSpawn::IsFinished() const
{
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        if (!Finished(i))
            return false;
    }
    return true;
}

bool zFXSpawn::IsSpawnReturnable() const
{
    // The return bit alone is not enough: a copy taken from the pool but not yet initialised must
    // not be freed under its new owner.
    return (mFlags & FXSPAWN_RETURN) && (mFlags & (FXSPAWN_SETUP | FXSPAWN_STARTED));
}

void zFXSpawn::Update(float dt)
{
    // A new cycle's carry runs at once, one cycle after the other.
    for (int cycles = 0; cycles <= kMaxCyclesPerUpdate; ++cycles)
    {
        // With a cycle time of 0.5 and a step of 1.2, the first pass leaves 0.7, the second 0.2,
        // and the third uses that up and returns -1.
        dt = UpdateCycle(dt);
        if (!(dt > 0.0f))
            return;
    }
}

// Advances one cycle and returns the time left over for the next one, or -1 when there is none.
// The early exits come first so that a stopped, paused or hidden effect neither ages nor starts
// events.
float zFXSpawn::UpdateCycle(float dt)
{
    // 1. Not playing or not set up: a self-returning copy asks to be freed.
    if ((mFlags & (FXSPAWN_PLAYING | FXSPAWN_SETUP)) != (FXSPAWN_PLAYING | FXSPAWN_SETUP))
    {
        if (IsSpawnReturnable())
            toFree = true;
        return -1.0f;
    }
    // 2. A soft stop ends once every resource has finished.
    if ((mFlags & FXSPAWN_FINISHING) && IsFinished())
    {
        mFlags &= ~(FXSPAWN_FINISHING | FXSPAWN_PLAYING);
        if (IsSpawnReturnable())
            toFree = true;
        return -1.0f;
    }
    // 3. The clock stands still while paused or hidden.
    if (mFlags & (FXSPAWN_PAUSED | FXSPAWN_BSP_HIDDEN))
        return -1.0f;
    // 4.
    mTime += dt;
    // Measured before the event loop, so that mLocalDPos holds this step's movement when the kinds
    // are updated.
    if (mFlags & FXSPAWN_LOCAL_DPOS)
        UpdateLocalDPos();
    // 5. Each event in order.
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        const Sext::FXSpawn::ScriptEvent& event = Event(i);
        switch (mFxState[i])
        {
        case eNotStarted:
        {
            VarianceValues& rolls = mVarianceData[i];
            // The chance is drawn and the offsets are rolled once per cycle. Without this test an
            // event waiting for its start would draw again on each update and almost surely fail
            // in the end.
            if (rolls.mStart == VarianceValues::kNotRolled)
            {
                if (xrand_GenRandFloat() > event.chance.get())
                {
                    // An event that lost its draw counts as stopped, so it does not hold up the
                    // end of the effect.
                    mFxState[i] = eStopped;
                    break;
                }
                rolls.mStart = Roll(event.startVariance.get());
                rolls.mStop = Roll(event.stopVariance.get());
            }
            const float start = event.startTime.get() + static_cast<float>(rolls.mStart);
            if (mTime >= start)
            {
                const float duration = event.duration.get();
                // Start 2 rolled by +1 and duration 3 rolled by -1 give a start at 3 and a stop
                // time of 3 + 3 - 1 = 5.
                mStopTimes[i] = duration > 0.0f ? start + duration + static_cast<float>(rolls.mStop) : -1.0f;
                // Placement comes before the start, so that the resource begins where the event
                // belongs and its sound has a position.
                UpdateAttachedFX(i, true, true);
                StartFX(i);
            }
            break;
        }
        case eRunning:
        {
            UpdateAttachedFX(i, false, true);
            const float stop = mStopTimes[i];
            const bool timedOut = stop > 0.0f && stop < mTime;
            // An event without a duration is ended by the cycle time, but only when the play time
            // is not negative; under a negative play time it runs on.
            const bool cycleOver = stop == -1.0f && AssetData.playTime >= 0.0f && AssetData.cycleTime > 0.0f &&
                                   AssetData.cycleTime < mTime;
            if (timedOut || cycleOver)
                StopFX(i, false);
            break;
        }
        case eFinishing:
            // A stopped event whose resource is still dying away keeps following its parent until
            // the kind reports it finished.
            UpdateAttachedFX(i, false, true);
            if (Finished(i))
                mFxState[i] = eStopped;
            break;
        case eStopped: break;
        }
    }
    // 6.
    if (mFlags & FXSPAWN_FINISHING)
        return -1.0f;
    // 7. The whole effect's end.
    uint32_t stopped = 0;
    for (uint32_t i = 0; i < mNumEvents; ++i)
        stopped += mFxState[i] == eStopped;
    const uint32_t selfEnding = mNumEmittersThatStop;
    const float playTime = AssetData.playTime;
    const float cycleTime = AssetData.cycleTime;
    const bool loop = AssetData.loop;
    // At least one event must have stopped, so an effect in which nothing can end by itself does
    // not count as ended when both numbers are zero.
    const bool allEnded = stopped != 0 && stopped == selfEnding;
    // A play time of -1 ends an unlooped effect when its self-ending events are done. A positive
    // one limits the total over all cycles: cycle time 2, 3 cycles done and a clock of 1.5 make
    // 7.5, which is past a play time of 7. Zero means a single cycle, ended by the cycle time or,
    // without one, by the events.
    if ((selfEnding != 0 && stopped == selfEnding && !loop && playTime == -1.0f) ||
        (playTime > 0.0f && cycleTime * static_cast<float>(mIterations) + mTime > playTime) ||
        (playTime == 0.0f && !loop && ((cycleTime > 0.0f && cycleTime < mTime) || (cycleTime <= 0.0f && allEnded))))
    {
        // This is a soft stop: the effect goes on updating until step 2 finds its resources
        // finished.
        StopAllFX(false);
        return -1.0f;
    }
    // 8. A new cycle.
    if (!loop)
        return -1.0f;
    float carry = 0.0f;
    if (cycleTime <= 0.0f && allEnded)
        carry = 0.0f;
    else if (cycleTime > 0.0f && mTime > cycleTime)
        carry = mTime - cycleTime;
    else
        return -1.0f;
    mTime = 0.0f;
    ++mIterations;
    // Only events that have ended are made ready again; one still running carries over into the
    // new cycle without a restart.
    ResetStoppedFX();
    for (uint32_t i = 0; i < mNumEvents; ++i)
        mVarianceData[i] = {VarianceValues::kNotRolled, VarianceValues::kNotRolled};
    return carry > 0.0f ? carry : -1.0f;
}

void zFXSpawn::StartFX(uint32_t i)
{
    // An event without a resource stays in the running state, so its duration still elapses and it
    // is counted as stopped at the right time.
    mFxState[i] = eRunning;
    zFXResourceKind* kind = KindOf(i);
    if (!kind)
        return;
    void* entry = Entry(i);
    mFxState[i] = kind->Start(*this, i, entry);
    xVec3 at;
    if (zSoundAssetMultiple* sound = mResourceList[i].mSoundAssetMultiple)
    {
        // The sound is played under the effect's id, which is what StopEventSounds later uses to
        // stop it.
        if (kind->SoundPosition(*this, i, entry, at))
            sound->Play(id, &at, 0xFFFFFFFF);
    }
}

void zFXSpawn::StopFX(uint32_t i, bool hard)
{
    if (mFxState[i] != eRunning && mFxState[i] != eFinishing)
        return;
    // Forgetting the rolls makes a later start of this event draw its chance and offsets afresh.
    mVarianceData[i] = {VarianceValues::kNotRolled, VarianceValues::kNotRolled};
    if (zFXResourceKind* kind = KindOf(i))
        kind->Stop(*this, i, Entry(i), hard);
    // A resource that outlives the stop leaves the event finishing, and UpdateCycle then waits for
    // it.
    mFxState[i] = Finished(i) ? eStopped : eFinishing;
}

void zFXSpawn::StopEventSounds(bool loopingOnly)
{
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        zSoundAssetMultiple* sound = mResourceList[i].mSoundAssetMultiple;
        if (sound && (!loopingOnly || sound->IsLooping()))
            sound->Stop(id);
    }
}

void zFXSpawn::StopAllFX(bool hard)
{
    // After Cleanup a pooled copy's entries may belong to another copy, so they must not be
    // touched through this one.
    if (mFlags & FXSPAWN_CLEANED)
        return;
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        if (mFxState[i] == eRunning || mFxState[i] == eFinishing)
            StopFX(i, hard);
        else
            mFxState[i] = eStopped;
    }
    // One-shot sounds play out.
    StopEventSounds(true);
    // After a hard stop the next update finds the effect not playing and lets a self-returning
    // copy ask to be freed. A soft stop keeps it playing until its resources are done.
    if (hard)
        mFlags &= ~FXSPAWN_PLAYING;
    else
        mFlags |= FXSPAWN_FINISHING;
}

void zFXSpawn::ResetStoppedFX()
{
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        const eFXState state = mFxState[i];
        // Running and finishing events are asked directly as well, because a resource may have
        // ended since its state was last updated.
        if (state == eStopped || ((state == eRunning || state == eFinishing) && Finished(i)))
            mFxState[i] = eNotStarted;
    }
}

void zFXSpawn::Preload(float seconds)
{
    const float total = std::min(seconds, kMaxPreloadSeconds);
    for (float t = 0.0f; t < total; t += kPreloadStep)
    {
        // The effect's clock moves first, so that events starting in this step are pre-warmed by
        // it too. A request for 2 seconds takes about 60 such steps; zero or less takes none.
        Update(kPreloadStep);
        for (uint32_t i = 0; i < mNumEvents; ++i)
        {
            zFXResourceKind* kind = KindOf(i);
            if (kind && (mFxState[i] == eRunning || mFxState[i] == eFinishing))
                kind->PreloadStep(*this, i, Entry(i), kPreloadStep);
        }
    }
}

void zFXSpawn::SetForcedAgeRate(float rate)
{
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        if (zFXResourceKind* kind = KindOf(i))
            kind->SetForcedAgeRate(*this, i, Entry(i), rate);
    }
}

// --- Visibility and pause -----------------------------------------------------------

void zFXSpawn::SetVisible(bool visible)
{
    // Resources are touched only while the effect is set up and playing; the pause and hidden bits
    // are kept by the callers in any case.
    if ((mFlags & (FXSPAWN_PLAYING | FXSPAWN_SETUP)) != (FXSPAWN_PLAYING | FXSPAWN_SETUP))
        return;
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        if (zFXResourceKind* kind = KindOf(i))
            kind->SetVisible(*this, i, Entry(i), visible);
    }
}

void zFXSpawn::SetPaused(bool paused)
{
    if (paused == ((mFlags & FXSPAWN_PAUSED) != 0))
        return;
    mFlags = paused ? mFlags | FXSPAWN_PAUSED : mFlags & ~FXSPAWN_PAUSED;
    // Pause and scene visibility hide the effect independently: ending a pause must not show an
    // effect that is still hidden for the other reason.
    if (!(mFlags & FXSPAWN_BSP_HIDDEN))
        SetVisible(!paused);
}

void zFXSpawn::SetBSPVisible(bool visible)
{
    if (visible == !(mFlags & FXSPAWN_BSP_HIDDEN))
        return;
    if (visible)
        mFlags &= ~FXSPAWN_BSP_HIDDEN;
    else
    {
        // The sounds stopped here are not played again when the effect shows:
        // events that start later play theirs.
        mFlags |= FXSPAWN_BSP_HIDDEN;
        StopEventSounds(false);
    }
    // The same rule from the other side: a paused effect stays unseen until the pause ends.
    if (!(mFlags & FXSPAWN_PAUSED))
        SetVisible(visible);
}

// --- Pooled copies ------------------------------------------------------------------

void zFXSpawn::Init(zFXSpawn* templ, xEffectAttachIntf* driver, World::xOGModelRef* model, int bone,
                    const xVec3* driverPos, const xVec3* driverDPos, const xVec3* pos, const xMat3x3* rot,
                    bool autoReturn)
{
    // 1.
    Cleanup();
    // A scene reset frees the arrays of the pool's slots, so they are obtained again at the first
    // use afterwards.
    if (!mFxState)
        AllocateFXMem(kPooledEvents);
    xBaseInit(this);
    // The count may drop only now: the Cleanup above needed the old one to give back the entries
    // of the previous play.
    mNumEvents = 0;
    mAsset = nullptr;
    mTemplateID = 0;
    mIterations = 0;
    mTime = 0.0f;
    toFree = false;
    // 4.
    mFlags = FXSPAWN_POOLED | FXSPAWN_PARSED | (autoReturn ? uint32_t{FXSPAWN_RETURN} : 0u);
    if (!templ || !templ->mAsset || !mFxState)
    {
        // Nothing to play: started, so that a self-returning copy is freed at
        // its next update and a kept one when its caller hands it back.
        mFlags |= FXSPAWN_STARTED;
        return;
    }
    // 2.
    mAsset = templ->mAsset;
    mTemplateID = templ->id;
    AssetData = templ->AssetData;
    mDriver = driver;
    mDriverPos = driverPos;
    mDriverDPos = driverDPos;
    // The copy takes a model only if one is set, so SetupLocal and MatrixUpdate can rely on
    // mModel.IsSet().
    if (model && model->IsSet())
        mModel = model;
    // 3.
    mAttachBone = mModel.IsSet() && bone < 0 ? templ->AssetData.bone : bone;
    // MatrixUpdate follows a model only through a bone of 0 or more. With a model as the sole
    // parent and -1 from both caller and template, bone 0 is taken, as the model would otherwise
    // be ignored.
    if (mAttachBone == -1 && mModel.IsSet() && !mDriver && !mDriverPos)
        mAttachBone = 0;
    // 5.
    templ->Parse();
    // The template is parsed first so that its kinds can be copied. Events beyond kPooledEvents
    // are left out, because the copy's arrays have no room for them.
    mNumEvents = std::min(templ->mNumEvents, kPooledEvents);
    zFXSceneWideTables& scene = zFXSceneTables();
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        mResourceList[i] = templ->mResourceList[i];
        mFxState[i] = eNotStarted;
        mVarianceData[i] = {VarianceValues::kNotRolled, VarianceValues::kNotRolled};
        mStopTimes[i] = -1.0f;
        const int kind = zFXKindOfType(mResourceList[i].mType);
        int32_t entry = -1;
        // A kind without a scene-wide pool gives no entry, so its events stay inert in this copy.
        if (kind >= 0 && scene.pools[kind].mSize)
        {
            entry = static_cast<int32_t>(scene.pools[kind].Get());
            // An exhausted kind lends its reserve entry 0 to one copy at a
            // time: a second copy would drive the same resource, so its event
            // is left inert.
            if (entry == 0)
            {
                if (scene.reserveInUse[kind])
                    entry = -1;
                else
                    scene.reserveInUse[kind] = true;
            }
        }
        // The number is also the index into the shared table, so it must be given back in Cleanup
        // exactly once.
        mLookupList[i] = entry;
    }
    // 7.
    ResetMat();
    // The caller's rotation and position each replace their part of the template's placement;
    // whichever is null keeps the template's.
    if (rot)
        static_cast<xMat3x3&>(mBaseTransform) = *rot;
    if (pos)
        mBaseTransform.pos = *pos;
    // 8. Each slot plays its sounds under an id of its own.
    id = (templ->id & 0x0000FFFFFFFFFFFFull) | (static_cast<uint64_t>(FXPoolIndex & 0xFFFF) << 48);
    // 9.
    SetupLocal();
    // Set-up is already done, so this only resets the clock and event states and draws the
    // effect's chance.
    Run();
}

// Lets go of whatever the effect follows, so that a driver or vector owned by others can disappear
// while the resources finish. The movement pointer goes too, along with the flag that would keep
// measuring for it.
void zFXSpawn::ReleasePtrs()
{
    mDriver = nullptr;
    mDriverPos = nullptr;
    mDriverDPos = nullptr;
    mModel.decRef();
    mFlags &= ~FXSPAWN_LOCAL_DPOS;
    mLocalDPos = {};
}

void zFXSpawn::Cleanup()
{
    // A second pass would give the same pool numbers back twice, and two copies could then be
    // handed one entry.
    if (mFlags & FXSPAWN_CLEANED)
        return;
    ReleasePtrs();
    zFXSceneWideTables& scene = zFXSceneTables();
    for (uint32_t i = 0; i < mNumEvents; ++i)
    {
        // The kind is released before the lookup is cleared, since KindOf and Entry find the
        // resource through it.
        if (zFXResourceKind* kind = KindOf(i))
            kind->Release(*this, i, Entry(i));
        // A placed effect keeps its lookup and its own tables, so a later Run can set it up again
        // without another parse.
        if (!(mFlags & FXSPAWN_POOLED))
            continue;
        mResourceList[i].mSoundAssetMultiple = nullptr;
        const int kind = zFXKindOfType(mResourceList[i].mType);
        // Numbers above 0 go back to the kind's pool, 0 frees the reserve entry for the next copy,
        // and -1 means that nothing was lent.
        if (kind >= 0 && mLookupList[i] > 0)
            scene.pools[kind].Release(static_cast<uint32_t>(mLookupList[i]));
        else if (kind >= 0 && mLookupList[i] == 0)
            scene.reserveInUse[kind] = false;
        mLookupList[i] = -1;
    }
    // Without the set-up bit, Run prepares the effect again before it can play.
    mFlags = (mFlags & ~FXSPAWN_SETUP) | FXSPAWN_CLEANED;
}

// --- The state dump -----------------------------------------------------------------

void zFXSpawn::WriteState(System::JsonWriter& json) const
{
    // Writes keys only; the caller must have opened the enclosing object, as the pool's DumpState
    // does for each slot.
    json.Key("template");
    // A pooled copy's own id has its slot number in the top 16 bits, so the template's id is
    // written to show which effect it plays.
    json.Hex(mFlags & FXSPAWN_POOLED ? mTemplateID : id);
    json.Key("flags");
    json.Hex(mFlags);
    json.Key("time");
    json.Float(mTime);
    json.Key("iterations");
    json.Int(mIterations);
    json.Key("events");
    json.BeginArray();
    for (uint32_t i = 0; mFxState && i < mNumEvents; ++i)
    {
        json.BeginObject();
        json.Key("state");
        json.Int(mFxState[i]);
        json.Key("kind");
        json.Int(mResourceList[i].mType);
        json.EndObject();
    }
    json.EndArray();
}

zFXSpawn* zFXSpawnFromBase(xBase* object)
{
    if (!object)
        return nullptr;
    // The two classes of effect object are tried in turn; a null object is answered before either
    // cast.
    if (auto* script = xBaseCast<zFXSpawnObject>(object))
        return script;
    return xBaseCast<zFXInstance>(object);
}

} // namespace FX
