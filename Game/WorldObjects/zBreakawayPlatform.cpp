// Breakaway platforms: the five states with their warnings, breaks and
// reappearances, the bob of fake buoyancy, travel over move points and
// curves, the shown matrix, the delayed show, collision with its dismount,
// the "Breakaway" animation table, riding and carrying.
#include "Game/WorldObjects/zBreakawayPlatform.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xDrivenLink.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEntMP.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xGroup.h"
#include "Core/x/xModel.h"
#include "Core/x/xMovePoint.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRecordFinite.h"
#include "Core/x/xSpline.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Entities/zCollidable.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Schema/Sext/Breakables.h"

#include <algorithm>
#include <cmath>

namespace {

using BreakawayAsset = Sext::zBreakawayPlatformAsset;
using BreakawayProg = BreakawayAsset::Programmatic_Type;

// Runs a platform that warns, breaks, vanishes and returns after someone steps on it. A Mount
// event reaches Mounted through HandleEvent and starts a delay; UpdateState counts timers down,
// and ChangeState moves to the next state, whose timer and speeds Enter sets. On animated
// platforms, callbacks of the animation table end the warning, the break and the reappearance
// instead. `mat` holds the undisturbed place, which travel and carriers change; Update adds the
// effect's offset, scale and turn to a copy and gives that to the model, the collision and the
// rigid body.
constexpr float kBreakawayPi = 3.14159265f;
constexpr float kBreakawayBlend = 0.3f;
constexpr float kBreakawayShakeSpeed = 4.8f;
constexpr float kBreakawayShakeReach = 0.1f;
constexpr float kBreakawayFallHalfG = 4.9f;
constexpr float kBreakawayBuoyancySpeed = 4.9f;
// The scale stops short of 0 so that the matrix rows keep a direction; Update normalizes them to
// get the body's rotation.
constexpr float kBreakawayMinScale = 0.001f;
// Shrink and Expand divide by their duration, so a shorter one is raised to this: the rate is then
// at most 1 / 0.01 = 100 a second.
constexpr float kBreakawayMinScaleTime = 0.01f;
constexpr float kBreakawayShrinkCollisionScale = 0.2f;
constexpr float kBreakawayAngleEpsilon = 1e-5f;
constexpr int kBreakawayShowDelay = 2;
constexpr uint8_t kBreakawayProgStayVisible = 0x1, kBreakawayProgKeepCollision = 0x2;
constexpr uint8_t kBreakawayMoveFaceAlong = 0x1, kBreakawayMoveBank = 0x2, kBreakawayMoveStartStopped = 0x4, kBreakawayMoveKeepPlace = 0x8;

constexpr uint32_t kEventBreakawayMount = Util::EventId("Mount");
constexpr uint32_t kEventBreakawayDismount = Util::EventId("Dismount");
constexpr uint32_t kEventBreakawaySetSpeed = 0xAD46987D;
constexpr uint32_t kEventBreakawayIncreaseSpeed = 0xC3334861;
constexpr uint32_t kEventBreakawayDecreaseSpeed = 0xEAEF9159;

Util::RTTID_CreateRegistration s_breakawayCreate(
    "BreakawayPlatform", &xBaseCreateEntry<BreakawayAsset, &zBreakawayPlatform::Create>);

int BreakawayPlatformEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* platform = xBaseCast<zBreakawayPlatform>(to);
    return platform ? platform->HandleEvent(from, event, params) : 1;
}

// The pointer must be cast back to xEffectAttachIntf first, because Setup and DebugReset hand the
// player that base's address. Casting the void pointer straight to the platform could give a wrong
// address.
zBreakawayPlatform* BreakawayOf(void* object)
{
    return object ? dynamic_cast<zBreakawayPlatform*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

uint32_t anWarnDoneCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zBreakawayPlatform* platform = BreakawayOf(object))
        platform->WarnDone();
    return 0;
}

uint32_t anDisappearDoneCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zBreakawayPlatform* platform = BreakawayOf(object))
        platform->DisappearDone();
    return 0;
}

uint32_t anAppearDoneCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zBreakawayPlatform* platform = BreakawayOf(object))
        platform->AppearDone();
    return 0;
}

void BuildBreakawayTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    // Idle comes first because a new player starts in the table's first state. Idle and Gone loop
    // and have no transition out: PlayAnimState moves the player on to BreakawayWarn or
    // BreakawayAppear. The other three run once and leave through a transition whose callback
    // advances the platform's state.
    L::State(table, "BreakawayIdle", AnimState_EndLoop);
    L::State(table, "BreakawayWarn", AnimState_EndTransition);
    L::State(table, "BreakawayDisappear", AnimState_EndTransition);
    L::State(table, "BreakawayGone", AnimState_EndLoop);
    L::State(table, "BreakawayAppear", AnimState_EndTransition);
    L::Transition(table, "BreakawayWarn", "BreakawayDisappear", nullptr, AnimTran_Default, kBreakawayBlend, anWarnDoneCB);
    L::Transition(table, "BreakawayDisappear", "BreakawayGone", nullptr, AnimTran_Default, kBreakawayBlend, anDisappearDoneCB);
    L::Transition(table, "BreakawayAppear", "BreakawayIdle", nullptr, AnimTran_Default, kBreakawayBlend, anAppearDoneCB);
}

