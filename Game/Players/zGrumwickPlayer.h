// The villain player's body: its shown states and owner kinds, fading in and
// out, the hover spot beside the hero with its mirrored alternative, the hover
// motion, and the turn toward what it looks at.
#pragma once

#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"
#include "Engine/Util/StringHash.h"
#include "Game/Players/zGrumwickShake.h"

#include <cstdint>

namespace Sext {
struct EventAny;
}

enum OwnerType
{
    OWNERTYPE_HUMAN = 0,
    OWNERTYPE_AI = 1,
    OWNERTYPE_LAST = 2,
};

// Tilt rate of the body, per second.
extern const float GrumwickTiltRate;
// The beam emitter keeps at least this many degrees from its rest axis.
extern const float GrumwickBeamEmitterConstraintAngle;
// Height of the appear point's z offset in the hero's frame.
extern const float GrumwickAppearZ;

// Fading in and out: 0.9 s either way. A fade under way finishes before the
// other one starts.
struct zGrumwickAppearance
{
    static constexpr float kFadeTime = 0.9f; // seconds
    static constexpr float kMinScale = 0.01f;

    // `wanted`: a human owns the villain or a designer forces it to appear.
    // Shows and hides the body as the blend leaves and reaches 0; true when it
    // was shown this frame (it has just appeared).
    bool Update(bool wanted, float dt);
    // The state shown for the helper's answer: Idle becomes Exit or Enter while
    // fading and Hidden while hidden.
    grumwickState Shown(grumwickState helperState) const;
    // The model's scale on all three axes: never degenerate.
    float Scale() const { return appearBlend > kMinScale ? appearBlend : kMinScale; }

    float appearBlend = 0.0f; // 0 hidden ... 1 fully shown
    bool appearing = false;
    bool disappearing = false;
    bool visible = false; // the entity is shown
};

// The hover spot beside the hero, its mirrored alternative and the motion
// toward the one in use. All positions are world positions.
struct zGrumwickHover
{
    static constexpr float kMinDt = 0.00001f; // seconds: shorter frames take no movement step

    // The spots in the hero's frame (rotation `heroRot`, position `heroPos`):
    // `appear` where the villain fades in, `hover` and its mirror `mirror`
    // (x negated). The height above the hero eases toward its goal at 2 a second,
    // at once when `justAppeared`.
    void PlaceSpots(const xMat3x3& heroRot, const xVec3& heroPos, bool heroInGoo, bool justAppeared, float dt);
    // The spot to fly to and the other one, chosen by squared distance from
    // `pos` (a tie keeps the hover side); a forced side stays until it is the
    // closer one.
    void ChooseSide(const xVec3& pos);
    // One frame of motion from `pos` toward the target: the new position (at
    // the target's height), velocity kept in `velocity`.
    xVec3 Move(const xVec3& pos, float dt, bool justAppeared);
    // The probe's answer: with the target spot blocked and the alternative
    // free, the villain changes sides from the next frame and stops.
    void Probed(bool targetBlocked, bool alternativeBlocked);

    xVec3 appear{}, hover{}, mirror{}, target{}, alternative{};
    xVec3 velocity{};
    float yOffsetFromPlayer = 1.0f;
    bool usingMirrorHoverPosition = false;
    bool forceHoverPosition = false;
};

// What an owner change asks of the frame: the villain HUD shown or hidden, the
// pointer switched off on one port and on on another, the remote speaker's
// joining sound.
struct zGrumwickOwnerChange
{
    static constexpr uint32_t kNoPort = 0x7FC00000;

    bool changed = false;
    bool showHud = false; // else hide, when changed
    uint32_t pointerOff = kNoPort;
    uint32_t pointerOn = kNoPort;
    bool speakerSound = false;
};

// The owner kind seen last frame and the port whose pointer is on.
struct zGrumwickOwnerWatch
{
    // This frame's owner (`isAI`) and, for a human, the input's port.
    zGrumwickOwnerChange Update(bool isAI, uint32_t port);
    // Back to AI-owned and a first frame to come; the pointer's port is kept.
    void Reset()
    {
        currentOwnerType = OWNERTYPE_AI;
        firstFrameUpdate = true;
    }

