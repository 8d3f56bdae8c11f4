// The villain player: set-up, reset, its frame in eighteen steps, the beam
// emitter's bones, its events and its one action with the talk lines.
#include "Game/Players/zGrumwickPlayer.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/IO/PadNative.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/StringHash.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Anim/zAnimPackage.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputHuman.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/Services/zQXPlayerCombat.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"

#include <cmath>

namespace {

// Runs the villain's frame and ties it to the model, physics, events and animation. DefaultUpdate
// gathers the helper's state, the owner and the fade, picks a look target and hands a
// zGrumwickBodyFrame to zGrumwickMoveBody, which writes the model's matrix, the emitter and the
// arcs. The transition checks at the end of the code read the currentState stored there, so the
// animation follows the frame's decisions. AfterAnimMatrices bends the emitter bones along
// emitterLookAtDir and writes the limited direction back for the next frame. Talk lines enter
// through HandleEvent, fill one of two talk states and raise `talking`, which TalkCheck consumes.
constexpr float kTalkBlend = 1.0f / 15.0f; // seconds
constexpr uint32_t kSpeakerJoin = 9;
constexpr uint32_t kSpeakerShakeMiss = 2;
constexpr uint32_t kSpeakerZapMiss = 3;

// Refuses triggers, the villain's own probe and the heroes' proxies; keeps
// bodies and other phantoms.
class GrumwickProbeFilter : public hkpPhantomOverlapListener
{
public:
    // A rejected collidable stays out of the phantom's overlap list, which is why
    // zGrumwickMoveBody can take a list size above 0 as a blocked spot.
    void collidableAddedCallback(const hkpCollidableAddedEvent& event) override
    {
        if (!zGrumwickProbeKeeps(event.m_collidable))
            event.m_collidableAccept = HK_COLLIDABLE_REJECT;
    }
    void collidableRemovedCallback(const hkpCollidableRemovedEvent&) override {}
};

// The filter holds no state, so one object serves every probe. A probe stores just its address,
// and zGrumwickFreeProbe takes it off again.
GrumwickProbeFilter s_probeFilter;

hkVector4 Hk(const xVec3& v)
{
    return hkVector4(v.x, v.y, v.z);
}

} // namespace

zPlayer* zGrumwickFirstNamed(ePlayerName name)
{
    // Slots may be null and are passed over; when two players share a name, the lower index wins.
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* p = globals.players.playerArray[i];
        if (p && p->eName == name)
            return p;
    }
    return nullptr;
}

hkpShapePhantom* zGrumwickMakeProbe(xBase* owner)
{
    // A capsule the villain's size, tested at the hover spot.
    auto* shape = new hkpCapsuleShape(hkVector4(0, 0.2f, 0), hkVector4(0, 0.8f, 0), 0.2f);
    auto* probe =
        new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 0, 0)), ePlayerLayer);
    // The phantom holds its own reference to the shape. Dropping the one from `new` lets the shape
    // go when the phantom does.
    shape->removeReference();
    probe->setUserData(reinterpret_cast<uintptr_t>(owner));
    // This mark makes zGrumwickProbeKeeps refuse the probe when another phantom using the same
    // filter meets it.
    probe->addProperty(kHavokPropertyTrigger, hkpPropertyValue{1});
    // The listener has to be on before the probe enters the world, or overlaps found on entry
    // would not pass through the filter.
    probe->addPhantomOverlapListener(&s_probeFilter);
    if (xHavok_GetWorld())
    {
        probe->addReference(); // the world takes one, the player keeps its own
        xHavok_AddToSimWorld(probe);
    }
    return probe;
}

// Undoes zGrumwickMakeProbe: the listener comes off, the probe leaves the world if it is in one,
// and the caller's own reference is given up. The pointer is cleared, so a second call does
// nothing.
void zGrumwickFreeProbe(hkpShapePhantom*& probe)
{
    if (!probe)
        return;
    probe->removePhantomOverlapListener(&s_probeFilter);
    if (probe->getWorld())
        xHavok_RemoveFromSimWorld(probe);
    probe->removeReference();
    probe = nullptr;
}