zAnimTableList s_breakawayTables("Breakaway", eAnimSetType_BreakawayPlatform, BuildBreakawayTable);

xVec3 BreakawayVec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// An angle in degrees as radians wrapped into [0, 2 pi).
float WrappedRadians(float degrees)
{
    // The sign is dropped here and goes into the axis instead, through SetAxis. Whole turns are
    // dropped too: -450 becomes 450 degrees, 7.854 radians, and wraps to 1.571, a quarter turn.
    float a = std::fmod(std::fabs(degrees) * (kBreakawayPi / 180.0f), 2.0f * kBreakawayPi);
    return a < 0.0f ? a + 2.0f * kBreakawayPi : a;
}

void InitBreakawaySound(zSoundAsset& sound, const Sext::SoundBankSource& source, bool& has)
{
    const char* name = source.sourceString.Get();
    // The flag is set only when a sound is named and Init succeeds; ChangeState and SceneExit go
    // by it before they touch the sound.
    has = name && *name && sound.Init(source) != nullptr;
}

} // namespace

// --- Life -----------------------------------------------------------------------------

xAnimTable* zBreakawayPlatform::FindAnimTable(uint64_t setUid)
{
    return s_breakawayTables.Find(setUid);
}

void zBreakawayPlatform::InstallAnimTables()
{
    s_breakawayTables.Install();
}

void zBreakawayPlatform::RemoveAnimTables()
{
    s_breakawayTables.Remove();
}

// Builds the platform without placing it. The start matrix, the move point, the group and the
// first state wait for Setup, since FindLinks looks up other objects of the scene.
World::Entity* zBreakawayPlatform::Create(World::EntityHandleBase* handle, BreakawayAsset* asset)
{
    zBreakawayPlatform* platform = xBaseNew<zBreakawayPlatform>(handle);
    if (!platform)
        return nullptr;
    platform->asset = asset;
    xPlacementFinite("BreakawayPlatform", asset->base.id.Get(),
                     {"Orientation", asset->Orientation, "Pos", asset->Pos, "Scale", &asset->Scale});
    platform->ogModel.data = World::xOGModel::Create(asset->ModelInstance, World::ModelInstanceArticle::eCastShadow);
    if (World::xOGModel* model = platform->ogModel.data)
        model->UpdaterSwitch(&World::g_modelUpdateDefault, platform);
    xBaseInit(platform, &asset->base);
    platform->linkArray = &asset->EventLinksNew;
    platform->eventFunc = BreakawayPlatformEventWrapper;
    platform->collEnt = xBaseNew<zCollidable>(nullptr);
    InitBreakawaySound(platform->soundWarning, asset->SoundWarning, platform->hasSoundWarning);
    InitBreakawaySound(platform->soundBreak, asset->SoundBreak, platform->hasSoundBreak);
    InitBreakawaySound(platform->soundAppear, asset->SoundAppear, platform->hasSoundAppear);
    platform->mat = g_I3;
    return platform;
}

zBreakawayPlatform::~zBreakawayPlatform()
{
    // This may follow the scene-wide exit; the sound flags are false by then, so no sound is
    // unregistered twice.
    SceneExit();
    zNeoDrivenLinkRemoveChild(this);
    if (collEnt)
        collEnt->Deactivate(); // lets go of the model, which stays the platform's
    collEnt = nullptr;
}

void zBreakawayPlatform::SceneExit()
{
    for (auto [sound, has] : {std::pair{&soundWarning, &hasSoundWarning}, std::pair{&soundBreak, &hasSoundBreak},
                              std::pair{&soundAppear, &hasSoundAppear}})
    {
        if (*has && sound->IsInitialized())
            zSoundAsset_Unregister(sound);
        *has = false;
    }
}

void zBreakawayPlatform::zBreakawayPlatformSceneExit()
{
    if (globals.sceneCur)
        globals.sceneCur->ForEach<zBreakawayPlatform>(kType, [](zBreakawayPlatform* p) { p->SceneExit(); });
}

bool zBreakawayPlatform::IsAnimated() const
{
    return asset->AnimationType.get() == BreakawayAsset::Animation::Animated;
}

bool zBreakawayPlatform::IsStatic() const
{
    // Every motion type but MovePointMotion counts as static. The readers of
    // asset->MovePointMotion ask this first and use 0 for a static platform.
    return asset->MotionType.get() != BreakawayAsset::Motion::MovePointMotion;
}

uint8_t zBreakawayPlatform::ProgrammaticFlags() const
{
    // An animated platform has no programmatic flags, so it is hidden when it enters
    // BREAKAWAY_GONE.
    return IsAnimated() ? 0 : asset->Programmatic.Flags.get();
}

uint8_t zBreakawayPlatform::MoveFlags() const
{
    return IsStatic() ? 0 : asset->MovePointMotion.Flags.get();
}

bool zBreakawayPlatform::ShouldMove() const
{
    // Travel goes on during the warning and halts once the platform breaks. A leg back to its own
    // start does not count as travel. Move uses dest without a null test and relies on this check.
    const MovePointData& sd = mpData.speed_data;
    return !IsStatic() && sd.dest && sd.dest != sd.src && !stopped &&
           (breakawayState == BREAKAWAY_NORMAL || breakawayState == BREAKAWAY_WARN);
}

