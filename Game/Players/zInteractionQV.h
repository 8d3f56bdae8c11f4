// The base of the context interactions: placed level objects a player can use
// when its situation fits (grab a ledge while jumping at it, slide down a
// slope, sink into a soft surface). Each player's interaction manager asks the
// scene's interactions every frame whether they can start for it, walks the
// player to the chosen one and starts it. The icon variant adds the flags of an
// in-world icon.
#pragma once

#include "Core/x/xEffectAttachIntf.h"
#include "Core/x/xVec3.h"
#include "Engine/Util/StringHash.h"
#include "Schema/Sext/Control.h"

#include <cstdint>

class zCommonPlayer;
class zAnimPackage;
namespace World {
class CurveEntity;
}
namespace Sext {
struct EventAny;
}

// The interaction type codes (GetInteractionType); the player's interaction
// action reports the same code for the kind it runs.
enum : uint32_t
{
    INTERACTION_TYPE_LEDGE_GRAB = 1,
    INTERACTION_TYPE_SLOPE = 25,
    INTERACTION_TYPE_SINKING_SURFACE = 32,
};

class zInteractionQV : public xEffectAttachIntf
{
public:
    // The reload event: the object finds its asset again and loads it anew.
    static constexpr uint32_t kEventReload = 0x389E01C0;
    static constexpr uint32_t kEventReset = Util::EventId("Reset");
    static constexpr uint32_t kEventInteractionEnable = Util::EventId("Interaction Enable");
    static constexpr uint32_t kEventInteractionDisable = Util::EventId("Interaction Disable");

    explicit zInteractionQV(World::EntityHandleBase* handle) : xEffectAttachIntf(handle) { alive = true; }

    // --- Of xEffectAttachIntf: these kinds attach nothing ---------------------------
    World::xOGModelRef* GetAttachModel() override { return nullptr; }
    xMat4x3* GetAttachMat() override { return nullptr; }
    xVec3* GetAttachDPos() override { return nullptr; }
    const xVec3* GetSoundPosition() const override { return nullptr; }
    const Sext::SurfaceGamePlay* GetSurface() const override { return nullptr; }

    // --- Added by the interaction, in slot order ------------------------------------
    virtual uint32_t GetInteractionType() = 0;
    // The base test: enabled, not being started, not refusing the player, and
    // the player not in cheat mode.
    virtual bool CanStart(zCommonPlayer* player);
    // The asset's header and links; every event goes to HandleEvent.
    virtual void Init(const Sext::xBaseAsset* asset);
    virtual void Setup() {}
    // Enabled, not being started, refusing nobody.
    virtual void Reset();
    virtual void UpdateActive() {}
    virtual void TimeStep(float) {}
    virtual void Start(zCommonPlayer* by) { player = by; }
    virtual void Stop(zCommonPlayer*) { starting = false; }
    virtual void Starting() { starting = true; }
    // "Reset", "Interaction Enable" and "Interaction Disable".
    virtual void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // The walk to the start point; true on arrival.
    virtual bool MoveToInteraction(zCommonPlayer* player, float dt);
    // The model's position and forward row (the origin and +Z without a model).
    virtual void GetStartPosition(zCommonPlayer* player, xVec3& out);
    virtual void GetStartDirection(zCommonPlayer* player, xVec3& out);
    virtual void ContextCheckForNavigation(zCommonPlayer*) {}
    virtual void ContextCheckForActivity(zCommonPlayer*) {}
    virtual void ContextCheckForPresence(zCommonPlayer*) {}
    virtual Sext::eContextActionID GetID() = 0;
    virtual zAnimPackage* GetAnimPackage(int32_t /*ePlayerName*/) { return nullptr; }

    // The stored record of the object, found anew for the reload; null when
    // its handle has no blob.
    const void* FindOwnAsset() const;

    // Walks the player toward GetStartPosition at 24 units a second while it
    // turns toward GetStartDirection at 4 pi rad/s; true when the player faces
    // the direction and the rest of the way fits in this step.
    bool DefaultMoveToInteraction(zCommonPlayer* player, float dt);

    uint8_t driving_count = 0; // kept for riders; not used by the kinds here
    uint32_t type = 0;          // not used by the kinds here (see GetInteractionType)
    zCommonPlayer* player = nullptr; // the player the interaction was started for
    bool alive = false;              // enabled
    bool starting = false; // selected by a player's manager until its Stop: no one selects it again
    zCommonPlayer* thisPlayerSkipsMe = nullptr; // a player it refuses
};

// An interaction with an in-world icon: the icon shows while the interaction
// is not running (iconEnabled) and the level has not switched it off
// (iconEventEnabled).
class zInteractionQVWithIcons : public zInteractionQV
{
public:
    using zInteractionQV::zInteractionQV;

    void Start(zCommonPlayer* by) override;
    void Stop(zCommonPlayer* by) override;
    // "Interaction Icon On" and "Interaction Icon Off" after the base's events.
    void HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params) override;
    virtual void SetupIcons();
    // The icon is enabled while both flags are set.
    virtual void UpdateIcons(float dt);
    virtual void ResetIcons();

    bool iconEnabled = false;
    bool iconEventEnabled = false;
    bool iconShown = false; // the icon's own enabled flag, as UpdateIcons last set it
};

// The event callback of every interaction: hands the event to HandleEvent.
int zInteractionQVEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// The blob of an object's own handle (the reload's asset); null without one.
const void* zInteractionOwnBlob(const World::Entity* object);
// The live curve entity of a uid with its spline; null when there is none.
World::CurveEntity* zInteractionFindCurve(uint64_t id);
// The interaction an object is (ledge grab, slope or sinking surface); null
// for any other object.
zInteractionQV* zInteractionQVFromBase(xBase* object);

// The scene's rows of the interaction kinds: ledges (set-up), then ledge grabs
// (set-up and time step) and slopes (set-up and time step).
void zInteractionsInstallSceneKinds();
void zInteractionsRemoveSceneKinds();