xVec3 zGrumwickHeroPosition(zPlayer* hero)
{
    const World::xOGModel* model = hero ? hero->Model() : nullptr;
    xVec3 at = model ? model->Mat.pos : xVec3{};
    // A null hero passes through the cast as null, and the result is then the origin. A hero
    // without a model but with a controller still gets the controller's position.
    if (auto* common = dynamic_cast<zCommonPlayer*>(hero);
        common && common->characterController.controllerType != xHavokCharacterController::NONE)
    {
        hkVector4 p(at.x, at.y, at.z);
        common->characterController.GetPosition(p);
        at = {p.x(), p.y(), p.z()};
    }
    return at;
}

uint32_t zGrumwickFirstLayerFlags(const World::xOGModel* model, bool& blending)
{
    const xAnimSingle* layer = model && model->Anim && model->Anim->NumSingle ? &model->Anim->Single[0] : nullptr;
    // `blending` is written on every path, so a missing model, animation or layer gives false
    // together with flags of 0.
    blending = layer && layer->Blend && layer->Blend->State;
    return layer && layer->State ? layer->State->UserFlags : 0;
}

void zGrumwickMoveBody(const zGrumwickBodyFrame& f, zGrumwickHover& hover, xVec3& emitterLookAtDir, xVec3& emitterPos,
                       float dt)
{
    World::xOGModel* model = f.model;

    // The hover spot beside the hero and the motion toward it.
    hover.PlaceSpots(f.heroModel->Mat, f.heroPos, f.heroHigh, f.justAppeared, dt);
    hover.ChooseSide(model->Mat.pos);
    const xVec3 position = hover.Move(model->Mat.pos, dt, f.justAppeared);
    // The shown position slides out of the appear point.
    const xVec3 shownPos = hover.appear + (position - hover.appear) * f.appearBlend;

    // The turn toward the look target.
    xMat3x3 rotation;
    zGrumwickRotateToLookAt(rotation, model->Mat, f.lookAtPos, dt);

    // The emitter's direction.
    const bool enoughBones = xModelGetBoneCount(model) > zGrumwickPlayer::kEmitterBone;
    if (!f.emitterAnimControlled)
    {
        // Carried along with the body's turn.
        xVec3 local;
        // The direction goes into model space by the old rotation and comes out by the new one, so
        // it keeps its angle to the body. This has to happen before the model's matrix takes the
        // new rotation below.
        xMat3x3LMulVec(&local, &model->Mat, &emitterLookAtDir);
        xMat3x3RMulVec(&emitterLookAtDir, &rotation, &local);
    }
    // The cast limits the assignment to the 3x3 part; the position stays as it was until the body
    // is placed further down.
    static_cast<xMat3x3&>(model->Mat) = rotation;
    xMat4x3 bone{};
    if (enoughBones)
        xModelGetBoneMatNoScale(&bone, model, zGrumwickPlayer::kEmitterBone);
    else
        bone = model->Mat; // a rig without the emitter chain: the emitter stays at the model
    xVec3 wanted = f.emitterAlongBody ? rotation.at : f.lookAtPos - bone.pos;
    // A look target exactly at the emitter gives no direction, so the emitter keeps the one it
    // has.
    if (wanted.length2() > 0.0f)
    {
        wanted.normalize();
        xVec3 turned;
        xVec3Rotate(&turned, &emitterLookAtDir, &wanted, 6.28318531f * dt);
        emitterLookAtDir = turned;
    }

    // Scale and place.
    const float scale = f.scale;
    model->Scale = {scale, scale, scale};
    model->Mat.pos = shownPos;

    // The arcs start at the emitter.
    if (enoughBones)
    {
        // The arcs start a little way along the bone's own x axis, not at the joint itself.
        const xVec3 tip{0.15f, 0.0f, 0.0f};
        xVec3 offset;
        xMat3x3RMulVec(&offset, &bone, &tip);
        emitterPos = bone.pos + offset;
    }
    else
    {
        emitterPos = model->Mat.pos;
    }
    // An arc that was not found at Init is null and is skipped.
    for (xBase* arc : f.arcs)
    {
        if (arc)
            g_game.effects->SetElectricArcPoints(arc, &emitterPos, nullptr);
    }

    // The blend weight of the first layer and its partner.
    if (model->Anim && model->Anim->NumSingle)
    {
        model->Anim->Single[0].BilinearLerp[0] = 1.0f;
        if (model->Anim->Single[0].Blend)
            model->Anim->Single[0].Blend->BilinearLerp[0] = 1.0f;
    }

    // Is the target spot free?
    hkpShapePhantom* probe = f.probe;
    // While a side is forced, Probed would ignore the answer, so the probe is not moved at all.
    // The world check covers a probe made when there was no physics world.
    if (probe && probe->getWorld() && !hover.forceHoverPosition)
    {
        xQuat q;
        xQuatFromMat(&q, &rotation);
        const hkQuaternion hq(q.v.x, q.v.y, q.v.z, q.s);
        // Moving the phantom updates its overlap list, so the list can be read straight
        // afterwards.
        probe->setTransform(hkTransform(hq, Hk(hover.target)));
        const bool targetBlocked = probe->getOverlappingCollidables().size() > 0;
        // Taken as blocked until tested. With a free target the second query is saved, and Probed
        // returns without a change whatever this says.
        bool alternativeBlocked = true;
        if (targetBlocked)
        {
            probe->setTransform(hkTransform(hq, Hk(hover.alternative)));
            alternativeBlocked = probe->getOverlappingCollidables().size() > 0;
        }
        hover.Probed(targetBlocked, alternativeBlocked);
    }
}