void zBreakawayPlatform::FindLinks()
{
    // An id of 0 means no link, and an object of another type casts to null, so both links are
    // optional.
    const uint64_t firstId = IsStatic() ? 0 : asset->MovePointMotion.FirstMovePoint.Get();
    firstMP = firstId ? xBaseCast<xMovePoint>(zSceneFindObject(firstId)) : nullptr;
    const uint64_t groupId = asset->BreakawayGroupID.Get();
    breakawayGroup = groupId ? xBaseCast<xGroup>(zSceneFindObject(groupId)) : nullptr;
}

void zBreakawayPlatform::Setup()
{
    World::xOGModel* model = ogModel.data;
    // The player has to exist before Reset at the end, which puts it into BreakawayIdle. FindLinks
    // also comes before Reset, which starts the route at firstMP.
    if (IsAnimated() && model)
        s_breakawayTables.GiveModelPlayer(model, static_cast<xEffectAttachIntf*>(this), asset->Animated.AnimationSetID.Get());
    FindLinks();
    if (collEnt)
    {
        collEnt->ogModel.data = model;
        collEnt->owner = this;
        collEnt->eventFunc = zCollidableEventCB;
        collEnt->SetupCollision(xBox{});
        // The platform is placed before its body enters the physics world; otherwise the body
        // would enter with the identity matrix from Create.
        PlaceAtStart();
        if (model)
            xEntAddToHavokSimWorld(collEnt);
    }
    Reset(false);
}

void zBreakawayPlatform::DebugReset()
{
    World::xOGModel* model = ogModel.data;
    if (model)
    {
        const xAnimTable* wanted = IsAnimated() ? FindAnimTable(asset->Animated.AnimationSetID.Get()) : nullptr;
        const xAnimTable* has = model->Anim ? model->Anim->Table : nullptr;
        // The player is replaced only if its table is not the one the record now asks for. Anim
        // must be null afterwards, since GiveModelPlayer keeps a player it finds. If the record is
        // no longer animated, wanted is null and the model is left without a player.
        if (has != wanted && model->Anim)
        {
            xAnimPoolFree(model->Anim);
            model->Anim = nullptr;
        }
        if (wanted && !model->Anim)
            s_breakawayTables.GiveModelPlayer(model, static_cast<xEffectAttachIntf*>(this),
                                              asset->Animated.AnimationSetID.Get());
    }
    FindLinks();
    Reset(false);
}

void zBreakawayPlatform::PlaceAtStart()
{
    xMat3x3Euler(&mat, asset->Orientation.yaw.get(), asset->Orientation.pitch.get(), asset->Orientation.roll.get());
    // The scale is multiplied into the rotation rows, so each row's length is the scale on that
    // axis; Move reads it back from there.
    const xVec3 s = BreakawayVec(asset->Scale);
    mat.left *= s.x;
    mat.up *= s.y;
    mat.at *= s.z;
    mat.pos = BreakawayVec(asset->Pos);
    if (collEnt)
        collEnt->ResetMat(mat);
    if (World::xOGModel* model = ogModel.data)
        model->Mat = mat;
}

void zBreakawayPlatform::Reset(bool keepPlace)
{
    xBaseReset(this, &asset->base);
    // With keepPlace the platform stays at its point of the route and a Stop event stays in force.
    // Without it, the first move point, if there is one, overrides the record's position. The
    // travel speed is reloaded either way, which undoes the speed events.
    if (!keepPlace)
    {
        PlaceAtStart();
        if (firstMP)
            SetMovePoint(firstMP);
        stopped = (MoveFlags() & kBreakawayMoveStartStopped) != 0;
    }
    moveSpeed = IsStatic() ? 0.0f : asset->MovePointMotion.Speed.get();
    if (IsAnimated())
        PlayAnimState("BreakawayIdle");
    SetCollision(true);
    SetVisible(true);
    ClearEffect();
    breakawayState = BREAKAWAY_NORMAL;
    SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
    mounted = false;
    // A BreakableOff event therefore lasts until the next reset, and `mounted` is cleared so that
    // the platform waits for a new Mount.
    breakable = true;
    if (asset->ForceUpdateDistance.get())
        zEntSetUpdateDistance(this, asset->ForceUpdateDistanceValue.get());
}

void zBreakawayPlatform::ClearEffect()
{
    // With these values ComposedMatrix returns mat unchanged. The timer is cleared as well, so
    // callers set a new one after this call, not before.
    timer = speed = accel = dispDist = 0.0f;
    dispDir = {};
    angle = angularVel = 0.0f;
    rotateAxis = {};
    angularParam = angularParamSpeed = 0.0f;
    flip = buoyancy = false;
    scale = 1.0f;
}

void zBreakawayPlatform::PlayAnimState(const char* name)
{
    World::xOGModel* model = ogModel.data;
    xAnimPlay* play = model ? model->Anim : nullptr;
    if (!play || !play->Single || !play->Table)
        return;
    // Already there (an end callback runs inside the transition into it).
    xAnimState* state = xAnimTableGetState(play->Table, name);
    // A name the table lacks leaves the current state playing.
    if (state && play->Single[0].State != state)
        xAnimPlaySetState(&play->Single[0], state, 0.0f);
}

// --- Travel ---------------------------------------------------------------------------

