// Widget groups ("UI Group"): a list of member objects activated and
// deactivated as a page. Each activation and deactivation runs one of the
// group's transition scripts (a deactivation waits for its script to end), and
// groups chain into a forward and backward sequence of pages (the next and
// previous groups). Any other event is passed on to the members, or to one
// member chosen at random.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Interface.h"

#include <cstdint>

struct xScene;
struct zScene;

// The group's events (ids without display names), with their parameter record
// Sext::EventActionLegacy: four floats (transition choices) and a uid.
constexpr uint32_t eEventUIGroupActivate = 0x1B0D2672;
constexpr uint32_t eEventUIGroupDeactivate = 0x8F188D7B;
constexpr uint32_t eEventUIGroupFinishDeactivating = 0x5114C132;

class zUIGroup : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 217;

    // Bits of flags.
    enum : uint32_t
    {
        kActive = 0x1,
        kWentToNext = 0x2,
        kDeactivating = 0x4,
        kNextAfterDeactivating = 0x8,
        kPreviousAfterDeactivating = 0x10,
        kRandom = 0x20,
    };

    // How members and scripts are found (uid to object) and how the group's
    // events are sent (paramBytes readable at params); the defaults are the
    // scene's look-up and zEntEvent.
    using LookupFn = xBase* (*)(uint64_t id);
    using EventFn = void (*)(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params, uint32_t paramBytes);
    static LookupFn lookupFunction;
    static EventFn eventFunction;

    explicit zUIGroup(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zUIGroup() override;

    void DumpState(System::JsonWriter& json) const override;

    Sext::UI_Group* asset = nullptr;
    xBase** items = nullptr; // count members, from the global heap
    int32_t count = 0;
    uint32_t flags = 0;
    // Transition indices: -1 none, n the list's entry n.
    int32_t toPrevious = 0;  // the deactivation when going back (and by default)
    int32_t toNext = 0;      // the deactivation when going on
    int32_t fromNext = 0;    // the activation when coming back from the next group
    int32_t nextActivateTransition = 0;   // the next group's activation when going on
    int32_t nextDeactivateTransition = 0; // and its toPrevious
    float deactivateTimer = 0.0f; // seconds left of the running deactivation
    zUIGroup* nextGroup = nullptr;
    zUIGroup* previousGroup = nullptr;
};

void zUIGroupInit(zUIGroup* group, Sext::UI_Group* asset);
// Scene set-up: the members are looked up.
void zUIGroupSetup(zUIGroup* group);
void zUIGroupUpdate(xBase* object, xScene* scene, float dt);
int zUIGroupEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// A transition choice p (truncated): 0 keeps the index, n > 0 picks entry
// n - 1, n < 0 none (-1).
int32_t zUIGroupChooseTransition(float p, int32_t index);