bool zGrumwickProbeKeeps(const hkpCollidable* collidable)
{
    const hkpWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
    if (!owner)
        return false;
    // Bodies are accepted before the properties are looked at, so the trigger and hero marks
    // matter for phantoms alone.
    if (hkGetRigidBody(collidable))
        return true;
    if (!hkGetPhantom(collidable))
        return false;
    return !owner->hasProperty(kHavokPropertyTrigger) && !owner->hasProperty(kHavokPropertyHeroPhantom);
}

zGrumwickPlayer::zGrumwickPlayer(World::EntityHandleBase* handle) : zCommonPlayer(handle)
{
    eName = PLAYER_GRUMWICK;
}

zGrumwickPlayer::~zGrumwickPlayer()
{
    zGrumwickFreeProbe(phantomGrumwick);
}

zGrumwickPlayer* zGrumwickPlayer::GetInstance()
{
    // The cast is unchecked, so no player of another class may carry this name.
    return static_cast<zGrumwickPlayer*>(zGrumwickFirstNamed(PLAYER_GRUMWICK));
}

uint32_t zGrumwickPlayer::GetBehaviorSetRefHash()
{
    return xStrHash("Grumwick_set_ref");
}

void zGrumwickPlayer::SetShown(bool shown)
{
    if (shown)
        xEntShow(this);
    else
        xEntHide(this);
    appearance.visible = shown;
}

void zGrumwickPlayer::ClearBody()
{
    // The pointer's port survives this. After a Reset, a human still on port 1 counts as a new
    // owner: the HUD event goes out again, but the pointer is left as it is and, this being a
    // first frame, no joining sound plays.
    owner.Reset();
    appearance = zGrumwickAppearance{};
    talking = false;
    designerForceAppear = false;
    // Comes after the appearance is replaced and hides the entity as well, so the fresh fade state
    // and the entity agree.
    SetShown(false);
    hover.yOffsetFromPlayer = 1.0f;
    hover.forceHoverPosition = false;
    hover.usingMirrorHoverPosition = false;
    hover.velocity = {};
    emitterPos = lookAtPos = {};
    emitterLookAtDir = {1.0f, 0.0f, 0.0f};
    emitterAnimControlled = false;
    currentState = GRUMWICK_Hidden;
}

