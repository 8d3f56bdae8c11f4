// Ribbon generators and their system instances.
#include "Game/Effects/zRibbon.h"

#include "Core/x/xEvent.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Effects.h"

#include <cstring>
#include <new>

namespace FX::Ribbon {

namespace {

// Turns a ribbon record into a configuration that pooled ribbons run on. Create allocates the
// generator and calls init, which fills config and curveNodes from the record; createRibbon then
// gives config to a ribbon from the pool, and emit adds a joint to that ribbon. SystemInstance
// drives the same steps for one ribbon, from its first emission until UnregisterSelf. init must
// have run before either call, since emit reads asset and createRibbon passes config on.
Util::RTTID_CreateRegistration s_ribbonCreate("Ribbon", &xBaseCreateEntry<Sext::Ribbon, &zRibbon::Create>);

// Looks the record up again by the generator's id and rebuilds the configuration from it. Without
// a manager or a record the old configuration stays. The cast needs no check because init installs
// this callback on zRibbon objects.
int RibbonEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    if (event != eEventDebugReset)
        return 0;
    auto* ribbon = static_cast<zRibbon*>(to);
    const World::EntityManager* manager = World::GetEntityManager();
    if (const auto* asset = manager ? static_cast<const Sext::Ribbon*>(manager->FindAsset(ribbon->id)) : nullptr)
        ribbon->init(asset);
    return 0;
}

} // namespace

World::Entity* zRibbon::Create(World::EntityHandleBase* handle, Sext::Ribbon* asset)
{
    void* block = Memory::AllocGlobalHeap(sizeof(zRibbon), Memory::GlobalHeap, 16, eMemMgrTag_EntityMisc, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(zRibbon));
    auto* ribbon = new (block) zRibbon(handle);
    ribbon->init(asset);
    return ribbon;
}

zRibbon* zRibbon::Find(uint64_t uid)
{
    const World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    return handle ? xBaseCast<zRibbon>(xBaseFromEntity(handle->entity)) : nullptr;
}

void zRibbon::init(const Sext::Ribbon* record)
{
    asset = record;
    xBaseInit(this, &record->base);
    baseType = kType;
    eventFunc = RibbonEventCB;
    const uint32_t count = record->curveNodes.size();
    const uint32_t nodes = count ? count : 1;
    // Multiplied in size_t so that a product past 32 bits can be seen: such a size leaves
    // curveNodes null instead of being cut down to a block too small for the loop below.
    const size_t bytes = size_t{nodes} * sizeof(curve_node);
    curveNodes = bytes <= 0xFFFFFFFFu ? static_cast<curve_node*>(xMemAlloc(Memory::GlobalHeap,
                                                                          static_cast<unsigned int>(bytes), 0,
                                                                          eMemMgrTag_FXRibbon))
                                      : nullptr;
    // Back to defaults first, because the flags below are partly added with |= and a second init
    // must not keep an earlier scroll or flipbook.
    config = xFXRibbon::config_type{};
    if (curveNodes)
    {
        // An empty curve becomes a single node, opaque white at scale 1, so curve_size is at least
        // 1 whenever a curve is set.
        if (count)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                const Sext::RibbonCurveNode& n = record->curveNodes[i];
                curveNodes[i] = {n.time.get(), xColor::FromRGBA(n.color.get()), n.scale.get()};
            }
        }
        else
            curveNodes[0] = {0.0f, {255, 255, 255, 255}, 1.0f};
        config.curve = curveNodes;
        config.curve_size = static_cast<int>(nodes);
    }
    config.width = record->size.get();
    config.life_time = record->life.get();
    config.flags = xFXRibbon::FLAG_STRETCHED;
    config.entity = record->entity.Get();
    const float u = record->uvAnim.U.get(), v = record->uvAnim.V.get();
    if (u != 0.0f || v != 0.0f)
    {
        config.flags |= xFXRibbon::FLAG_SCROLL;
        config.mUVanim = {u, v};
    }
    const float fps = record->uvFlipbook.fps.get();
    const uint32_t rows = record->uvFlipbook.rows.get(), cols = record->uvFlipbook.cols.get();
    // A sheet needs two cells or more to animate: 4 rows by 2 columns at 10 fps gives {10, 4, 2},
    // while 1 by 1 stays still.
    if (fps > 0.0f && rows * cols > 1)
    {
        config.flags |= xFXRibbon::FLAG_FLIPBOOK;
        config.mTexAnim = {fps, static_cast<float>(rows), static_cast<float>(cols)};
    }
}

xFXRibbon* zRibbon::createRibbon()
{
    xFXRibbon* ribbon = zFXRibbonPoolNew();
    if (ribbon)
        ribbon->set_config(&config);
    return ribbon;
}

void zRibbon::emit(xFXRibbon* ribbon, const xMat4x3& m) const
{
    if (!ribbon)
        return;
    if (asset->autoCalcNorm.get())
        ribbon->insert(m.pos);
    else
        ribbon->insert(m.pos, m.up);
}

SystemInstance::SystemInstance(zRibbon* system) : mSystem(system)
{
    mBaseTransform.transform = g_I3;
}

void SystemInstance::emit()
{
    if (!mSystem)
        return;
    // When the pool has none to give, mRibbon stays null and the next emission asks again.
    if (!mRibbon)
        mRibbon = mSystem->createRibbon();
    if (mRibbon)
        mSystem->emit(mRibbon, mBaseTransform.transform);
}

void SystemInstance::SetRunning(bool on)
{
    if (!mRibbon)
        return;
    if (on)
        mRibbon->Reset();
    else
        mRibbon->StartFade();
}

bool SystemInstance::IsRunning() const
{
    // A fading trail still counts as running until its ribbon reports itself empty.
    return mRibbon && !mRibbon->empty();
}

void SystemInstance::UnregisterSelf()
{
    if (!mRibbon)
        return;
    mRibbon->clear();
    zFXRibbonPoolDelete(mRibbon);
}

} // namespace FX::Ribbon