void zBreakawayPlatform::SetMovePoint(xMovePoint* point)
{
    if (!point)
        return;
    // The source is set before the leg is chosen, because the leg starts from it. The platform
    // snaps to the point, both at the start of a route and at each arrival.
    mpData.speed_data.src = point;
    mat.pos = point->Position();
    xEntMPChooseLeg(mpData, &mat, (MoveFlags() & kBreakawayMoveFaceAlong) != 0);
}

void zBreakawayPlatform::Move(float dt)
{
    MovePointData& sd = mpData.speed_data;
    // t is the distance travelled along the leg. With dist 10, curdist 9.9, speed 6 and a step of
    // 1/30, t is 10.1: the platform lands exactly on the point and the extra 0.1 is not carried
    // into the next leg.
    const float t = sd.curdist + moveSpeed * dt;
    if (t >= sd.dist)
    {
        // dest is held in a local because SetMovePoint chooses a new leg in the same data. The
        // point's delay is waited out in Update before Move runs again.
        xMovePoint* dest = sd.dest;
        mat.pos = dest->Position();
        delay = dest->asset ? dest->asset->delay.get() : 0.0f;
        SetMovePoint(dest);
        return;
    }
    sd.curdist = t;
    // The scale is read out before the rows are overwritten, since the new rotation does not
    // contain it.
    xVec3 rowScale;
    xMat3x3GetScale(&mat, &rowScale);
    const uint8_t flags = MoveFlags();
    if (mpData.spl)
    {
        xEntMPSplineStep(dt, rowScale, mat.pos, mat, t, moveSpeed, mpData.spl, flags & kBreakawayMoveFaceAlong,
                         (flags & kBreakawayMoveBank) != 0);
        return;
    }
    sd.GetLinearPos(mat.pos, t, false);
    const bool turns = mpData.aquat.s != mpData.bquat.s || !(mpData.aquat.v == mpData.bquat.v);
    if ((flags & kBreakawayMoveFaceAlong) && turns)
    {
        xQuat q;
        // The turn is done in the first sixth of the leg: with dist 12, t = 1 gives half the turn
        // and t = 2 the whole. A leg of no length takes the final rotation at once.
        xQuatSlerp(&q, &mpData.aquat, &mpData.bquat, sd.dist > 0.0f ? std::min(1.0f, 6.0f * t / sd.dist) : 1.0f);
        xMat3x3 rotation;
        xQuatToMat(&q, &rotation);
        xMat3x3MulScaleC(&mat, &rotation, rowScale.x, rowScale.y, rowScale.z);
    }
}

// --- Mounting and the states ------------------------------------------------------------

float zBreakawayPlatform::BodyHeight() const
{
    // Without a body the height is 0, which makes the depth in Mounted 0 and so skips the bob.
    if (!collEnt || !collEnt->physicsObject.GetRigidBody(0))
        return 0.0f;
    hkVector4 size;
    collEnt->physicsObject.GetBoundingBoxSize(size);
    return size.y();
}

void zBreakawayPlatform::Mounted(xBase* rider)
{
    // A running delay or bob is not restarted by a second Mount, and a platform past
    // BREAKAWAY_NORMAL ignores it.
    if (breakawayState != BREAKAWAY_NORMAL || timer > 0.0f || buoyancy)
        return;
    mounter = rider;
    const float depth = std::min(0.5f, 0.7f * BodyHeight());
    if (asset->FakeBuoyancy.get() && rider && depth > 0.0f)
    {
        speed = kBreakawayBuoyancySpeed;
        // This deceleration brings the sinking platform to rest exactly at depth, by v * v / (2 *
        // depth). A body 1 unit high gives a depth of 0.5 and 24.01; it stops after about 0.2
        // seconds and is back up after about 0.4.
        accel = speed * speed / (2.0f * depth);
        dispDir = {0.0f, -1.0f, 0.0f};
        buoyancy = true;
        timer = 0.0f;
    }
    else
        timer = asset->BreakawayDelay.get();
    // The timer or the bob is set before the group is told, so while either runs, a Mount that
    // comes back from the group is refused by the first test. The event has no sender, and a
    // platform mounted without a rider does not bob.
    if (breakawayGroup)
        zEntEvent(nullptr, 0, breakawayGroup, kEventBreakawayMount, nullptr, FE_NO);
    // While breaking is off the rider is remembered in mounter but no countdown is left, so a
    // later Mount is not refused on the timer's account.
    if (breakable)
        mounted = true;
    else
        timer = 0.0f;
}

// Codes 0 to 2 are x, y and z of the platform's own rotation; higher codes are the same axes in
// world space, by the remainder of 3. Code 4 is the world's y axis, while code 1 is the platform's
// up row. The matrix is normalized first so that the platform's scale does not stretch the axis
// and with it the distance moved.
xVec3 zBreakawayPlatform::SetAxis(uint8_t code, bool negative) const
{
    xVec3 axis = code % 3 == 0 ? xVec3{1, 0, 0} : code % 3 == 1 ? xVec3{0, 1, 0} : xVec3{0, 0, 1};
    if (negative)
        axis = axis * -1.0f;
    if (code <= 2)
    {
        xMat3x3 rotation;
        xMat3x3Normalize(&rotation, &mat);
        xVec3 turned;
        xMat3x3LMulVec(&turned, &rotation, &axis);
        axis = turned;
    }
    return axis;
}

