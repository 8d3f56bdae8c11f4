// Breakaway platforms (type BreakawayPlatform): a platform that gives way
// under a rider. Once mounted it waits, warns (shakes, flashes or plays its
// warning animation), breaks away (vanishes, slides off, falls, shrinks, fades
// or turns away), stays gone for a while and comes back (pops in, slides back,
// grows, fades in or turns back), or stays gone. It stands still or travels
// over move points (and their curves), carries riders through the driven-link
// tree and rides carriers itself. Its body is a collidable that lends it the
// platform's model and hands every event it takes to the platform, so that a
// player landing on it mounts the platform.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xEntMotion.h"
#include "Core/x/xMath3.h"
#include "Core/x/zSoundAsset.h"

#include <cstdint>

struct xAnimTable;
class xGroup;
class xMovePoint;
class zCollidable;
namespace Sext {
struct EventAny;
struct zBreakawayPlatformAsset;
} // namespace Sext

class zBreakawayPlatform : public xEffectAttachIntf
{
public:
    static constexpr uint32_t kType = 110;
    static constexpr uint32_t kEventBreakableOn = 0x5CA18840;
    static constexpr uint32_t kEventBreakableOff = 0xDDA2DA3F;

    enum BreakawayState : int32_t
    {
        BREAKAWAY_NORMAL = 0,
        BREAKAWAY_WARN = 1,
        BREAKAWAY_DISAPPEAR = 2,
        BREAKAWAY_GONE = 3,
        BREAKAWAY_REAPPEAR = 4,
    };

    explicit zBreakawayPlatform(World::EntityHandleBase* handle) : xEffectAttachIntf(handle) {}
    ~zBreakawayPlatform() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zBreakawayPlatformAsset* asset);

    // Its animation player, move point, group and body, then Reset(false).
    void Setup();
    // The animation player, move point and group found again for the asset as
    // it stands now, then Reset(false).
    void DebugReset();
    // Back to normal: unless keepPlace, at the asset's place (and its first
    // move point); always visible, solid, unmounted and breakable.
    void Reset(bool keepPlace);
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The sounds unregistered.
    void SceneExit();

    bool IsAnimated() const;
    bool IsStatic() const;
    bool ShouldMove() const;

    // The point becomes the source (the platform jumps to it) and one of its
    // children the destination; null changes nothing.
    void SetMovePoint(xMovePoint* point);
    void Move(float dt);
    // "Mount": the countdown starts (after the bob with fake buoyancy), only in
    // the normal state with no countdown or bob running.
    void Mounted(xBase* rider);
    // Clears the effect state (unless gone), runs the state's entry, plays its
    // sound and stores it.
    void ChangeState(BreakawayState state);
    // Shown two updates later, or hidden at once.
    void SetVisible(bool visible);
    // Solid or not; off sends "Dismount" to the rider and forgets it.
    void SetCollision(bool on);
    // The shown matrix: `mat` moved, scaled and turned by the effect state.
    xMat4x3 ComposedMatrix() const;

    // The animation's end callbacks.
    void WarnDone();
    void DisappearDone();
    void AppearDone();

    xMat4x3* GetAttachMat() override { return &mat; }
    World::xOGModelRef* GetAttachModel() override { return &ogModel; }
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override { return &mat.pos; }
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }

    xMat4x3* DriveGetCurMat(int) override { return &mat; }
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool option1, bool option2, float yaw, float dt) override;
    bool DriveKeepsLink() const override { return true; }
    zNeoDrivenLink* DriveGetDriver() override { return neoDriver; }
    void DriveSetDriver(zNeoDrivenLink* link) override { neoDriver = link; }

    // state, timer, dispDist, scale and mounted.
    void DumpState(System::JsonWriter& json) const override;

    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();
    // SceneExit of every breakaway platform of the scene.
    static void zBreakawayPlatformSceneExit();

    Sext::zBreakawayPlatformAsset* asset = nullptr;
    zCollidable* collEnt = nullptr; // the body; it borrows the model
    xGroup* breakawayGroup = nullptr;
    xMovePoint* firstMP = nullptr;
    float moveSpeed = 0.0f;
    xEntMPData mpData{};
    bool mounted = false;
    float delay = 0.0f; // a move point's wait
    bool stopped = false;
    xMat4x3 mat{}; // the platform's own matrix before the break offsets
    bool visible = true;
    int visDelay = 0; // updates left before the model is shown again
    BreakawayState breakawayState = BREAKAWAY_NORMAL;
    xBase* mounter = nullptr;
    bool breakable = true;
    zNeoDrivenLink* neoDriver = nullptr;
    bool carries = false; // it has taken a rider through the driven-link tree

    // The effect state, cleared together.
    float timer = 0.0f;
    float speed = 0.0f;
    float accel = 0.0f;
    float dispDist = 0.0f;
    xVec3 dispDir{};
    float angle = 0.0f;
    float angularVel = 0.0f;
    xVec3 rotateAxis{};
    float angularParam = 0.0f;
    float angularParamSpeed = 0.0f;
    bool flip = false;
    bool buoyancy = false;
    float scale = 1.0f;

    zSoundAsset soundWarning, soundBreak, soundAppear;
    bool hasSoundWarning = false, hasSoundBreak = false, hasSoundAppear = false;

private:
    void ClearEffect();
    // The unit vector of an axis code: 0 and 3 X, 1 and 4 Y, 2 and 5 Z,
    // negated when asked; codes 0 to 2 turned into the platform's own frame.
    xVec3 SetAxis(uint8_t code, bool negative) const;
    void Enter(BreakawayState state);
    void UpdateState(float dt);
    void PlayAnimState(const char* name);
    void FindLinks();
    void PlaceAtStart();
    void SetColorMultiplier(float r, float g, float b, float a);
    void SetAlpha(float a);
    uint8_t ProgrammaticFlags() const;
    uint8_t MoveFlags() const;
    float BodyHeight() const;
};
