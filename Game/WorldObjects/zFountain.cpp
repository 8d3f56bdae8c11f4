// Fountains: the hero's fill and push within the radius, the effect, the
// collision switch and riding.
#include "Game/WorldObjects/zFountain.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Shared/Assets/BigEndian.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Schema/Sext/InteractiveObjects.h"

namespace {

// Runs a placed fluid source that tops up the hero's hose and sends the hero a directional push
// while it is on and the hero is in range. Create ties the object to its record and builds the
// model; Setup then makes the key-framed body, looks up the effect script and ends in Reset, which
// puts the record's values back. Events arrive through the callback in HandleEvent and change
// three separate things: on state, visibility and collision layer. The model's matrix is the
// source of position: Reset and the driver code write it, and the body is copied from it. The
// running effect is held in FXSpawn, where null means that none is playing.
Util::RTTID_CreateRegistration s_fountainCreate("Fountain",
                                                &xBaseCreateEntry<Sext::zFountainAsset, &zFountain::Create>);

constexpr uint32_t kFountainFill = 0xAA890501; // x, y, z floats: the push's direction
constexpr uint32_t kFountainAppear = 0x34716A29;
constexpr uint32_t kFountainDisappear = 0xD6094F29;
constexpr uint32_t kFountainDebugReset = 0x389E01C0;
constexpr uint32_t kFountainOn = Util::EventId("On");
constexpr uint32_t kFountainOff = Util::EventId("Off");
constexpr uint32_t kTypeEffectScript = 259; // "FX Spawn Script"

int FountainEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // A target that is not a fountain yields 0, whereas HandleEvent returns 1 even for events it
    // ignores.
    zFountain* f = xBaseCast<zFountain>(to);
    return f ? f->HandleEvent(from, event, params) : 0;
}

} // namespace

World::Entity* zFountain::Create(World::EntityHandleBase* handle, Sext::zFountainAsset* asset)
{
    zFountain* f = xBaseNew<zFountain>(handle);
    if (!f)
        return nullptr;
    f->asset = asset;
    xPlacementFinite("Fountain", asset->base.id.Get(), {"rot", asset->rot, "pos", asset->pos});
    f->ogModel.data = World::xOGModel::Create(asset->modelInstance, World::ModelInstanceArticle::eDontCastShadow);
    xBaseInit(f, &asset->base);
    f->eventFunc = FountainEventCB;
    f->baseFlags |= XBASE_ENABLED;
    // Both the record and its links are kept by pointer, so the record must outlive the fountain.
    f->linkArray = &asset->EventLinksNew;
    return f;
}

zFountain::~zFountain()
{
    StopEffect();
    if (rigidBody)
    {
        // The body leaves the world before the fountain's own reference, taken in Setup, is
        // dropped.
        if (xHavok_InSimWorld(rigidBody))
            xHavok_RemoveFromSimWorld(rigidBody);
        rigidBody->removeReference();
    }
}