void zGrumwickPlayer::Init(const Sext::xEntPlayerAsset* asset)
{
    eName = PLAYER_GRUMWICK;
    zCommonPlayer::Init(asset);
    InitCombat(nullptr, 0);
    zPlayerFlags |= 0x08000000;
    shakeHelper.Init(this);
    stunElectricArc = zGrumwickFindNamed("GrumwickStunArc_ref");
    damageElectricArc = zGrumwickFindNamed("GrumwickDamageArc_ref");
    shakeElectricArc = zGrumwickFindNamed("GrumwickShakeArc_ref");
    // The helper holds copies of these pointers. Code that changes one of the player's arcs later
    // must change the helper's too.
    shakeHelper.stunElectricArc = stunElectricArc;
    shakeHelper.damageElectricArc = damageElectricArc;
    shakeHelper.shakeElectricArc = shakeElectricArc;
    ClearBody();
    InstallAnimCallbacks();
    // A second Init keeps the existing probe instead of leaking it.
    if (!phantomGrumwick)
        phantomGrumwick = zGrumwickMakeProbe(this);
    // Unlike Reset, Init forgets the port, so the first human owner gets the pointer switched on
    // even on the port used before.
    owner.prevPlayerPort = zGrumwickOwnerChange::kNoPort;
}

void zGrumwickPlayer::Reset()
{
    zCommonPlayer::Reset();
    shakeHelper.Reset(this);
    ClearBody();
    g_unhappyNuggetsInProgress = 0;
}

void zGrumwickPlayer::InitActions()
{
    actionManager.Init(1);
    // The first line must load Talk01, because that is the talk state the any-state transition
    // leads to.
    idle.nextTalkState = 0;
    actionManager.Add(this, &idle);
}

void zGrumwickPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    // The two force events just store a wish. DefaultUpdate passes it to the fade, where it counts
    // the same as a human owner.
    if (id == kEventGrumwickForceAppear)
        designerForceAppear = true;
    else if (id == kEventGrumwickStopForceAppear)
        designerForceAppear = false;
    else if (id == kEventGrumwickTalkLine)
    {
        zGrumwickTalkLine line;
        // A line whose parameters cannot be read is dropped without disturbing a line already
        // loaded.
        if (zGrumwickReadTalkLine(params, line))
        {
            if (line.fromPackage)
                idle.PlayTalkAnimFromAnimPackage(line.id, line.entry);
            else
                idle.PlayTalkAnim(line.id);
        }
    }
    // The base class receives every event, including those handled above.
    zCommonPlayer::HandleEvent(from, id, params);
}

