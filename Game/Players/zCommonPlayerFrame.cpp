// The common player's frame around its actions: the begin-update with the
// ride and the entity move, the end-update with the last good height, the
// ride hook the drive layer calls, the debug fly cheat, head tracking and the
// jaw, the combat object and the scene exit.
#include "Game/Players/zCommonPlayer.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEntDrive.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputAI.h"
#include "Game/Services/zQXPlayerCombat.h"

#include <new>

namespace {

// The player an animation player animates; null for any other object.
zCommonPlayer* CommonPlayerOf(xAnimPlay* play)
{
    // Object is read through the effect-attach interface first, and the dynamic_cast then decides
    // by the object's real class, so callers need to test just one pointer.
    return play && play->Object ? dynamic_cast<zCommonPlayer*>(static_cast<xEffectAttachIntf*>(play->Object))
                                : nullptr;
}

// The animation player keeps a plain function pointer, so this function finds the player behind it
// and passes the arrays on. With any other object the pose stays untouched.
void CommonBeforeMatrices(xAnimPlay* play, Math::Quaternion* rotations, Math::Vector* scales,
                          Math::Vector* translations, int bones)
{
    if (zCommonPlayer* player = CommonPlayerOf(play))
        player->BeforeAnimMatrices(play, rotations, scales, translations, bones);
}

void CommonAfterMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations, Math::Vector* scales,
                         Math::Vector* translations, int bones)
{
    if (zCommonPlayer* player = CommonPlayerOf(play))
        player->AfterAnimMatrices(play, joints, rotations, scales, translations, bones);
}

// The rows made orthonormal again, each keeping its length.
void KeepScaleOrthonormalize(xMat4x3& m)
{
    xVec3 scale;
    // The row lengths must be read before the orthonormalize, which makes them 1. A row of length
    // 1.2 comes back as 1 and is then stretched to 1.2 again.
    xMat3x3GetScale(&m, &scale);
    xMat4x3Orthonormalize(&m, &m);
    m.left *= scale.x;
    m.up *= scale.y;
    m.at *= scale.z;
}

} // namespace

// The hooks live on the model's animation player, so this has to run once that exists, and again
// if the model gets another one. Without a model or animation player nothing is installed.
void zCommonPlayer::InstallAnimCallbacks()
{
    World::xOGModel* model = Model();
    if (!model || !model->Anim)
        return;
    model->Anim->BeforeAnimMatrices = CommonBeforeMatrices;
    model->Anim->AfterAnimMatrices = CommonAfterMatrices;
}

// --- Frame ----------------------------------------------------------------------------

void zCommonPlayer::DefaultBeginUpdate(float dt)
{
    // The cheat toggle is read first, so a switch made in this frame already holds for the base
    // update, the drive and the move below.
    if (playerInput)
        Update_FlyCheatMode(dt);
    zPlayer::DefaultBeginUpdate(dt);
    // The clear follows the base update, so buttons set earlier are still there while that runs.
    // IsAI is tested as well as the pad's type, because a human can hold an AI pad during an
    // automatic walk.
    if (auto* ai = dynamic_cast<zPlayerInputAI*>(playerInput); ai && IsAI())
        ai->ClearButtons();
    UpdatePlayerDrive(dt);

    World::xOGModel* model = Model();
    // Taken before the drive update, so the difference afterwards is what the drive did to the
    // model. Without a model both positions are zero, and so is the difference.
    const xVec3 before = model ? model->Mat.pos : xVec3{};
    xEntDriveUpdate(&drv, sc, dt);
    drivenBydpos = (model ? model->Mat.pos : xVec3{}) - before;
    // When DriveCauseMove ran, its own displacement replaces the measured one. Clearing the flag
    // keeps that value from being used again in a frame without a ride.
    if (neoMountMoved)
        drivenBydpos = neoDriveDpos;
    neoMountMoved = false;

    xEntMove(this, sc, dt);
    // LedgeMove reads the sign of this motion's y to tell a falling player from a rising one.
    if (model && frame)
        update_motion = model->Mat.pos - frame->oldmat.pos;
    // Done after the drive and the move, so that DefaultEndUpdate tests the wall net against the
    // place the player has reached.
    if (model)
        curWallNetPosition.UpdatePosition(model->Mat.pos, eWallNetUserType_Player, this);
}