void zBreakawayPlatform::ChangeState(BreakawayState state)
{
    // Going to BREAKAWAY_GONE keeps the effect, so a platform that stays visible rests where its
    // break left it. For the other states the clearing must come before Enter, which fills the
    // same fields.
    if (state != BREAKAWAY_GONE)
        ClearEffect();
    Enter(state);
    zSoundAsset* sound = state == BREAKAWAY_WARN        ? (hasSoundWarning ? &soundWarning : nullptr)
                         : state == BREAKAWAY_DISAPPEAR ? (hasSoundBreak ? &soundBreak : nullptr)
                         : state == BREAKAWAY_REAPPEAR  ? (hasSoundAppear ? &soundAppear : nullptr)
                                                        : nullptr;
    if (sound)
    {
        sound->SetPosition(GetSoundPosition());
        sound->Play();
    }
    breakawayState = state;
}

void zBreakawayPlatform::Enter(BreakawayState state)
{
    const bool animated = IsAnimated();
    const BreakawayProg& p = asset->Programmatic;
    const bool keepCollision = ProgrammaticFlags() & kBreakawayProgKeepCollision;
    switch (state)
    {
    // Ending the cycle goes through Reset, which brings back collision, visibility, colour and
    // breakability; the keep-place flag decides whether the route starts over.
    case BREAKAWAY_NORMAL: Reset((MoveFlags() & kBreakawayMoveKeepPlace) != 0); break;
    case BREAKAWAY_WARN:
        if (animated)
            PlayAnimState("BreakawayWarn");
        else if (p.WarningType.get() == BreakawayProg::Warning::Shake)
        {
            timer = p.Shake.Duration.get();
            speed = kBreakawayShakeSpeed;
            dispDist = 0.0f;
            dispDir = SetAxis(p.Shake.Axis.get(), flip);
        }
        else if (p.WarningType.get() == BreakawayProg::Warning::Flash)
        {
            timer = p.Flash.Duration.get();
            angularParam = 0.0f;
            // The phase advances in radians a second: a frequency of 2 gives about 12.57. It
            // starts at 0, where the cosine is 1, so the flash begins at the normal colour.
            angularParamSpeed = 2.0f * kBreakawayPi * p.Flash.Frequency.get();
        }
        break;
    case BREAKAWAY_DISAPPEAR:
        // The table's own transition plays BreakawayDisappear, and DisappearDone ends this state.
        if (animated)
            break;
        switch (p.BreakType.get())
        {
        // No timer is needed: UpdateState has no case for this type and its default goes to
        // BREAKAWAY_GONE on the next update.
        case BreakawayProg::Break::Immediate:
            if (!keepCollision)
                SetCollision(false);
            break;
        case BreakawayProg::Break::Translate:
        {
            const float distance = p.Translate.Distance.get();
            timer = p.Translate.Duration.get();
            // The sign goes into the axis and the speed stays positive: -3 units in 1.5 seconds is
            // a speed of 2 along the reversed axis. With a duration of 0 the speed is not used,
            // since UpdateState tests the timer first.
            speed = std::fabs(distance) / timer;
            dispDir = SetAxis(p.Translate.Axis.get(), distance < 0.0f);
            break;
        }
        // Immediate, Fall and Rotate drop the collision, and with it the rider, as they begin;
        // Shrink and FadeOut do so later, in UpdateState. The keep-collision flag prevents both.
        case BreakawayProg::Break::Fall:
            if (!keepCollision)
                SetCollision(false);
            timer = p.Fall.Duration.get();
            dispDir = {0.0f, -1.0f, 0.0f};
            break;
        case BreakawayProg::Break::Shrink:
        {
            const float d = std::max(p.Shrink.Duration.get(), kBreakawayMinScaleTime);
            timer = d;
            // The speed is scale lost per second: a duration of 2 gives 0.5.
            speed = 1.0f / d;
            break;
        }
        case BreakawayProg::Break::FadeOut: timer = p.FadeOut.Duration.get(); break;
        case BreakawayProg::Break::Rotate:
            if (!keepCollision)
                SetCollision(false);
            timer = p.Rotate.Duration.get();
            angle = 0.0f;
            angularVel = WrappedRadians(p.Rotate.Angle.get()) / timer;
            rotateAxis = SetAxis(p.Rotate.Axis.get(), p.Rotate.Angle.get() < 0.0f);
            break;
        default: break;
        }
        break;
    case BREAKAWAY_GONE:
        timer = asset->ReappearDelay.get();
        if (!(ProgrammaticFlags() & kBreakawayProgStayVisible))
            SetVisible(false);
        break;
    case BREAKAWAY_REAPPEAR:
        // Without the keep-place flag the platform returns to the start of its route, or to the
        // record's position if it has no move point. The latter restores the position alone, not
        // the rotation.
        if (!(MoveFlags() & kBreakawayMoveKeepPlace))
        {
            if (firstMP)
                SetMovePoint(firstMP);
            else
                mat.pos = BreakawayVec(asset->Pos);
        }
        if (animated)
            PlayAnimState("BreakawayAppear");
        // Collision is back from the start of the reappearance, so the platform can be touched
        // while it still slides, grows or fades in.
        SetCollision(true);
        SetVisible(true);
        if (animated)
            break;
        switch (p.AppearType.get())
        {
        case BreakawayProg::Appear::TranslateBack:
        {
            const float distance = p.TranslateBack.Distance.get();
            timer = p.TranslateBack.Duration.get();
            speed = distance / timer;
            dispDir = SetAxis(p.TranslateBack.Axis.get(), false);
            // It starts displaced and moves to its place: a distance of 4 in 2 seconds starts at
            // -4 with speed 2 and reaches 0 as the timer ends. A negative distance flips both
            // signs, so the axis is not negated as well.
            dispDist = -distance;
            break;
        }
        case BreakawayProg::Appear::Expand:
        {
            const float d = std::max(p.Expand.Duration.get(), kBreakawayMinScaleTime);
            timer = d;
            scale = kBreakawayMinScale;
            speed = 1.0f / d;
            break;
        }
        case BreakawayProg::Appear::FadeIn: timer = p.FadeIn.Duration.get(); break;
        case BreakawayProg::Appear::RotateBack:
            timer = p.RotateBack.Duration.get();
            angle = p.RotateBack.Angle.get() * (kBreakawayPi / 180.0f);
            angularVel = WrappedRadians(p.RotateBack.Angle.get()) / timer;
            rotateAxis = SetAxis(p.RotateBack.Axis.get(), p.RotateBack.Angle.get() < 0.0f);
            break;
        default: break;
        }
        break;
    }
}