void zGrumwickPlayer::DefaultUpdate(float dt)
{
    World::xOGModel* model = Model();
    zPlayerInput* input = playerInput;
    zPlayer* hero = zGrumwickFirstNamed(PLAYER_TUMBELZUNT);
    if (!model)
        return;

    // 1: the fire gate.
    bool blending = false;
    const uint32_t userFlags = zGrumwickFirstLayerFlags(model, blending);
    // The two flags differ during a blend: firing is held back, but the look target below still
    // follows the pointer.
    const bool fireReady = (userFlags & kFireFlag) != 0;
    const bool fireAllowed = fireReady && !blending;

    // Without a hero there is no shoulder to hover at and nothing to aim
    // from: the villain stays hidden.
    if (!hero || !hero->Model())
    {
        // The blend goes back to 0 as well, so when a hero is there again the villain fades in
        // from the start.
        appearance = zGrumwickAppearance{};
        if (appearance.visible || (flags & 0x01) != 0)
            SetShown(false);
        currentState = GRUMWICK_Hidden;
        Update_Control();
        return;
    }

    // 2: the pointer's work.
    const grumwickState helperState = shakeHelper.Update(this, hero, dt, &emitterPos, fireAllowed);

    // 3: owner changes.
    const bool isAI = !input || input->IsAI();
    const zGrumwickOwnerChange change = owner.Update(isAI, input ? input->GetPlayerInputPort() : 0);
    if (change.changed)
        zEntEventAllOfType(change.showHud ? kEventShowGrumwickHud : kEventHideGrumwickHud, kQXHudSettingsType);
    if (change.pointerOff != zGrumwickOwnerChange::kNoPort)
        IO::PadNative::DPDOff(static_cast<int>(change.pointerOff));
    if (change.pointerOn != zGrumwickOwnerChange::kNoPort)
        IO::PadNative::DPDOn(static_cast<int>(change.pointerOn));
    if (change.speakerSound)
        g_remoteSpeaker->Play(kSpeakerJoin, this);

    // 4: a human whose pad is gone drops out at once.
    if (auto* human = dynamic_cast<zPlayerInputHuman*>(input); human && !isAI && !human->BoundPad())
        zPlayerInputNS::padManager.CheckForDrop(this, true);

    // 5, 6: fading and the shown state.
    appearance.visible = (flags & 0x01) != 0;
    const bool justAppeared = appearance.Update(!isAI || designerForceAppear, dt);
    if (((flags & 0x01) != 0) != appearance.visible)
        SetShown(appearance.visible);
    currentState = appearance.Shown(helperState);

    // 11: what it looks at.
    const World::xOGModel* heroModel = hero->Model();
    const xVec3 heroPos = zGrumwickHeroPosition(hero);
    // An AI villain looks at a point ten units ahead of the hero. For a human the target moves
    // only in states with the fire flag; in others, such as AttackStun01, the last one is kept, so
    // the aim holds still.
    if (isAI)
        lookAtPos = heroPos + heroModel->Mat.at * 10.0f;
    else if (fireReady)
        lookAtPos = shakeHelper.targettedPosition;

    // 7-10, 12-17: hover, turn, emitter, place, arcs and the probe.
    emitterAnimControlled = (userFlags & kEmitterAnimFlag) != 0;
    zGrumwickBodyFrame body;
    body.model = model;
    body.heroModel = heroModel;
    body.heroPos = heroPos;
    body.heroHigh = g_heroCombat->IsInAnyGooState(hero);
    body.justAppeared = justAppeared;
    body.appearBlend = appearance.appearBlend;
    body.scale = appearance.Scale();
    body.lookAtPos = lookAtPos;
    body.emitterAlongBody = isAI;
    body.emitterAnimControlled = emitterAnimControlled;
    body.arcs[0] = stunElectricArc;
    body.arcs[1] = damageElectricArc;
    body.arcs[2] = shakeElectricArc;
    body.probe = phantomGrumwick;
    zGrumwickMoveBody(body, hover, emitterLookAtDir, emitterPos, dt);

    // 18
    Update_Control();
}

void zGrumwickAimEmitterBones(const xMat3x3& modelRot, Math::Matrix43* joints, xVec3& emitterLookAtDir,
                              bool emitterAnimControlled)
{
    xVec3 local;
    xMat3x3LMulVec(&local, &modelRot, &emitterLookAtDir);
    // The bones' left axes run against the beam, so the work is done on the reversed direction,
    // and the sign is turned back when the result is stored.
    local = local * -1.0f;
    // Joint matrices can carry scale, so the axis is brought to unit length. One of zero length
    // falls back to x instead of dividing by zero.
    auto axisOf = [&](int b) {
        xMat4x3 m;
        xMat4x3FromNGMatrix(&m, joints[b]);
        xVec3 a = m.left;
        return a.length2() > 0.0f ? a * (1.0f / a.length()) : xVec3{1.0f, 0.0f, 0.0f};
    };
    // Under animation control the 45 degree limit does not apply. The step starts from the
    // direction the last call stored.
    if (emitterAnimControlled)
    {
        const xVec3 axis = axisOf(19) * -1.0f;
        xVec3 turned;
        xVec3RotateOnAxis(&turned, &local, &axis, 0.18849556f);
        local = turned;
    }
    else
    {
        // The limit is measured from bone 18, which this function does not turn; the bend lies in
        // bones 19 to 21.
        zGrumwickConstrainEmitter(local, axisOf(18));
    }
    xVec3 world;
    xMat3x3RMulVec(&world, &modelRot, &local);
    // Stored even when the bones need no turn, so the next frame's turning starts from the limited
    // direction and not from one the rig could not follow.
    emitterLookAtDir = world * -1.0f;
    // Bone 19 turned about its own position to point along the beam; 20 and
    // 21 take the same turn.
    const xVec3 from = axisOf(19);
    xMat3x3 turn{};
    turn.left = {1.0f, 0.0f, 0.0f};
    turn.up = {0.0f, 1.0f, 0.0f};
    turn.at = {0.0f, 0.0f, 1.0f};
    if (xVec3Rotate(&turn, &from, &local, 3.14159265f))
        return; // already along it
    // Read before the loop, because the loop's first pass rewrites joint 19.
    xMat4x3 pivot;
    xMat4x3FromNGMatrix(&pivot, joints[19]);
    for (int b = 19; b <= 21; ++b)
    {
        xMat4x3 m;
        xMat4x3FromNGMatrix(&m, joints[b]);
        xMat4x3 out{};
        xMat3x3Mul(&out, &m, &turn);
        // For bone 19 this offset is zero, so it turns in place. Bones 20 and 21 swing around it
        // with their distances kept, and the chain stays rigid.
        const xVec3 p = m.pos - pivot.pos;
        xVec3 moved;
        xMat3x3RMulVec(&moved, &turn, &p);
        out.pos = pivot.pos + moved;
        xMat4x3ToNGMatrix(joints[b], &out);
    }
}