void zCommonPlayer::DefaultEndUpdate(float dt)
{
    Update_Velocity(dt);
    if (combat)
        zCombatSystemUpdateEntity(this, dt);
    const uint32_t action = actionManager.GetCurrentActionID();
    // The height goal is held during a jump and during the fall that follows it, but not during a
    // fall off an edge. After a jump from y = 3 the goal stays 3 until another action starts,
    // while walking off a ledge lets it follow the player down.
    const bool fromJump = action == PLAYER_ACTION_JUMP ||
                          (action == PLAYER_ACTION_FALL && actionManager.prevActionID == PLAYER_ACTION_JUMP);
    if (!fromJump)
    {
        if (const World::xOGModel* model = Model())
            lastGoodY.mGoal = model->Mat.pos.y;
    }
    lastGoodY.Update(dt);
    // The last place the player stood on a wall net clear of its edge.
    const uint32_t standing = PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    const zWallNet* net = curWallNetPosition.curWallNet;
    // The masked compare asks for both flags; floor contact without ground support does not count.
    if ((zPlayerFlags & standing) == standing && curWallNetPosition.isOnWallNet && net && Model())
    {
        const xVec3 pos = Model()->Mat.pos;
        xVec3 edge{}, normal{};
        int edgeId = 0, triangleId = 0;
        if (net->FindClosestBoundEdgeIDXZ(pos, edge, normal, edgeId, triangleId))
        {
            // The distance is horizontal and compared squared: 0.04 is 0.2 units. At 0.3 from the
            // edge 0.09 passes, at 0.1 the 0.01 fails and the older position is kept.
            const float dx = pos.x - edge.x, dz = pos.z - edge.z;
            if (dx * dx + dz * dz >= 0.04f)
                lastSupportedPos = pos;
        }
    }
    zPlayer::DefaultEndUpdate(dt);
}

void zCommonPlayer::Exit()
{
    // The body's sound records go back with the scene's; the player forgets them.
    soundSourcesPhysics.Clear();
    actionManager.Exit();
    zPlayer::Exit();
}

// Says yes while an interaction moves the player or the ledge action runs, whatever the base class
// would answer. LedgeMove, for one, writes the model's position itself. Otherwise the base class
// decides.
bool zCommonPlayer::SkipCharacterProxyHavokUpdate()
{
    if (interactionManager.IsMovingTo() || actionManager.GetCurrentActionID() == PLAYER_ACTION_LEDGE)
        return true;
    return zPlayer::SkipCharacterProxyHavokUpdate();
}

bool zCommonPlayer::IsGooFilled()
{
    return g_heroCombat->IsGooFilled(this);
}

// --- Riding ---------------------------------------------------------------------------