    OwnerType currentOwnerType = OWNERTYPE_AI;
    bool firstFrameUpdate = true; // until the first owner check after Init or Reset
    uint32_t prevPlayerPort = zGrumwickOwnerChange::kNoPort;
};

// Keeps the beam emitter's direction `local` (unit, model space) at least
// GrumwickBeamEmitterConstraintAngle away from the unit `axis`; true when it
// was moved. A direction along the axis itself is turned away toward the
// axis's smallest component.
bool zGrumwickConstrainEmitter(xVec3& local, const xVec3& axis);

// Events the villain takes.
constexpr uint32_t kEventGrumwickForceAppear = 0x1CC6C5B2;
constexpr uint32_t kEventGrumwickStopForceAppear = 0xB9B72644;
constexpr uint32_t kEventGrumwickTalkLine = 0xF488F399;
// The villain HUD, shown to a human owner and hidden for an AI one.
constexpr uint32_t kEventHideGrumwickHud = Util::EventId("HideGrumwickHud");
constexpr uint32_t kEventShowGrumwickHud = Util::EventId("ShowGrumwickHud");

// A talk line asked by kEventGrumwickTalkLine: word 0 is 0 for a raw
// animation, whose uid lies at bytes 8-15; otherwise bytes 8-15 hold an
// animation package's id and the word at byte 16 its entry counted from 1.
struct zGrumwickTalkLine
{
    uint64_t id = 0;
    bool fromPackage = false;
    uint32_t entry = 0; // counted from 0
};

// The talk line of the event being delivered; false when its parameters end
// too soon or name a package entry 0 (there is no entry before the first).
bool zGrumwickReadTalkLine(const Sext::EventAny* params, zGrumwickTalkLine& out);

// The upright rotation (no roll) that turns `current`'s forward axis toward
// `lookAt`: yaw at most 2 pi rad/s, the forward's height at most
// GrumwickTiltRate a second and never past 45 degrees of tilt.
void zGrumwickRotateToLookAt(xMat3x3& out, const xMat4x3& current, const xVec3& lookAt, float dt);

// --- The villain player ----------------------------------------------------------------

#include "Game/Players/zCommonPlayerAction.h"
#include "Game/Players/zGrumwickPlayerShakeHelper.h"

class hkpShapePhantom;
class zGrumwickPlayer;

// --- The hovering body the villain and the shooting player share ---------------------------

// The first player whose character is `name`; null when none.
zPlayer* zGrumwickFirstNamed(ePlayerName name);
// The hero's position: its character proxy's when it has one, else its model's.
xVec3 zGrumwickHeroPosition(zPlayer* hero);
// The user flags of the model's first animation layer's state (0 without one);
// `blending` tells whether that layer blends into another state.
uint32_t zGrumwickFirstLayerFlags(const World::xOGModel* model, bool& blending);

// One frame of a hovering body once its look target is chosen.
struct zGrumwickBodyFrame
{
    World::xOGModel* model = nullptr;
    const World::xOGModel* heroModel = nullptr;
    xVec3 heroPos{};
    bool heroHigh = false; // the high hover spot
    bool justAppeared = false;
    float appearBlend = 0.0f;
    float scale = 1.0f;
    xVec3 lookAtPos{};
    bool emitterAlongBody = false; // the emitter turns to the body's forward, not to lookAtPos
    bool emitterAnimControlled = false;
    xBase* arcs[3] = {}; // the arcs that start at the emitter
    hkpShapePhantom* probe = nullptr;
};
// The hover spot beside the hero and the motion toward it (sliding out of the
// appear point by the blend), the limited turn toward the look target, the
// beam emitter's direction (carried with the turn unless the animation
// controls it, then turned toward its goal at up to 2 pi rad/s from bone 21,
// or the model on a rig without it) and position, the scale, the arcs' start,
// the first layer's blend weight, and the probe of a blocked hover spot.
void zGrumwickMoveBody(const zGrumwickBodyFrame& frame, zGrumwickHover& hover, xVec3& emitterLookAtDir,
                       xVec3& emitterPos, float dt);