void zBreakawayPlatform::UpdateState(float dt)
{
    const bool animated = IsAnimated();
    const BreakawayProg& p = asset->Programmatic;
    const bool keepCollision = ProgrammaticFlags() & kBreakawayProgKeepCollision;
    switch (breakawayState)
    {
    case BREAKAWAY_NORMAL:
        if (buoyancy)
        {
            speed -= accel * dt;
            dispDist += speed * dt;
            // The bob ends when the platform is moving up and has come back to its rest height.
            // The breakaway delay starts only now, after ClearEffect has zeroed the timer.
            if (speed < 0.0f && dispDist <= 0.0f)
            {
                ClearEffect();
                timer = asset->BreakawayDelay.get();
            }
        }
        else if (mounted && breakable)
        {
            timer -= dt;
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_WARN);
        }
        break;
    case BREAKAWAY_WARN:
        // The animation ends this state through WarnDone, so no timer is counted here.
        if (animated)
            break;
        switch (p.WarningType.get())
        {
        case BreakawayProg::Warning::Shake:
            timer -= dt;
            if (timer <= 0.0f)
            {
                ChangeState(BREAKAWAY_DISAPPEAR);
                break;
            }
            dispDist += speed * dt;
            if (dispDist > kBreakawayShakeReach)
            {
                // Reversing the axis and the sign together keeps the place: -0.1 along the
                // reversed axis is the same point as 0.1 along the old one. The next stroke runs
                // back from there without a jump.
                dispDist = -kBreakawayShakeReach;
                flip = !flip;
                dispDir = SetAxis(p.Shake.Axis.get(), flip);
            }
            break;
        case BreakawayProg::Warning::Flash:
        {
            angularParam += angularParamSpeed * dt;
            timer -= dt;
            // c runs from 1, the normal colour, to 0, the full multiplier. With a red multiplier
            // of 0.4 and c at 0.5, red is 0.4 + 0.6 * 0.5 = 0.7. The model's own alpha is passed
            // back unchanged.
            const float c = (std::cos(angularParam) + 1.0f) * 0.5f;
            const xVec3 m = BreakawayVec(p.Flash.colorMult);
            const float alpha = ogModel.data ? ogModel.data->colorMultiplier.w() : 1.0f;
            SetColorMultiplier(m.x + (1.0f - m.x) * c, m.y + (1.0f - m.y) * c, m.z + (1.0f - m.z) * c, alpha);
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_DISAPPEAR);
            break;
        }
        // A record with no warning breaks on the first update after entering this state.
        default: ChangeState(BREAKAWAY_DISAPPEAR); break;
        }
        break;
    case BREAKAWAY_DISAPPEAR:
        if (animated)
            break;
        switch (p.BreakType.get())
        {
        case BreakawayProg::Break::Translate:
            timer -= dt;
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_GONE);
            else
                dispDist += speed * dt;
            break;
        case BreakawayProg::Break::Fall:
            timer -= dt;
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_GONE);
            else
            {
                const float t = p.Fall.Duration.get() - timer;
                dispDist += kBreakawayFallHalfG * t * t;
            }
            break;
        case BreakawayProg::Break::Shrink:
            timer -= dt;
            if (timer <= 0.0f)
            {
                ChangeState(BREAKAWAY_GONE);
                break;
            }
            scale = std::clamp(scale - speed * dt, kBreakawayMinScale, 1.0f);
            // The rider is let go at a fifth of full size, not at the end: with a duration of 2
            // that is after 1.6 seconds. Later calls send no further Dismount, because the first
            // one clears mounter.
            if (scale <= kBreakawayShrinkCollisionScale && !keepCollision)
                SetCollision(false);
            break;
        case BreakawayProg::Break::FadeOut:
        {
            // A fade of no duration is over at once (the division would be 0/0).
            const float duration = p.FadeOut.Duration.get();
            timer = std::max(timer - dt, 0.0f);
            // Alpha is the share of time left: 0.5 of 2 seconds gives 0.25.
            SetAlpha(duration > 0.0f ? std::clamp(timer / duration, 0.0f, 1.0f) : 0.0f);
            if (timer <= 0.0f)
            {
                if (!keepCollision)
                    SetCollision(false);
                ChangeState(BREAKAWAY_GONE);
            }
            break;
        }
        case BreakawayProg::Break::Rotate:
            timer -= dt;
            if (timer <= 0.0f)
            {
                if (!keepCollision)
                    SetCollision(false);
                ChangeState(BREAKAWAY_GONE);
            }
            else
                angle += angularVel * dt;
            break;
        default: ChangeState(BREAKAWAY_GONE); break;
        }
        break;
    case BREAKAWAY_GONE:
        // Such a platform stays in this state until a reset. An animated one does not look at
        // AppearType and returns after its delay.
        if (!animated && p.AppearType.get() == BreakawayProg::Appear::NoReappear)
            break;
        timer -= dt;
        if (timer <= 0.0f)
            ChangeState(BREAKAWAY_REAPPEAR);
        break;
    case BREAKAWAY_REAPPEAR:
        if (animated)
            break;
        switch (p.AppearType.get())
        {
        case BreakawayProg::Appear::TranslateBack:
        case BreakawayProg::Appear::RotateBack:
            timer -= dt;
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_NORMAL);
            else if (p.AppearType.get() == BreakawayProg::Appear::TranslateBack)
                dispDist += speed * dt;
            else
                angle += angularVel * dt;
            break;
        case BreakawayProg::Appear::Expand:
            timer -= dt;
            if (timer <= 0.0f)
            {
                ChangeState(BREAKAWAY_NORMAL);
                break;
            }
            scale = std::clamp(scale + speed * dt, kBreakawayMinScale, 1.0f);
            break;
        case BreakawayProg::Appear::FadeIn:
        {
            // A fade of no duration is over at once (the division would be 0/0).
            const float duration = p.FadeIn.Duration.get();
            timer = std::max(timer - dt, 0.0f);
            SetAlpha(duration > 0.0f ? std::clamp(1.0f - timer / duration, 0.0f, 1.0f) : 1.0f);
            if (timer <= 0.0f)
                ChangeState(BREAKAWAY_NORMAL);
            break;
        }
        default: ChangeState(BREAKAWAY_NORMAL); break;
        }
        break;
    }
}