void zCommonPlayer::DriveCauseMove(xMat4x3* parent, xMat4x3*, xMat4x3* lastMat, xMat4x3*, bool rotate, bool yaw,
                                   float, float dt)
{
    const uint32_t action = actionManager.GetCurrentActionID();
    // A player in the air or flying by cheat does not follow the driver. Leaving here also keeps
    // neoMountMoved unset, so DefaultBeginUpdate uses the measured motion.
    if (action == PLAYER_ACTION_JUMP || action == PLAYER_ACTION_FALL || cheatMode)
        return;
    World::xOGModel* model = Model();
    // Without the driver's previous matrix there is no motion to follow yet.
    if (!model || !parent || !lastMat)
        return;
    xMat4x3& mat = model->Mat;
    // lastMat holds the inverse of the driver's previous matrix: the product is
    // the driver's motion since then.
    xMat4x3 delta;
    // For a driver that moved 2 along x without turning, delta is a plain shift of 2, and a player
    // at x = 10 ends at 12. If the driver turned, delta also swings the player around it.
    xMat4x3Mul(&delta, lastMat, parent);
    xMat4x3 moved;
    xMat4x3Mul(&moved, &mat, &delta);
    // Must be taken before mat changes below, since it is the distance between the old and the
    // carried position.
    const xVec3 displacement = moved.pos - mat.pos;
    if (rotate && !yaw)
    {
        // With full rotation the whole delta goes to the entity's transl function, and this branch
        // does not write the matrix itself.
        if (transl)
            transl(this, nullptr, &delta);
    }
    else
    {
        xMat4x3Toworld(&mat.pos, &delta, &mat.pos);
        if (yaw)
        {
            xMat4x3 previous;
            // Inverting the stored inverse gives back the driver's previous matrix, whose yaw can
            // be compared with the present one: from 0.5 to 0.6 the player turns by 0.1.
            xMat4x3Invert(&previous, lastMat);
            const float turn = xEntDriveYaw(*parent) - xEntDriveYaw(previous);
            xMat3x3RMulRotY(&mat, &mat, turn);
            // The frame's facing turns with the model, so that the movement
            // code does not turn it back.
            if (frame)
                frame->rot.angle = xAngleClamp(frame->rot.angle + turn);
        }
    }
    // The ride multiplies this matrix again and again, so small errors would skew its rows. The
    // model's scale has to survive the repair.
    KeepScaleOrthonormalize(mat);
    // The rigid body and the character proxy follow the model at once; otherwise the physics would
    // still hold them at the place before the ride. The proxy sits higher by its own offset.
    if (hkpRigidBody* body = xEntFirstBody(this))
        KeyframeBodyTo(*body, mat, dt);
    characterController.SetPosition(hkVector4(mat.pos.x, mat.pos.y + GetCharacterProxyYOffset(), mat.pos.z));
    // Handed to DefaultBeginUpdate, which reads the displacement and clears the flag.
    neoDriveDpos = displacement;
    neoMountMoved = true;
}

// --- The fly cheat --------------------------------------------------------------------

void zCommonPlayer::SetFlyCheat(bool on)
{
    if (on)
    {
        // Hit timer, juggle count, hit type and velocity are reset, so that nothing of an earlier
        // hit carries on into the flight.
        hitTimer = 0.0f;
        hitJuggleCount = 0;
        currentHitType = eHitType_None;
        if (frame)
            frame->vel = 0.0f;
        cheatMode = true;
        ShowPlayer();
        TurnedOnCheatMode();
    }
    else
    {
        cheatMode = false;
        TurnedOffCheatMode();
    }
}

void zCommonPlayer::Update_FlyCheatMode(float)
{
    if (!playerInput || !globals.bAllowMasterCheats)
        return;
    // Toggled before the AI request is read, so the AI players below follow the new state in the
    // same frame.
    if (playerInput->FlyCheat())
        SetFlyCheat(!cheatMode);
    if (playerInput->FlyCheatAI())
    {
        // A cheater switches the AI players on with it; otherwise the AI
        // players' cheat ends.
        for (int i = 0; i < kMaxPlayers; ++i)
        {
            auto* other = dynamic_cast<zCommonPlayer*>(zPlayerAt(i));
            if (!other || !other->IsAI() || !other->IsVisible())
                continue;
            // The others are set to this player's state, not toggled: an AI already flying stays
            // so when the cheat is on. Hidden AI players were skipped above and keep their state.
            if (cheatMode && !other->cheatMode)
                other->SetFlyCheat(true);
            else if (!cheatMode && other->cheatMode)
                other->SetFlyCheat(false);
        }
    }
}

void zCommonPlayer::Update_Velocity(float)
{
    // Flying moves by steps alone, so velocity is dropped at the end of the frame and cannot build
    // up.
    if (cheatMode && frame)
        frame->vel = 0.0f;
}

