// Springboards: the construction from the character blob with a record of the
// board's own, the "Springboard" animation table and its callbacks, the reset
// and events, and the launch of the player standing on the board.
#include "Game/WorldObjects/zSpringboard.h"

#include "Core/x/xAnim.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Players/zPlayer.h"
#include "Game/WorldObjects/zAnimTableList.h"
#include "Game/WorldObjects/zBounceObjects.h"
#include "Schema/Sext/Launchers.h"
#include "Schema/Sext/NPC.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

Util::RTTID_CreateRegistration s_springboardCreate("Springboard",
                                                   &xBaseCreateEntry<Sext::Springboard, &zSpringboard::Create>);

// The value chkby holds while the board can be collided with; the events that switch collision off
// write 0 instead.
constexpr uint8_t kBoardCheckBits = 0x18;
constexpr float kBoardDegrees = 3.14159265f / 180.0f;
constexpr float kBoardBlend = 0.15f;

int SpringboardEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* board = xBaseCast<zSpringboard>(to);
    return board ? board->EventCB(from, event, params) : 1;
}

// The void* is the xEffectAttachIntf* the constructor gave to GiveModelPlayer, so it has to return
// to that type before dynamic_cast can find the board. The checks treat a null result as false.
zSpringboard* BoardOf(void* object)
{
    return object ? dynamic_cast<zSpringboard*>(static_cast<xEffectAttachIntf*>(object)) : nullptr;
}

// The graph follows the state and does not choose it: Update writes Compressing, Launching or
// Failed, and these checks let the matching animation start.
uint32_t anCompressCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpringboard* board = BoardOf(object);
    return board && board->state == zSpringboard::Compressing;
}

uint32_t anLaunchCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpringboard* board = BoardOf(object);
    return board && board->state == zSpringboard::Launching;
}

uint32_t anFailCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpringboard* board = BoardOf(object);
    return board && board->state == zSpringboard::Failed;
}

uint32_t anChargeboardCheck(xAnimTransition*, xAnimSingle*, void* object)
{
    const zSpringboard* board = BoardOf(object);
    return board && board->springAsset && board->springAsset->Type.get() == zSpringboard::kChargingType;
}

uint32_t anIdleCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zSpringboard* board = BoardOf(object))
        board->state = zSpringboard::Idle;
    return 0;
}

uint32_t anCompressedCB(xAnimTransition*, xAnimSingle*, void* object)
{
    if (zSpringboard* board = BoardOf(object))
        board->state = zSpringboard::Compressed;
    return 0;
}

// A plain board goes from idle straight to launch, while a charging one passes through compress
// and compressed.
void BuildSpringboardTable(xAnimTable* table, uint64_t)
{
    using L = zAnimTableList;
    L::State(table, "SpringboardIdle01", AnimState_EndLoop);
    L::State(table, "SpringboardCompress01", AnimState_EndTransition);
    L::State(table, "SpringboardCompressed01", AnimState_EndLoop);
    L::State(table, "SpringboardLaunch01", AnimState_EndTransition);
    L::Transition(table, "SpringboardLaunch01", "SpringboardCompress01", anCompressCheck, 0, kBoardBlend);
    L::Transition(table, "SpringboardIdle01", "SpringboardCompress01", anCompressCheck, 0, 0.0f);
    L::Transition(table, "SpringboardIdle01", "SpringboardLaunch01", anLaunchCheck, 0, 0.0f);
    L::Transition(table, "SpringboardCompressed01", "SpringboardLaunch01", anLaunchCheck, 0, kBoardBlend);
    // The wildcard covers both SpringboardCompress01 and SpringboardCompressed01, so a failure
    // finds its way back to idle from either.
    L::Transition(table, "SpringboardCompress*", "SpringboardIdle01", anFailCheck, 0, kBoardBlend, anIdleCB);
    L::Transition(table, "SpringboardCompress01", "SpringboardCompressed01", anChargeboardCheck, AnimTran_Default,
                  0.0f, anCompressedCB, 1);
    L::Transition(table, "SpringboardLaunch01", "SpringboardIdle01", nullptr, AnimTran_Default, 0.0f, anIdleCB);
}