void zBreakawayPlatform::WarnDone()
{
    // ChangeState is used so that the break sound plays.
    ChangeState(BREAKAWAY_DISAPPEAR);
}

void zBreakawayPlatform::DisappearDone()
{
    // This does what ChangeState would, as that neither clears the effect nor has a sound for
    // BREAKAWAY_GONE.
    Enter(BREAKAWAY_GONE);
    breakawayState = BREAKAWAY_GONE;
}

void zBreakawayPlatform::AppearDone()
{
    ClearEffect();
    Enter(BREAKAWAY_NORMAL);
    breakawayState = BREAKAWAY_NORMAL;
}

// --- The frame's update -------------------------------------------------------------------

xMat4x3 zBreakawayPlatform::ComposedMatrix() const
{
    xMat4x3 shown = mat;
    // The effect is applied to a copy, so mat keeps the place from which travel goes on and to
    // which the platform returns.
    shown.pos += dispDir * dispDist;
    if (scale != 1.0f)
    {
        shown.left *= scale;
        shown.up *= scale;
        shown.at *= scale;
    }
    if (std::fabs(angle) > kBreakawayAngleEpsilon)
    {
        xMat3x3 turn;
        xMat3x3Rot(&turn, &rotateAxis, angle);
        // The rows are copied because the product is written over them. The position takes no
        // part, so the platform turns about its own origin.
        xMat3x3 rows = shown;
        xMat3x3Mul(&shown, &rows, &turn);
    }
    return shown;
}

void zBreakawayPlatform::Update(float dt)
{
    // The state goes first, so that a break or return that begins now already shows in this
    // update's matrix, and travel stops in the same update.
    UpdateState(dt);
    if (ShouldMove())
    {
        // The wait at a move point runs down only while the platform could travel; a stop or a
        // break holds it.
        if (delay > 0.0f)
            delay -= dt;
        else
            Move(dt);
    }
    const xMat4x3 shown = ComposedMatrix();
    World::xOGModel* model = ogModel.data;
    if (collEnt)
        collEnt->UpdateCollision(shown);
    if (model)
    {
        model->Mat = shown;
        // A platform hidden again during the countdown stays hidden, as SetVisible(false) zeroes
        // it.
        if (visDelay > 0 && --visDelay == 0 && visible)
            model->Show();
        if (model->Anim)
        {
            xModelUpdate(model, dt);
            xModelEval(model);
        }
    }
    if (collEnt && collEnt->physicsObject.GetRigidBody(0))
    {
        xMat3x3 rotation;
        // A quaternion holds rotation alone, so the scale is taken out of the rows before the
        // conversion.
        xMat3x3Normalize(&rotation, &shown);
        xQuat q;
        xQuatFromMat(&q, &rotation);
        collEnt->physicsObject.UpdateKeyframedMotion(dt, hkVector4(shown.pos.x, shown.pos.y, shown.pos.z),
                                                     hkQuaternion(q.v.x, q.v.y, q.v.z, q.s));
    }
    // Riders it carries follow its own matrix.
    if (carries)
        DriveMoved();
}

// --- Visibility and collision -------------------------------------------------------------