void zGrumwickPlayer::AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                        Math::Vector* scales, Math::Vector* translations, int bones)
{
    // The base class goes first, so the emitter is bent on top of whatever it does to the joints.
    zCommonPlayer::AfterAnimMatrices(play, joints, rotations, scales, translations, bones);
    // A rig without the emitter chain (bones 18 to 21) is left as it is.
    if (!joints || bones <= kEmitterBone || !Model())
        return;
    zGrumwickAimEmitterBones(Model()->Mat, joints, emitterLookAtDir, emitterAnimControlled);
}

zPlayer* zGrumwickPlayerCreate()
{
    return zPlayerNew<zGrumwickPlayer>();
}

// --- The action ------------------------------------------------------------------------

namespace {

zPlayerIdleGrumwick* IdleOf(xAnimTransition* tran)
{
    return zCommonPlayerAction::EnteredAction<zPlayerIdleGrumwick>(tran);
}

// The table takes plain function pointers with no data of their own, so the state to compare with
// is a template argument and each state gets its own function.
template <grumwickState S>
uint32_t StateCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zPlayerIdleGrumwick* idle = IdleOf(tran);
    return idle && idle->Villain() && idle->Villain()->currentState == S;
}

// Asking has an effect: TalkCheck clears the flag, so the first row that asks takes the line and
// later ones see nothing.
uint32_t anTalkCheck(xAnimTransition* tran, xAnimSingle*, void*)
{
    zPlayerIdleGrumwick* idle = IdleOf(tran);
    return idle && idle->TalkCheck();
}

template <grumwickState S, uint32_t Sound>
uint32_t StateCheckSpeaker(xAnimTransition* tran, xAnimSingle* single, void* object)
{
    if (!StateCheck<S>(tran, single, object))
        return 0;
    // The sound starts inside the check and so counts on a true answer being followed by the
    // transition. StateCheck has already proved that the action and its villain are not null.
    g_remoteSpeaker->Play(Sound, IdleOf(tran)->Villain());
    return 1;
}

// Runs on the way from a talk state back to Idle01. A single line loads Talk01 and leaves the
// index at 1; without this the next line would go into Talk02, while the way out of Idle01 leads
// to Talk01.
uint32_t TalkDoneCB(xAnimTransition* tran, xAnimSingle*, void*)
{
    if (auto* idle = tran && tran->Dest ? dynamic_cast<zPlayerIdleGrumwick*>(
                                              static_cast<zPlayerAction*>(tran->Dest->CallbackData))
                                        : nullptr)
        idle->nextTalkState = 0;
    return 0;
}

} // namespace