zAnimTableList s_springboardTables("Springboard", eAnimSetType_Springboard, BuildSpringboardTable);

// The character blob of the uid: its model instance and, 64 bytes in, its
// animation set's id; null when no loaded blob of that size has the uid.
const Sext::CharacterAssets* CharacterBlob(uint64_t uid)
{
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    // The blob must reach at least to the end of AnimationSet, the last field read here; a shorter
    // one is treated as no blob at all. A uid of 0 is never looked up.
    if (!handle || !handle->BlobData() ||
        static_cast<size_t>(handle->blobSize) < offsetof(Sext::CharacterAssets, AnimationSet) + sizeof(Sext::uid))
        return nullptr;
    return static_cast<const Sext::CharacterAssets*>(handle->BlobData());
}

} // namespace

xAnimTable* zSpringboard::FindAnimTable(uint64_t setUid)
{
    return s_springboardTables.Find(setUid);
}

void zSpringboard::InstallAnimTables()
{
    s_springboardTables.Install();
}

void zSpringboard::RemoveAnimTables()
{
    s_springboardTables.Remove();
}

World::Entity* zSpringboard::Create(World::EntityHandleBase* handle, Sext::Springboard* record)
{
    return xBaseNew<zSpringboard>(handle, record);
}

// The record must not be null, as it is read from the first step on. A missing blob is allowed:
// the board then has no model and an animSetId of 0, and Update moves it through its states
// without an animation.
zSpringboard::zSpringboard(World::EntityHandleBase* handle, Sext::Springboard* record)
    : xEnt(handle), springAsset(record)
{
    // 2. The model of the character blob.
    const Sext::CharacterAssets* blob = CharacterBlob(record->characterAssetsID.Get());
    if (blob)
        ogModel.data = World::xOGModel::Create(blob->ModelInstance, World::ModelInstanceArticle::eCastShadow);

    // 3. This board's entity record: its id, type and flags, unit scale and
    // the blob's model.
    std::memset(static_cast<void*>(&entAsset), 0, sizeof entAsset);
    entAsset.base.id.Set(record->base.id.Get());
    entAsset.base.baseType = kType;
    entAsset.base.baseFlags = 9;
    entAsset.flags = 1;
    // The record was just cleared to zero, so without these three lines the board would have a
    // scale of nothing.
    entAsset.Scale.x = 1.0f;
    entAsset.Scale.y = 1.0f;
    entAsset.Scale.z = 1.0f;
    if (blob)
        entAsset.modelInstance.modelPrototypeID.Set(blob->ModelInstance.modelPrototypeID.Get());
    // The record handed over is a member and not a local, so it lives as long as the board does.
    xEntInit(this, &entAsset);

    // 4.
    linkArray = &record->EventLinksNew;
    miscflags |= 0x40;
    xEntSetup(this);

    // 5. The animation player on the table of the blob's animation set.
    animSetId = blob ? blob->AnimationSet.Get() : 0;
    if (World::xOGModel* model = Model(); model && animSetId)
        s_springboardTables.GiveModelPlayer(model, static_cast<xEffectAttachIntf*>(this), animSetId);

    // 6.
    collType = XENT_COLLTYPE_BSP;
    xMat4x3 unused{};
    xEntInitForType(this, unused);
    eventFunc = SpringboardEventCB;
    // An Angle of 90 gives 0, straight up; 60 gives -30 degrees, about -0.524 radians.
    // LaunchVelocity turns the sign round again.
    anglePitch = (record->Angle.get() - 90.0f) * kBoardDegrees;
    angleYaw = record->AngleYaw.get() * kBoardDegrees;
    // Comes last because it puts the finished entity in its place and makes it collidable.
    Reset();
}

void zSpringboard::Reset()
{
    const Sext::Springboard& a = *springAsset;
    xEntReset(this, {a.Location.x.get(), a.Location.y.get(), a.Location.z.get()},
              {a.Orientation.yaw.get(), a.Orientation.pitch.get(), a.Orientation.roll.get()});
    // Set on each reset, so a board whose collision an event had switched off can be stood on
    // again.
    chkby = kBoardCheckBits;
}

