// Catapults (type Catapult): on "Catapult Launch" the physics body of the
// object the event names is key-framed along a parabola from where it is to a
// target ahead of the driving entity (its forward axis, or +Z without one),
// with a sideways drift and a height, peaking at the arc height, over the
// throw time. The throw ends when the time is up or when the body touches
// anything (a thrown player is then sent "Kill"), and the catapult tells
// itself "Catapult Launch Done" for its links.
//
// The height and drift setters answer both the ids the catapult has always
// answered (0xEF26D8AD, 0x77008C17) and those of the names the level data's
// event list gives them ("Catapult Set Target Height", "Catapult Set Target
// Drift"). An object without a body is not thrown; a launch during a throw
// first ends the throw in flight. The body's contacts are recorded inside the
// physics step and acted on at the catapult's next update.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"

#include <cstdint>

class hkpRigidBody;
class xEnt;
namespace Sext {
struct Catapult;
struct EventAny;
} // namespace Sext

class zCatapultCollisionListener;

namespace zCatapultEvents {
constexpr uint32_t kHeightEvent = 0xEF26D8AD; // CatapultHeightEvent
constexpr uint32_t kDriftEvent = 0x77008C17;  // CatapultDriftEvent
} // namespace zCatapultEvents

// The parabola height = qA s^2 + qB s over the normalised time s that starts at
// 0, ends at `end` (the target's height, at most `arc`) and peaks at `arc`: of
// its two roots, the one whose qA lies nearer half of gravity (-4.9) over the
// throw time squared; the lower root (qB = 2A - 2s) on a tie.
void zCatapultChooseParabola(float arc, float end, float throwTime, float& qA, float& qB);

class zCatapult : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 254;

    explicit zCatapult(World::EntityHandleBase* handle) : World::xOGEntity(handle) {}
    ~zCatapult() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Catapult* asset);

    void Setup();
    // The driving entity and the working values from the record; a throw in
    // flight goes on.
    void Reset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    // Throws the body of `object` (nothing when it has none).
    void Fire(xEnt* object, const xVec3& adjustment);
    void Update(float dt);
    // The throw ends: the listener off the body, "Catapult Launch Done".
    void Release();
    void ClearCurrentData();
    // A confirmed contact of the thrown body (inside the physics step).
    void NoteContact() { touched = true; }
    // The thrown body is being deleted: the throw is forgotten without a word.
    void BodyDeleted();

    void DumpState(System::JsonWriter& json) const override;

    Sext::Catapult* asset = nullptr;
    xEnt* drivenBy = nullptr;
    float targetDistance = 0.0f, targetHeight = 0.0f, targetDrift = 0.0f, arcHeight = 0.0f, throwTime = 0.0f;
    float qA = 0.0f, qB = 0.0f;
    xVec3 startPoint{};
    xVec3 horizontalDisplacement{}; // y always 0
    hkpRigidBody* body = nullptr;   // the body in flight
    xBase* thrown = nullptr;        // its object
    zCatapultCollisionListener* collisionListener = nullptr;
    float airTime = 0.0f, totalTime = 0.0f;
    bool touched = false;

private:
    // The listener off the body and freed.
    void DetachListener();
};
