// Hit buttons (type HitButton): switches the hero works with an attack. A spin
// button, hammer button or puck button is pressed by its attack (plain,
// Tumbelbuff or power-up form as its record allows), moves along one of its
// axes or swaps its model, announces the press to its links and may release
// itself after a delay. A spin wheel winds up while the hero keeps spinning
// it and unwinds by itself when the spinning stops short of full wind. A
// hammer-strength button is a strength meter: a blow struck from the right
// place drives it to strength one or three, only the strongest activating it.
// Each button has a key-framed body on the key-framed objects' layer, can ride
// a driver and carries riders.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/WorldObjects/zModelEntity.h"
#include "Game/WorldObjects/zPlacedObject.h"

#include <cstdint>

struct xAnimTable;
namespace Sext {
struct EventAny;
struct zHitButtonAsset;
enum class eHitSource : int32_t;
} // namespace Sext

// The spin wheel's tuning.
namespace QX_SWButtonNS {
constexpr float maxAngSpeed = 760.0f; // degrees per second
constexpr float accelTime = 0.1f;     // seconds from rest to full speed
constexpr float spinTimePerPress = 1.0f;
} // namespace QX_SWButtonNS

// The update-cull test of a hit button: a spin wheel that is pressed or
// unwinding is always updated; any other button by the usual squared distance
// (`data`).
uint32_t zHitButton_UpdateCull_CB(void* ent, void* data);

class zHitButton : public zRideableModelEntity
{
public:
    static constexpr uint32_t kType = 154;

    enum zButtonType : int32_t
    {
        ButtonSpin = 0,
        ButtonSpinWheel = 1,
        ButtonHammer = 2,
        ButtonPuck = 3,
        ButtonHammerStrength = 4,
    };

    // Events the button sends itself (forced) for its links.
    static constexpr uint32_t kEventHitButtonPressed = 0x8F1D352C;
    static constexpr uint32_t kEventButtonReleased = 0x20FD7C8B;
    static constexpr uint32_t kEventSpinWheelActivated = 0x01685482;
    static constexpr uint32_t kEventSpinWheelWindUp = 0x2AD8AD5C;
    static constexpr uint32_t kEventSpinWheelUnwind = 0xF4228ADB;
    static constexpr uint32_t kEventSpinWheelUnwound = 0x1921D171;
    // The update-cull distance, squared (70 units).
    static constexpr float kUpdateCullDistance2 = 4900.0f;

    explicit zHitButton(World::EntityHandleBase* handle) : zRideableModelEntity(handle) {}
    ~zHitButton() override;

    // The button of a record: its unpressed model placed, no body yet.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::zHitButtonAsset* asset);
    // At the scene's set-up: the body into the world, Reset, the hammer-strength
    // meter's animation player, the update-cull test.
    void Setup();
    // Enabled whatever the record says, at its record's place, unpressed (or
    // pressed and locked with DefaultOn), its wheel at rest, solid and shown.
    void Reset();
    // The record found again by the button's id, its links taken from it, then Reset.
    void DebugReset();
    void Update(float dt);
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);

    // A press of the hit source: a spin wheel spins up, a hammer-strength
    // button takes the blow's strength, the others move and activate.
    void Press(Sext::eHitSource source);
    // Pressed: the timer starts, a spin wheel says it is wound, the pressed model.
    void FullyActivated();
    // Released: the unpressed model, and back by Distance with ButtonReleased
    // (not a spin wheel).
    void Unpress();
    // Along the record's local axis by d, with the body following on the next update.
    void MoveAlongAxisBy(float d);
    void SetCollision(bool on);
    void SetBSPVisible(bool visible);
    void UpdateVisibility();
    void SpinWheelReset();
    void SpinWheelPress();
    void SpinWheelUpdate(float dt);
    // A spin wheel with spin-up time left (the hero asks).
    bool IsWinding() const;
    // The body placed at the model at once, at rest; driven there over dt.
    void UpdatePhysFromRender();
    void UpdatePhysFromRender(float dt);
    // A blow struck by a hero at `heroMat` counts on a hammer-strength button
    // at `buttonMat`: ignoring heights, one or 1.6 units ahead of the hero lies
    // within 0.8 of the point 1.35 ahead of the button.
    static bool HammerStrengthPlaceCounts(const xMat4x3& buttonMat, const xMat4x3& heroMat);

    // Riding: what carries it moves it; a rider on it rides its model.
    bool DrivePrep(World::xOGEntity* driver) override;
    void DriveAttach(World::xOGEntity* passenger, unsigned int flags, int bone) override;
    void DriveCauseMove(xMat4x3* carrier, xMat4x3* relativeMat, xMat4x3* lastMat, xMat4x3* passengerOriginalMat,
                        bool, bool, float, float dt) override;

    void DumpState(System::JsonWriter& json) const override;

    // The hammer-strength buttons' animation tables, one per animation set.
    static xAnimTable* FindAnimTable(uint64_t setUid);
    static void InstallAnimTables();
    static void RemoveAnimTables();

    Sext::zHitButtonAsset* asset = nullptr;
    zPlacedObject placed; // the model placed, and the key-framed body
    zButtonType buttonType = ButtonSpin;
    float timer = 0.0f; // seconds pressed
    bool pressed = false;
    bool lockInPressed = false;
    xMat4x3 accumRelMat{}; // its own motion since the last drive
    float spinTime = 0.0f;            // the wheel's wind, seconds
    float remainingSpinUpTime = 0.0f; // seconds
    float angVel = 0.0f;              // degrees per second
    bool collisionOn = true;
    bool isBSPVisible = true;
    bool isVisible = true;
    bool requiresPhysicsUpdate = false;
    bool requiresPhysicsFreeze = false;
    int lastHammerStrength = 0; // 0, 1 or 3
    bool isUnwinding = false;
    bool showsPressedModel = false;

private:
    void LoadModel();
    void ShowModel(bool pressedModel);
    bool HasPressedModel() const;
    // Whether a hit of `source` from a player counts for this button, by the
    // kind of attack it is and the forms the record allows; `param` is 0 for
    // the plain form, 1 for the others.
    bool Counts(Sext::eHitSource source, int& param) const;
    void OnHit(xBase* from, Sext::eHitSource source);
    void SendSelf(uint32_t event, Sext::EventAny* params = nullptr, uint32_t bytes = 0);
    void SetLayer(uint32_t layer);
};
