// Decal generators: the recipe from the record, the emit rate and the
// emissions into the decal store.
#include "Game/Effects/zDecal.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Effects.h"

#include <cstring>
#include <new>

namespace {

// Turns a decal record into an emission recipe and passes it to xDecal when a caller asks for a
// decal. Create builds the object and runs init, which copies the record's values and the curve
// into emitInfo; both emit overloads then look up the immediate model and consult the nextEmit
// timer. The timer runs down only when an emission is asked for, not by itself each frame. A debug
// reset event runs init again on the same object. Both emit overloads need a record from init,
// because the rate and the model's uid are read from it each time.
Util::RTTID_CreateRegistration s_decalCreate("Decal", &xBaseCreateEntry<Sext::Decal, &zDecal::Create>);

// Lives below this make decals of one drawn frame.
constexpr float kOneFrameLife = 0.001f;
// Red, green, blue, alpha and the two scales. With its time in front a key takes 7 floats, so 3
// nodes need 21 floats, or 84 bytes.
constexpr int kCurveValues = 6;

int DecalEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    if (event != eEventDebugReset)
        return 0;
    auto* decal = static_cast<zDecal*>(to);
    const World::EntityManager* manager = World::GetEntityManager();
    // The record is looked up afresh by id; if it cannot be found, the recipe stays as it was.
    if (const auto* asset = manager ? static_cast<const Sext::Decal*>(manager->FindAsset(decal->id)) : nullptr)
        decal->init(asset);
    return 0;
}

} // namespace

World::Entity* zDecal::Create(World::EntityHandleBase* handle, Sext::Decal* asset)
{
    void* block = Memory::AllocGlobalHeap(sizeof(zDecal), Memory::GlobalHeap, 16, eMemMgrTag_EntityMisc, false);
    if (!block)
        return nullptr;
    // This must come before the placement new, as clearing afterwards would wipe what the
    // constructor wrote.
    std::memset(block, 0, sizeof(zDecal));
    auto* decal = new (block) zDecal(handle);
    decal->init(asset);
    return decal;
}

zDecal* zDecal::Find(uint64_t uid)
{
    const World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    return handle ? xBaseCast<zDecal>(xBaseFromEntity(handle->entity)) : nullptr;
}

void zDecal::init(const Sext::Decal* record)
{
    asset = record;
    nextEmit = 0.0f;
    xBaseInit(this, &record->base);
    eventFunc = DecalEventCB;
    baseType = kType;
    // A fresh context also discards the cached entity and any height given through setHeight.
    emitInfo = xDecal::emit_context{};
    emitInfo.flags = xDecal::FLAG_CURVE_COLOR | xDecal::FLAG_CURVE_SCALE;
    emitInfo.life = record->life.get();
    // Written as a negation so that NaN takes this branch too. A life of 0.0005 becomes 1 with the
    // one-frame flag; exactly kOneFrameLife stays as it is.
    if (!(emitInfo.life >= kOneFrameLife))
    {
        emitInfo.life = 1.0f;
        emitInfo.flags = xDecal::FLAG_CURVE_COLOR | xDecal::FLAG_CURVE_SCALE | xDecal::FLAG_ONE_FRAME;
    }
    const float range = record->range.get();
    emitInfo.max_dist = range > 0.0f ? range : kDefaultRange;
    emitInfo.uv[0] = {0.0f, 0.0f};
    emitInfo.uv[1] = {1.0f, 1.0f};
    emitInfo.size = {record->width.get(), record->height.get()};
    emitInfo.sizeVariation = {record->Variance.widthVar.get(), record->Variance.heightVar.get()};
    emitInfo.animRows = record->animRows.get();
    emitInfo.animCols = record->animCols.get();
    emitInfo.fps = record->fps.get();
    emitInfo.animTime = record->animTime.get();
    if (record->randomStart.get())
        emitInfo.flags |= xDecal::FLAG_RANDOM_START;
    if (record->Variance.randRotation.get())
        emitInfo.flags |= xDecal::FLAG_RANDOM_ROTATION;
    if (record->Variance.varianceLocked.get())
        emitInfo.flags |= xDecal::FLAG_LOCKED_VARIATION;
    curve = xResponseCurve{};
    const uint32_t count = record->curveNodes.size();
    const size_t floats = size_t{count} * (kCurveValues + 1);
    // The size is checked before it is narrowed to unsigned int. With no nodes, or a failed
    // allocation, the recipe is left without this curve.
    auto* nodes = count && floats * sizeof(float) <= 0xFFFFFFFFu
                      ? static_cast<float*>(xMemAlloc(Memory::GlobalHeap, static_cast<unsigned int>(floats * sizeof(float)),
                                                      0, eMemMgrTag_Decal))
                      : nullptr;
    if (nodes)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Sext::DecalCurveNode& n = record->curveNodes[i];
            float* out = nodes + i * (kCurveValues + 1);
            out[0] = n.time.get();
            out[1] = n.red.get();
            out[2] = n.green.get();
            out[3] = n.blue.get();
            out[4] = n.alpha.get();
            out[5] = n.scaleX.get();
            out[6] = n.scaleY.get();
        }
        curve.reset(kCurveValues, nodes, count);
        // The recipe points into this very object, so a zDecal must not be copied or moved
        // bytewise.
        emitInfo.curve = &curve;
    }
}

void zDecal::FindEntity()
{
    // A failed lookup leaves null here, so the next emission tries again.
    if (emitInfo.entity)
        return;
    const World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = manager ? manager->FindHandle(asset->entity.Get()) : nullptr;
    emitInfo.entity = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
}

bool zDecal::RateAllows()
{
    const float rate = asset->emitRate.get();
    // A zero, negative or NaN rate means no limit, and the timer is left alone.
    if (!(rate > 0.0f))
        return true;
    nextEmit -= xglobals->update_dt;
    if (!(nextEmit <= 0.0f))
        return false;
    // Adding keeps the overshoot. At rate 4 and 0.1 s steps from 0, the timer reaches -0.1 and
    // emits, goes to 0.15, then 0.05 without emitting, then -0.05 and emits again.
    nextEmit += 1.0f / rate;
    return true;
}

xDecal::decal_instance* zDecal::emit(const xMat4x3& mat, const xMat4x3* driver, bool force)
{
    FindEntity();
    // A forced emission skips RateAllows altogether, so it does not move the timer.
    if (!force && !RateAllows())
        return nullptr;
    return xDecal::emit(emitInfo, mat, xDecal::WHERE_LEVEL | 0x6, driver);
}

void zDecal::emit(const xMat4x3& mat, World::xOGModelRef* model)
{
    FindEntity();
    // The rate is asked first, so the timer moves on even when there is no model to emit on.
    if (!RateAllows() || !model || !model->data)
        return;
    xDecal::emit_model(emitInfo, mat, model, &model->data->Mat, nullptr);
}