// The probe capsule that tests the hover spot (filter 13, the trigger
// property), owned by `owner`, in the world when there is one; and its end.
hkpShapePhantom* zGrumwickMakeProbe(xBase* owner);
void zGrumwickFreeProbe(hkpShapePhantom*& probe);
// After the animation's matrices: the emitter chain (bones 18-21, which
// `joints` must hold) turned along emitterLookAtDir, kept 45 degrees from its
// rest axis unless the animation controls it.
void zGrumwickAimEmitterBones(const xMat3x3& modelRot, Math::Matrix43* joints, xVec3& emitterLookAtDir,
                              bool emitterAnimControlled);

// The villain's one action: its shown states, the talk lines and the table
// of transitions that follows the player's currentState.
class zPlayerIdleGrumwick : public zCommonPlayerAction
{
public:
    uint32_t GetID() override { return 0; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    void Reset() override;

    // A talk line: a raw animation, or entry `index` of an animation package
    // for the player's character, loaded into the next talk state.
    void PlayTalkAnim(uint64_t uid);
    void PlayTalkAnimFromAnimPackage(uint64_t packageId, uint32_t index);
    // Each loaded line starts one talk state: true once, then cleared.
    bool TalkCheck();
    zGrumwickPlayer* Villain() const;

    xAnimState* talkState[2] = {};
    uint8_t nextTalkState = 0;
};

class zGrumwickPlayer : public zCommonPlayer
{
public:
    static constexpr uint32_t kFireFlag = 0x2000000;    // states the villain may fire from
    static constexpr uint32_t kEmitterAnimFlag = 0x4000; // states in which the emitter follows the animation
    static constexpr int kEmitterBone = 21;              // bones 18-21: the beam emitter's chain

    explicit zGrumwickPlayer(World::EntityHandleBase* handle);
    ~zGrumwickPlayer() override;

    void Init(const Sext::xEntPlayerAsset* asset) override;
    void Reset() override;
    void InitActions() override;
    void DefaultUpdate(float dt) override;
    void HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params) override;
    uint32_t GetBehaviorSetRefHash() override;
    void AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                           Math::Vector* scales, Math::Vector* translations, int bones) override;
    float GetCapsuleHeight() override { return 1.0f; }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }

    // The first villain among the players; null when none.
    static zGrumwickPlayer* GetInstance();
    void CollectedAmmo(int count) { shakeHelper.CollectedAmmo(count); }
    static void RotateToLookAt(xMat3x3& out, const xMat4x3& current, const xVec3& lookAt, float dt)
    {
        zGrumwickRotateToLookAt(out, current, lookAt, dt);
    }
    // Shows or hides the entity and keeps the appearance's view of it.
    void SetShown(bool shown);

    grumwickState currentState = GRUMWICK_Hidden;
    hkpShapePhantom* phantomGrumwick = nullptr;
    zGrumwickAppearance appearance;
    zGrumwickHover hover;
    bool talking = false;
    bool designerForceAppear = false;
    xBase* stunElectricArc = nullptr;
    xBase* damageElectricArc = nullptr;
    xBase* shakeElectricArc = nullptr;
    zGrumwickOwnerWatch owner;
    zGrumwickPlayerShakeHelper shakeHelper;
    xVec3 emitterPos{};
    xVec3 lookAtPos{};
    xVec3 emitterLookAtDir{1.0f, 0.0f, 0.0f};
    bool emitterAnimControlled = false;
    zPlayerIdleGrumwick idle;

private:
    void ClearBody();
};

// Makes a villain player (memory from the player tag); null when memory is short.
zPlayer* zGrumwickPlayerCreate();

// The probe's overlap filter: bodies and phantoms other than triggers, the
// villain's own probe and the heroes' proxies.
bool zGrumwickProbeKeeps(const hkpCollidable* collidable);