zGrumwickPlayer* zPlayerIdleGrumwick::Villain() const
{
    // The cast relies on this action being added to a zGrumwickPlayer and no other kind of player,
    // as InitActions does.
    return static_cast<zGrumwickPlayer*>(player);
}

void zPlayerIdleGrumwick::AddStates(xAnimTable* table)
{
    // The user flags are the bits DefaultUpdate reads from the current state: 0x2000000 is
    // kFireFlag and 0x4000 is kEmitterAnimFlag, so Idle01 with 0x2004000 has both. A state given 0
    // allows no shot and holds a human's look target.
    const struct
    {
        const char* name;
        uint32_t end;
        uint32_t userFlags;
    } states[] = {
        {"Hidden01", AnimState_EndLoop, 0x4000},
        {"Idle01", AnimState_EndLoop, 0x2004000},
        {"Enter01", AnimState_EndTransition, 0},
        {"Exit01", AnimState_EndTransition, 0},
        {"AttackShake01", AnimState_EndLoop, 0x2000000},
        {"AttackShakeMiss01", AnimState_EndTransition, 0x2000000},
        {"AttackStun01", AnimState_EndTransition, 0},
        {"AttackShoot01", AnimState_EndTransition, 0},
        {"AttackEmpty01", AnimState_EndTransition, 0x2000000},
    };
    for (const auto& s : states)
        AddState(table, s.name, s.end, s.userFlags);
    // The pointers are kept because these two states get their animation data at run time, when a
    // line is loaded.
    talkState[0] = AddState(table, "Talk01", AnimState_EndTransition, 0);
    talkState[1] = AddState(table, "Talk02", AnimState_EndTransition, 0);
}

void zPlayerIdleGrumwick::AddInternalTransitions(xAnimTable* table)
{
    constexpr uint32_t kDefault = AnimTran_Default;
    // A row is added once with no flags if `plain` and once more as a default if `asDefault`, so a
    // row marked with both goes in twice. Rows without a check, such as Exit01 to Hidden01, are
    // defaults alone and do not look at currentState. The returns to Idle01 have priority 999,
    // apart from the 1000 given to the attack and talk rows.
    const struct
    {
        const char* from;
        const char* to;
        Conditional check;
        Conditional callback;
        uint16_t priority;
        bool plain, asDefault;
    } rows[] = {
        {"Hidden01", "Enter01", StateCheck<GRUMWICK_Enter>, nullptr, 1000, true, false},
        {"Exit01", "Enter01", StateCheck<GRUMWICK_Enter>, nullptr, 1000, true, true},
        {"*", "Exit01", StateCheck<GRUMWICK_Exit>, nullptr, 1000, true, true},
        {"Exit01", "Hidden01", nullptr, nullptr, 1000, false, true},
        {"Enter01", "Idle01", nullptr, nullptr, 999, false, true},
        {"Attack*", "Idle01", nullptr, nullptr, 999, false, true},
        {"AttackShake01", "Idle01", StateCheck<GRUMWICK_Idle>, nullptr, 999, true, false},
        {"*", "AttackShake01", StateCheck<GRUMWICK_Shake>, nullptr, 1000, true, true},
        {"*", "AttackShakeMiss01", StateCheckSpeaker<GRUMWICK_ShakeMiss, kSpeakerShakeMiss>, nullptr, 1000, true, true},
        {"*", "AttackStun01", StateCheck<GRUMWICK_ZapStun>, nullptr, 1000, true, true},
        {"*", "AttackShoot01", StateCheck<GRUMWICK_ZapHurt>, nullptr, 1000, true, true},
        {"*", "AttackEmpty01", StateCheckSpeaker<GRUMWICK_ZapMiss, kSpeakerZapMiss>, nullptr, 1000, true, true},
        {"*", "Talk01", anTalkCheck, nullptr, 1000, true, false},
        {"Talk01", "Talk02", anTalkCheck, nullptr, 1000, true, false},
        {"Talk02", "Talk01", anTalkCheck, nullptr, 1000, true, false},
        {"Talk01", "Idle01", StateCheck<GRUMWICK_Idle>, TalkDoneCB, 999, false, true},
        {"Talk02", "Idle01", StateCheck<GRUMWICK_Idle>, TalkDoneCB, 999, false, true},
    };
    for (const auto& r : rows)
    {
        if (r.plain)
            AddInternal(table, r.from, r.to, r.check, r.callback, r.priority, kTalkBlend, 0);
        if (r.asDefault)
            AddInternal(table, r.from, r.to, r.check, r.callback, r.priority, kTalkBlend, kDefault);
    }
}