void zCommonPlayer::TurnedOnCheatMode()
{
    // Whatever else could still move the player ends here: the interaction, the mount and the
    // drive. The driver is tested after DriveDetach, so one that is still attached is dismounted
    // too.
    interactionManager.StopCurrentInteraction();
    if (mountDrive)
    {
        mountDrive = false;
        floorMount = nullptr;
        DriveDetach();
    }
    if (drv.driver)
        xEntDriveDismount(&drv, 0.0f);
}

// --- Head tracking and jaw --------------------------------------------------------------

void zCommonPlayer::AfterAnimMatrices(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion*, Math::Vector*,
                                      Math::Vector*, int bones)
{
    if (cheatMode)
        return;
    // The current animation has to allow head tracking with flag 0x400. Without it the tracker is
    // switched off, while the jaw below goes on working.
    if (xEntGetAnimFlags(this) & 0x400)
        headTracker.ApplyBoneModificationAfterAnimatrices(play, joints, bones);
    else
        headTracker.ChangeState(zBoneTracker::TRACKING_OFF);
    jawFlapper.ApplyBoneModificationAfterAnimatrices(joints, bones);
}

void zCommonPlayer::CommonPlayerHeadTrackingUpdate(float dt)
{
    if (!cheatMode)
        headTracker.Update(dt);
    // The entity's centre is read again here, so a moving target is followed.
    if (headTrackPoiEnt)
        headTrackPoi = xEntGetCenter(headTrackPoiEnt);
    xVec3 focus = headTrackPoi;
    if (headTrackOverrideEnt)
    {
        headTrackValidPoi = true;
        focus = xEntGetCenter(headTrackOverrideEnt);
        // This stores the override's centre as the focus and drops the tracked entity. When the
        // override goes away, the head therefore keeps its last point until a new focus is set.
        HeadTrackingSetFocusVec(&focus, false);
    }
    if (headTrackValidPoi)
        headTracker.LookAtLocation(&focus, headTrackBlendToLookAt);
}

void zCommonPlayer::HeadTrackingSetFocusVec(const xVec3* point, bool blend)
{
    headTrackValidPoi = point != nullptr;
    if (!point)
        return;
    headTrackPoi = *point;
    headTrackBlendToLookAt = blend;
    // The entity must be cleared, or the next update would replace the given point with that
    // entity's centre. A null point leaves by the return above, which ends the look-at but keeps
    // the stored values.
    headTrackPrevLookAtEnt = headTrackPoiEnt = nullptr;
}

void zCommonPlayer::GetInteractionTestPos(uint32_t, xVec3& out)
{
    const World::xOGModel* model = Model();
    out = model ? model->Mat.pos : xVec3{};
}

// --- Combat object --------------------------------------------------------------------

void zCommonPlayer::InitCombat(const zCombatAttack* attacks, uint16_t count)
{
    // A repeated call reuses the object and just sets it up again. If the allocation fails, combat
    // keeps its former value.
    if (!ownedCombat)
    {
        void* block = Memory::AllocGlobalHeap(sizeof(zCombat), Memory::GlobalHeap, alignof(zCombat),
                                              eMemMgrTag_Player, false);
        if (!block)
            return;
        ownedCombat = new (block) zCombat();
    }
    combat = ownedCombat;
    const xHierarchyBoundInitData* setup = GetCombatSetupData();
    combat->Setup(setup, 0, this);
    combat->Init(setup, 0.0f, 0, attacks, count, nullptr, 0, GetStartingHitPoints(), 1.0f, "Player", nullptr, 0);
}

zCommonPlayer::~zCommonPlayer()
{
    // Cleared just when it refers to the player's own object; a combat object from elsewhere is
    // left alone.
    if (combat == ownedCombat)
        combat = nullptr;
    if (ownedCombat)
    {
        // The object was built by placement new in a heap block, so its destructor and the release
        // of the block are two separate steps, in this order.
        ownedCombat->~zCombat();
        Memory::FreeGlobalHeap(ownedCombat, Memory::GlobalHeap);
    }
}