void zFountain::Setup()
{
    // A repeated Setup keeps the existing body and only looks up the effect and resets again.
    if (!rigidBody && ogModel.data)
    {
        hkpRigidBodyCinfo info;
        RenderedPhysicsModel::SetupDefaultHavokInfo(info, &asset->modelInstance, nullptr, nullptr);
        info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
        info.m_qualityType = HK_COLLIDABLE_QUALITY_KEYFRAMED;
        info.m_collisionFilterInfo = eKeyFrameObjLayer;
        // Without a shape no body is made; the other methods test rigidBody for null, so the
        // fountain still works without one.
        if (info.m_shape)
            rigidBody = xHavok_CreateRigidBody(info, int(QV_RPM_OWNER_XBASE));
        if (rigidBody)
        {
            rigidBody->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
            // The world takes the creation's reference; the fountain keeps one.
            rigidBody->addReference();
            xHavok_AddToSimWorld(rigidBody, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
        }
    }
    xBase* script = zSceneFindObject(asset->FXSpawnID.Get());
    // An object of another type under the record's ID is treated as no effect, and EmitEffect then
    // returns null.
    FXAsset = script && script->typeID == kTypeEffectScript ? script : nullptr;
    Reset();
}

void zFountain::Reset()
{
    isOn = fillDone = false;
    detectRadius = asset->Radius.get();
    flipOrientationFacing = asset->Orientation.FlipOrientationFacing.get();
    facingDir = asset->FacingType.get() == 1 ? eQXFacing_AwayFromCenter : eQXFacing_ModelOrientation;
    if (World::xOGModel* model = ogModel.data)
    {
        xMat3x3 turn;
        xMat3x3Euler(&turn, asset->rot.yaw.get(), asset->rot.pitch.get(), asset->rot.roll.get());
        xMat3x3MulScaleC(&model->Mat, &turn, asset->Scale.x.get(), asset->Scale.y.get(), asset->Scale.z.get());
        model->Mat.pos = {asset->pos.x.get(), asset->pos.y.get(), asset->pos.z.get()};
        model->Show();
    }
    UpdatePhysFromRender();
    StopEffect();
    // isOn was cleared above, so a fountain that starts on is switched on by sending itself the On
    // event, which HandleEvent turns into TurnOn(true).
    if (asset->defaultOn.get())
        zEntEvent(nullptr, 0, this, kFountainOn, nullptr, FE_YES);
}

void zFountain::UpdatePhysFromRender()
{
    const World::xOGModel* model = ogModel.data;
    if (!rigidBody || !model || !xHavok_InSimWorld(rigidBody))
        return;
    hkTransform at;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(model->Mat, at, true);
    rigidBody->setPositionAndRotation(at.getOrigin(), hkQuaternion(at.getRotation()));
}

void zFountain::Update(float)
{
    UpdatePhysFromRender();
    zQXPlayer* hero = zQXPlayerGet();
    const World::xOGModel* model = ogModel.data;
    const World::xOGModel* heroModel = hero ? hero->Model() : nullptr;
    if (!heroModel || !model)
        return;
    const xVec3 offset = heroModel->Mat.pos - model->Mat.pos;
    // Squared lengths avoid a square root, and the edge counts as inside: with radius 5, an offset
    // of (3, 0, 4) gives 25 > 25, which is false. Leaving the radius rearms the push even while
    // the fountain is off.
    if (offset.length2() > detectRadius * detectRadius)
    {
        fillDone = false;
        return;
    }
    if (!isOn)
        return;
    if (!fillDone)
    {
        // When facing away from the centre, the raw offset is sent, so its length is the hero's
        // distance and the flip setting has no effect. Otherwise the model's forward axis is used,
        // negated if flipped.
        xVec3 dir = offset;
        if (facingDir != eQXFacing_AwayFromCenter)
            dir = flipOrientationFacing ? model->Mat.at * -1.0f : model->Mat.at;
        // Three floats packed big-endian at bytes 0, 4 and 8; an x of 1.0 is stored as 3F 80 00
        // 00.
        unsigned char params[12];
        Endian::StoreBig(params, dir.x);
        Endian::StoreBig(params + 4, dir.y);
        Endian::StoreBig(params + 8, dir.z);
        zEntEvent(nullptr, 0, hero, kFountainFill, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_YES);
        fillDone = true;
    }
    else if (hero->gooState < eGoo_AbsorbingGoo || hero->gooState > eGoo_DrainingGoo)
        fillDone = false;
    // Runs each frame in range, whether or not the push was sent.
    if (hero->hoseMode.fluidTimeLeft < zQXPlayerHoseMode::GetFluidMax())
        hero->hoseMode.SetFluidToMax();
}

FX::zFXSpawn* zFountain::EmitEffect(xBase* script, const xMat4x3& at)
{
    zGameEffectSpawns& fx = *g_game.effectSpawns;
    FX::zFXSpawn* spawn = script ? fx.GetNewPoolSpawnPoint("zFountain") : nullptr;
    if (spawn)
        fx.InitSpawnAt(spawn, script, at, false);
    return spawn;
}

void zFountain::StopEffect()
{
    // If the pool reports its scene invalid, the pointer is just forgotten and nothing is handed
    // back.
    if (FXSpawn && !g_game.effectSpawns->SpawnPoolSceneInvalid())
        g_game.effectSpawns->ReturnPoolSpawnPoint(FXSpawn);
    FXSpawn = nullptr;
}

void zFountain::TurnOn(bool on)
{
    isOn = on;
    if (!on)
        return StopEffect();
    // Turning on twice keeps the running effect instead of taking a second one from the pool.
    if (!FXSpawn && ogModel.data)
        FXSpawn = EmitEffect(FXAsset, ogModel.data->Mat);
}

void zFountain::SetVisibility(bool shown)
{
    World::xOGModel* model = ogModel.data;
    if (!shown)
    {
        if (model)
            model->Hide();
        return StopEffect();
    }
    if (model)
        model->Show();
    // Hiding stops the effect but leaves isOn set, so showing the fountain again restarts it here.
    if (isOn && !FXSpawn && model)
        FXSpawn = EmitEffect(FXAsset, model->Mat);
}

void zFountain::SetLayer(uint32_t layer)
{
    if (rigidBody)
        xHavok_SetCollisionFilterInfo(rigidBody, layer);
}

int zFountain::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventVisible: SetVisibility(true); break;
    case kFountainAppear:
        // If the fountain is already on, this starts the effect and TurnOn below finds it running;
        // if not, TurnOn starts it.
        SetVisibility(true);
        SetLayer(eKeyFrameObjLayer);
        TurnOn(true);
        break;
    case eEventInvisible: SetVisibility(false); break;
    case kFountainDisappear:
        SetVisibility(false);
        SetLayer(eNoCollisionLayer);
        // Clearing isOn as well keeps a later visible event from bringing the effect back.
        TurnOn(false);
        break;
    case eEventCollisionOn: SetLayer(eKeyFrameObjLayer); break;
    case eEventCollisionOff: SetLayer(eNoCollisionLayer); break;
    case kFountainDebugReset:
    case eEventReset: Reset(); break;
    default:
        if (event == kFountainOn)
            TurnOn(true);
        else if (event == kFountainOff)
            TurnOn(false);
        break;
    }
    return 1;
}

xMat4x3* zFountain::DriveGetCurMat(int)
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

bool zFountain::DrivePrep(World::xOGEntity* driver)
{
    const World::xOGModel* model = ogModel.data;
    // Stores the offset that DriveCauseMove applies later, so this must succeed before the
    // fountain is carried.
    return model && xEntDriveKeepOffset(&driveOffMat, model->Mat, driver);
}

void zFountain::DriveCauseMove(xMat4x3* carrier, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float)
{
    World::xOGModel* model = ogModel.data;
    if (!model || !carrier)
        return;
    // The place is rebuilt from the stored offset on each move, so errors do not add up. An offset
    // of (0, 1, 0) on an unrotated carrier at (10, 0, 0) gives (10, 1, 0).
    xMat4x3Mul(&model->Mat, &driveOffMat, carrier);
    UpdatePhysFromRender();
}

void zFountain::DumpState(System::JsonWriter& json) const
{
    json.Key("isOn");
    json.Bool(isOn);
    json.Key("fillDone");
    json.Bool(fillDone);
}
