// The stand-in tiki: placed, solid and asked by the hero's hammer.
#include "Game/WorldObjects/zTiki.h"

#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Entities/zDestructible.h"
#include "Schema/Sext/InteractiveObjects.h"

namespace {

// The destructibles' hit filter bits of the hero's hammer, plain and buffed.
constexpr uint32_t kHammerFlag = 0x20000;
constexpr uint32_t kBuffedHammerFlag = 0x100000;

Util::RTTID_CreateRegistration s_tikiCreate("Tiki", &xBaseCreateEntry<Sext::zTikiAsset, &zTiki::Create>);

} // namespace

World::Entity* zTiki::Create(World::EntityHandleBase* handle, Sext::zTikiAsset* asset)
{
    zTiki* tiki = xBaseNew<zTiki>(handle);
    if (!tiki)
        return nullptr;
    tiki->asset = asset;
    xBaseInit(tiki, &asset->base);
    tiki->linkArray = &asset->EventLinksNew;
    xPlacementFinite("Tiki", asset->base.id.Get(), {"Orientation", asset->Orientation, "Pos", asset->Pos});
    const xVec3 pos{asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
    tiki->placed.Place(tiki, asset->modelInstance, pos, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(),
                       asset->Orientation.roll.get(), World::ModelInstanceArticle::eCastSimpleShadowIfNeeded);
    if (const uint64_t definition = asset->destructible.Get())
        zDestructible_Init(definition, tiki->destructible, tiki,
                           uint32_t(asset->modelInstance.modelPrototypeID.Get() & 0xFFFFFFFF));
    return tiki;
}

zTiki::~zTiki()
{
    placed.StopPhysics();
}

void zTiki::Reset()
{
    xBaseReset(this, &asset->base);
    // A hovering tiki is carried as a key-framed object; the others stand on
    // the tikis' layer.
    placed.StartPhysics(this, asset->modelInstance, asset->hover.get() ? eKeyFrameObjLayer : eTikisLayer);
}

bool zTiki::CheckHammerRecoil(bool heroBuffed) const
{
    if (asset->type.get() == Sext::TikiType::Fluid)
        return true;
    if (!destructible)
        return false;
    return (destructible->hitTypeFilter & (heroBuffed ? kBuffedHammerFlag : kHammerFlag)) == 0;
}

xVec3 zTiki::GetCenter() const
{
    const World::xOGModel* model = ogModel.data;
    if (!model)
        return {asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get()};
    const float yScale = model->Scale.x == 0.0f ? 1.0f : model->Scale.y;
    return model->Mat.pos + model->Mat.up * (0.5f * yScale);
}

void zTiki::DumpState(System::JsonWriter& json) const
{
    json.Key("tikiType");
    json.Int(static_cast<int32_t>(asset->type.get()));
    json.Key("solid");
    json.Bool(placed.body && xHavok_InSimWorld(placed.body));
    zDestructible_DumpState(json, destructible);
}