int zSpringboard::EventCB(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    // Appear and Disappear change both visibility and collision, while the other four events
    // change one of the two. None of them touches the launch state or the rider.
    case eEventAppear:
        xEntShow(this);
        chkby = kBoardCheckBits;
        break;
    case eEventCollisionOn: chkby = kBoardCheckBits; break;
    case eEventVisible: xEntShow(this); break;
    case eEventDisappear:
        xEntHide(this);
        chkby = 0;
        break;
    case eEventCollisionOff: chkby = 0; break;
    case eEventInvisible: xEntHide(this); break;
    case eEventReset:
    case eEventDebugReset: Reset(); break;
    default: break;
    }
    return 1;
}

// --- The launch -----------------------------------------------------------------------

xVec3 zSpringboard::LaunchVelocity() const
{
    // +Y leant forwards by (90 - Angle) degrees (anglePitch is its negative),
    // forwards being +Z turned by the yaw.
    const float lean = -anglePitch;
    // The direction has length 1, so the speed is exactly Adjustment. With Angle 60, yaw 0 and
    // Adjustment 20 the lean is 30 degrees and the result about (0, 17.3, 10); a yaw of 90 degrees
    // moves the 10 from z to x.
    const xVec3 dir{std::sin(lean) * std::sin(angleYaw), std::cos(lean), std::sin(lean) * std::cos(angleYaw)};
    return dir * springAsset->Adjustment.get();
}

// When several players stand on the board the one with the lowest index is returned. Empty slots
// are skipped.
zPlayer* zSpringboard::PlayerOnBoard() const
{
    for (int i = 0; i < globals.players.numPlayers && i < zPlayer::kMaxPlayers; ++i)
    {
        zPlayer* player = globals.players.playerArray[i];
        if (player && player->floor_object.pointer == this)
            return player;
    }
    return nullptr;
}

void zSpringboard::Launch(zPlayer* player)
{
    state = Launching;
    zBounceLaunchPlayer(player, LaunchVelocity());
    // The hero takes its springboard action off a board as off a trampoline.
    if (zQXPlayer* hero = player->eName == PLAYER_TUMBELZUNT ? zQXPlayerFrom(player) : nullptr)
        hero->trampolineLink = this;
}

void zSpringboard::Update(float dt)
{
    xEntUpdate(this, globals.sceneCur, dt);
    zPlayer* onBoard = PlayerOnBoard();
    const bool charging = springAsset->Type.get() == kChargingType;
    switch (state)
    {
    case Idle:
        if (onBoard && charging)
        {
            // The rider is remembered because, once he has stepped off, PlayerOnBoard can no
            // longer name the one to throw.
            rider = onBoard;
            state = Compressing;
        }
        else if (onBoard)
            Launch(onBoard);
        break;
    case Compressing:
        // Any change of the player found counts as leaving, and leaving this early ends without a
        // throw.
        if (onBoard != rider)
        {
            rider = nullptr;
            state = Failed;
        }
        break;
    case Compressed:
        if (onBoard != rider)
        {
            // The rider is copied and cleared before the launch, so the board holds no old player
            // when its next round starts.
            zPlayer* thrown = rider;
            rider = nullptr;
            if (thrown)
                Launch(thrown);
            else
                state = Failed;
        }
        break;
    default: break;
    }
    // Without an animation the graph's steps happen at once.
    const World::xOGModel* model = Model();
    // An animated board stays in Launching until anIdleCB runs, which keeps a player still
    // standing on it from being thrown again at each update.
    if (model && model->Anim)
        return;
    // No callback will come for a board without an animation, so its states are moved on here:
    // Compressing becomes Compressed in the same update, and a launch or a failure returns to
    // Idle.
    if (state == Compressing)
        state = Compressed;
    else if (state == Launching || state == Failed)
        state = Idle;
}

void zSpringboard::DumpState(System::JsonWriter& json) const
{
    xEnt::DumpState(json);
    json.Key("springboardState");
    json.Int(state);
}