void zBreakawayPlatform::SetVisible(bool show)
{
    visible = show;
    World::xOGModel* model = ogModel.data;
    // The model is shown two updates later. When UpdateState asks for it, the same Update already
    // counts one, so the model appears in the next, by which time FadeIn has set its first alpha.
    if (show)
        visDelay = kBreakawayShowDelay;
    else
    {
        visDelay = 0;
        if (model)
            model->Hide();
    }
}

void zBreakawayPlatform::SetCollision(bool on)
{
    if (collEnt)
    {
        collEnt->chkby = on ? 0x18 : 0;
        collEnt->penby = on ? 0x18 : 0;
    }
    if (on || !mounter)
        return;
    // mounter is cleared before the event goes out, so a reaction that turns collision off again
    // sends no second Dismount. Turning collision on does not notify anyone.
    xBase* rider = mounter;
    mounter = nullptr;
    zEntEvent(nullptr, 0, rider, kEventBreakawayDismount, nullptr, FE_NO);
}

void zBreakawayPlatform::SetColorMultiplier(float r, float g, float b, float a)
{
    if (World::xOGModel* model = ogModel.data)
        model->SetColorMultiplier(r, g, b, a);
}

void zBreakawayPlatform::SetAlpha(float a)
{
    if (World::xOGModel* model = ogModel.data)
        model->SetColorMulAlpha(a);
}

// --- Events -----------------------------------------------------------------------------

int zBreakawayPlatform::HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params)
{
    // Drive events are taken here first and do not reach the switch.
    if (zEntDriveEvent(this, from, event, params))
        return 1;
    float value = 0.0f;
    switch (event)
    {
    case kEventBreakawayMount: Mounted(from); break;
    case eEventDebugReset: DebugReset(); break;
    case eEventReset: Reset(false); break;
    // Run and Stop affect travel alone; the delay, the warning and the break carry on.
    case eEventRun: stopped = false; break;
    case eEventStop: stopped = true; break;
    case eEventAppear:
        // Appear and Disappear leave breakawayState and its timer as they are, so a running cycle
        // can change both settings again.
        SetVisible(true);
        SetCollision(true);
        break;
    case eEventCollisionOn: SetCollision(true); break;
    case eEventCollisionOff: SetCollision(false); break;
    case eEventDisappear:
        SetVisible(false);
        SetCollision(false);
        break;
    case eEventSetUpdateDistance:
        zEntEventParam(params, 0, value);
        zEntSetUpdateDistance(this, value);
        break;
    case kEventBreakawaySetSpeed:
    case kEventBreakawayIncreaseSpeed:
    case kEventBreakawayDecreaseSpeed:
        zEntEventParam(params, 0, value);
        moveSpeed = event == kEventBreakawaySetSpeed ? value : event == kEventBreakawayIncreaseSpeed ? moveSpeed + value : moveSpeed - value;
        break;
    case eEventCustomizerMask18Off:
    case eEventCustomizerMask19On:
    case eEventCustomizerMask19Off: zEntModelMaskEvent(ogModel.data, event); break;
    case kEventBreakableOn:
        // A rider who stepped on while breaking was off counts from now. Mounted left the timer at
        // 0 for that rider, so unless a bob has set the delay, the warning starts at the next
        // update.
        breakable = true;
        if (mounter)
            mounted = true;
        break;
    // A running countdown pauses with its remaining time, as UpdateState tests breakable; a
    // warning already begun goes on.
    case kEventBreakableOff: breakable = false; break;
    default: break;
    }
    return 1;
}

// --- Riding and carrying ------------------------------------------------------------------

void zBreakawayPlatform::DriveAttach(World::xOGEntity* passenger, unsigned int flags, int)
{
    // Passengers are attached relative to mat, not to the composed matrix with its bob, shake and
    // break offsets.
    xEntDriveAttachAt(this, mat, passenger, flags);
    carries = true;
}

void zBreakawayPlatform::DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3*,
                                        xMat4x3* passengerOriginalMat, bool option1, bool option2, float yaw, float)
{
    if (!carrier || !relativeMat || !passengerOriginalMat)
        return;
    xMat4x3 change;
    // Here the platform is itself a passenger. relativeMat followed by the carrier's matrix is the
    // change to apply to the platform's original matrix. Only mat is written; Update passes it on
    // to the model and the body with any effect on top.
    xMat4x3Mul(&change, relativeMat, carrier);
    if (option1 && !option2)
    {
        xMat4x3Mul(&mat, passengerOriginalMat, &change);
        return;
    }
    // The position follows the whole change but the original rotation is kept. With option2 the
    // platform also turns about Y by the carrier's yaw less the yaw passed in: 1.2 against 0.7
    // gives 0.5 radians.
    const xMat4x3 original = *passengerOriginalMat;
    xMat4x3Toworld(&mat.pos, &change, &original.pos);
    static_cast<xMat3x3&>(mat) = original;
    if (option2)
    {
        const float turn = xEntDriveYaw(*carrier) - yaw;
        xMat3x3 rows = mat;
        xMat3x3RMulRotY(&mat, &rows, turn);
    }
}

void zBreakawayPlatform::DumpState(System::JsonWriter& json) const
{
    // Bare keys are written, so the caller must have a JSON object open.
    json.Key("state");
    json.Int(breakawayState);
    json.Key("timer");
    json.Float(timer);
    json.Key("dispDist");
    json.Float(dispDist);
    json.Key("scale");
    json.Float(scale);
    json.Key("mounted");
    json.Bool(mounted);
}