void zPlayerIdleGrumwick::AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional,
                                             Conditional callback, uint16_t priority, float blendTime, uint32_t flags,
                                             uint32_t userFlags, SpecialActions)
{
    // Another action enters this one through Idle01, with the Idle check passed along beside the
    // caller's own condition. A villain that is hidden or fading does not pass that check.
    AddActionTransition(table, fromName, "Idle01", StateCheck<GRUMWICK_Idle>, conditional, callback, priority,
                        blendTime, flags, userFlags);
}

void zPlayerIdleGrumwick::Reset()
{
    // Jumps to Hidden01 at time 0 to match the Hidden state that ClearBody stores. Without a layer
    // there is nothing to set, but the action still becomes the current one.
    if (xAnimSingle* layer = FirstLayer())
    {
        if (xAnimState* state = xAnimTableGetState(layer->Play->Table, "Hidden01"))
            xAnimPlaySetState(layer, state, 0.0f);
    }
    manager->SetCurrentAction(this);
    nextTalkState = 0;
}

void zPlayerIdleGrumwick::PlayTalkAnim(uint64_t uid)
{
    const World::EntityManager* entities = World::GetEntityManager();
    const World::EntityHandleBase* handle = entities && uid ? entities->FindHandle(uid) : nullptr;
    xAnimState* state = talkState[nextTalkState & 1];
    // The tests come before any change, so an unknown uid or missing data leaves the talk states,
    // the index and the flag alone.
    if (!handle || !handle->BlobData() || !state)
        return;
    xAnimSetRawData(state, const_cast<void*>(handle->BlobData()), 0);
    // The state may still carry the sounds and effects of an earlier package line, which do not
    // belong to this raw animation.
    state->SoundEffects = nullptr;
    state->VFXEffects = nullptr;
    state->mNumVFXEffects = 0;
    // Switching between 0 and 1 sends the next line to the other state, so a line that arrives
    // while this one plays does not replace its data midway.
    nextTalkState ^= 1;
    Villain()->talking = true;
}

void zPlayerIdleGrumwick::PlayTalkAnimFromAnimPackage(uint64_t packageId, uint32_t index)
{
    // An id that finds nothing, or an entity that is not a package, gives null, and the line is
    // dropped.
    auto* package = dynamic_cast<zAnimPackage*>(zSceneFindEntity(packageId));
    xAnimState* state = talkState[nextTalkState & 1];
    if (!package || !state)
        return;
    // A package is looked up by character as well as entry, so the player's name value is the
    // first index for the animation, the sounds and the effects.
    const int who = static_cast<int>(player->eName);
    if (void* raw = package->GetRawDataByIndex(who, index, 0))
        xAnimSetRawData(state, raw, 0);
    xAnimSoundEffect* sounds = nullptr;
    if (package->GetSoundDataByIndex(who, index, &sounds))
        state->SoundEffects = sounds;
    xAnimVFX_Effect* effects = nullptr;
    uint32_t count = 0;
    if (package->GetVFXDataByIndex(who, index, &effects, &count))
    {
        state->VFXEffects = effects;
        state->mNumVFXEffects = count;
    }
    nextTalkState ^= 1;
    Villain()->talking = true;
}

bool zPlayerIdleGrumwick::TalkCheck()
{
    zGrumwickPlayer* villain = Villain();
    const bool was = villain && villain->talking;
    // Clearing on the first read matters because Talk01 and Talk02 lead to each other on this same
    // check. If the flag stayed up, one line would send the animation back and forth between them.
    if (villain)
        villain->talking = false;
    return was;
}
