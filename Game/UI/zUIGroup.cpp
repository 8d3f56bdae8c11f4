// Widget groups: pages of members with transition scripts.
#include "Game/UI/zUIGroup.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xRand.h"
#include "Core/x/xUtil.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScript.h"

#include <cmath>

namespace {

// Plays a page's transition scripts, chains pages forward and back, and relays other events to the
// members. Creation fills the group from its record, set-up turns member uids into objects, and
// from then on the event callback drives everything. A deactivation whose script has a length
// starts a timer that the update counts down. The finish event then clears the active state and,
// if a goto event asked for it, activates the next or previous group. Look-ups go through a
// replaceable function pointer, as do most sends.
Util::RTTID_CreateRegistration s_uiGroupCreate("UI_Group",
                                               &xBaseCreateEntry<Sext::UI_Group, &Sext::UI_Group::Create>);

constexpr uint32_t eEventUIGroupSetNextGroup = Util::EventId("UI Group Set Next Group");
constexpr uint32_t eEventUIGroupGotoNextGroup = Util::EventId("UI Group Goto Next Group");
constexpr uint32_t eEventUIGroupGotoPreviousGroup = Util::EventId("UI Group Goto Previous Group");
constexpr uint32_t eEventUIGroupSetTransitions = Util::EventId("UI Group Set Transitions");

xBase* UIGroupSceneLookup(uint64_t id)
{
    return zSceneFindObject(id);
}

void UIGroupSendEvent(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params, uint32_t paramBytes)
{
    zEntEvent(from, 0, to, event, params, paramBytes, FE_NO);
}

// Uid 0 means no object and never reaches the look-up function.
xBase* UIGroupLookup(uint64_t id)
{
    return id ? zUIGroup::lookupFunction(id) : nullptr;
}

// The group's parameter record as read from an event: p0 to p3 and the uid (0
// where the record ends before them or there is none).
struct UIGroupParams
{
    float p[4] = {};
    uint64_t id = 0;
};

// A missing field stays 0, which zUIGroupChooseTransition takes as "keep the index", so an event
// without parameters uses the stored choices.
UIGroupParams UIGroupReadParams(const Sext::EventAny* params)
{
    UIGroupParams read;
    for (uint32_t i = 0; i < 4; ++i)
        zEntEventParam(params, 4 * i, read.p[i]);
    zEntEventParam(params, 16, read.id);
    return read;
}

// Sends the group's own parameter record.
void UIGroupSend(zUIGroup* from, xBase* to, uint32_t event, float p0, float p1, uint64_t id)
{
    // The target is null when, for example, a group goes on without a next group set; the send is
    // then dropped.
    if (!to)
        return;
    Sext::EventActionLegacy params{};
    params.param0 = p0;
    params.param1 = p1;
    params.paramWidgetAssetID.internalUid = id;
    zUIGroup::eventFunction(from, to, event, &params, sizeof params);
}

// Runs entry i of a list of transition scripts ("Run"); the script's length in
// seconds, or -1 when it is not run (no such entry, or an index past the list).
float UIGroupRunTransition(zUIGroup* group, const Array32<Sext::uid>& scripts, int32_t i)
{
    if (i < 0 || static_cast<uint32_t>(i) >= scripts.size())
        return -1.0f;
    xBase* script = UIGroupLookup(scripts[static_cast<uint32_t>(i)].Get());
    if (script)
        zUIGroup::eventFunction(group, script, eEventRun, nullptr, 0);
    // An entry that leads to no zScript gives 0, not -1; a deactivation treats both as finished at
    // once.
    const zScript* timeline = xBaseCast<zScript>(script);
    return timeline ? zScriptGetTotalTime(timeline) : 0.0f;
}

void UIGroupFinishDeactivating(zUIGroup* group)
{
    group->flags &= ~(zUIGroup::kActive | zUIGroup::kDeactivating);
    if (group->flags & zUIGroup::kNextAfterDeactivating)
    {
        // The request is used up here, so a later plain deactivation does not move on to the next
        // group again.
        group->flags &= ~zUIGroup::kNextAfterDeactivating;
        group->flags |= zUIGroup::kWentToNext;
        // Stored indices go as index + 1, so -1 (none stored) arrives as 0: the default.
        UIGroupSend(group, group->nextGroup, eEventUIGroupActivate,
                    static_cast<float>(group->nextActivateTransition + 1),
                    static_cast<float>(group->nextDeactivateTransition + 1), group->id);
    }
    else if (group->flags & zUIGroup::kPreviousAfterDeactivating)
    {
        group->flags &= ~zUIGroup::kPreviousAfterDeactivating;
        if (zUIGroup* previous = group->previousGroup)
        {
            // Going back undoes the mark this group's forward step left on the previous one. The
            // uid sent is 0, so the previous group keeps its own previousGroup and the chain can
            // be walked back further. A fromNext of 2 travels as 3 and is read back as entry 2.
            previous->flags &= ~zUIGroup::kWentToNext;
            UIGroupSend(group, previous, eEventUIGroupActivate, static_cast<float>(previous->fromNext + 1), 0.0f, 0);
        }
        // The link is dropped after use; the next activation that names a group sets it again.
        group->previousGroup = nullptr;
    }
}

} // namespace

zUIGroup::LookupFn zUIGroup::lookupFunction = &UIGroupSceneLookup;
zUIGroup::EventFn zUIGroup::eventFunction = &UIGroupSendEvent;

World::Entity* Sext::UI_Group::Create(World::EntityHandleBase* handle, UI_Group* record)
{
    zUIGroup* group = xBaseNew<zUIGroup>(handle);
    if (group)
        zUIGroupInit(group, record);
    return group;
}

// Frees only the pointer array; the members themselves are not owned by the group.
zUIGroup::~zUIGroup()
{
    if (items)
        Memory::FreeGlobalHeap(items, Memory::GlobalHeap);
}

int32_t zUIGroupChooseTransition(float p, int32_t index)
{
    // Fractions are cut towards zero, so 0.9 and -0.5 both keep the index, 3.7 picks entry 2 and
    // -2 gives -1.
    const float n = std::trunc(p);
    if (n == 0.0f || std::isnan(n))
        return index;
    if (n < 0.0f)
        return -1;
    return n > 2147483647.0f ? 2147483646 : static_cast<int32_t>(n) - 1;
}

void zUIGroupInit(zUIGroup* group, Sext::UI_Group* asset)
{
    xBaseInit(group, &asset->base);
    group->asset = asset;
    group->eventFunc = &zUIGroupEventCB;
    group->linkArray = &asset->EventLinksNew;
    group->count = static_cast<int32_t>(asset->widgets.size());
    if (group->count > 0)
    {
        const size_t bytes = sizeof(xBase*) * static_cast<size_t>(group->count);
        group->items = static_cast<xBase**>(
            Memory::AllocGlobalHeap(bytes, Memory::GlobalHeap, 16, eMemMgrTag_UI, false));
        // Entries stay null until zUIGroupSetup, and the event relay skips null ones. If the
        // allocation fails, count drops to 0 so that no loop indexes the missing array.
        if (group->items)
            std::fill_n(group->items, group->count, nullptr);
        else
            group->count = 0;
    }
    group->flags = asset->random.get() ? uint32_t{zUIGroup::kRandom} : 0u;
    // Index 0 is a list's first script, so a group that is never told otherwise plays entry 0.
    group->toPrevious = group->toNext = group->fromNext = 0;
    group->nextActivateTransition = group->nextDeactivateTransition = 0;
    group->deactivateTimer = 0.0f;
    group->nextGroup = group->previousGroup = nullptr;
}

void zUIGroupSetup(zUIGroup* group)
{
    // A uid that finds nothing leaves a null entry, which keeps each index equal to its place in
    // the record.
    for (int32_t i = 0; i < group->count; ++i)
        group->items[i] = UIGroupLookup(group->asset->widgets[static_cast<uint32_t>(i)].Get());
}

void zUIGroupUpdate(xBase* object, xScene*, float dt)
{
    zUIGroup* group = xBaseCast<zUIGroup>(object);
    // A timer at 0 means that no deactivation is being waited for.
    if (!group || group->deactivateTimer <= 0.0f)
        return;
    group->deactivateTimer -= dt;
    if (group->deactivateTimer <= 0.0f)
    {
        // Zeroed before the send: done afterwards, it would wipe a timer that handling the event
        // had just set.
        group->deactivateTimer = 0.0f;
        zUIGroup::eventFunction(group, group, eEventUIGroupFinishDeactivating, nullptr, 0);
    }
}

int zUIGroupEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zUIGroup* group = xBaseCast<zUIGroup>(to);
    if (!group)
        return 1;
    switch (event)
    {
    case eEventUIGroupActivate:
    {
        const UIGroupParams p = UIGroupReadParams(params);
        xBase* previous = UIGroupLookup(p.id);
        group->flags |= zUIGroup::kActive;
        // The second parameter becomes this group's deactivation choice; a group going on passes
        // its nextDeactivateTransition this way.
        group->toPrevious = zUIGroupChooseTransition(p.p[1], group->toPrevious);
        // Replaced only when the uid leads to a group, so an activation with uid 0 leaves the
        // backward chain alone.
        if (zUIGroup* previousGroup = xBaseCast<zUIGroup>(previous))
            group->previousGroup = previousGroup;
        // With no choice given this runs entry 0. The length is ignored, as nothing waits for an
        // activation to end.
        UIGroupRunTransition(group, group->asset->activations, zUIGroupChooseTransition(p.p[0], 0));
        break;
    }
    case eEventUIGroupDeactivate:
    {
        const UIGroupParams p = UIGroupReadParams(params);
        const int32_t i = zUIGroupChooseTransition(p.p[0], group->toPrevious);
        const float length = UIGroupRunTransition(group, group->asset->deactivations, i);
        if (length > 0.0f)
        {
            // kActive stays set while the script plays; UIGroupFinishDeactivating clears both bits
            // together.
            group->flags |= zUIGroup::kDeactivating;
            group->deactivateTimer = length;
        }
        else
            // No script (or one of no length, which no update would ever end):
            // the deactivation is over at once.
            zEntEvent(nullptr, 0, group, eEventUIGroupFinishDeactivating, nullptr, FE_NO);
        break;
    }
    case eEventUIGroupFinishDeactivating: UIGroupFinishDeactivating(group); break;
    case eEventUIGroupSetNextGroup:
    {
        const UIGroupParams p = UIGroupReadParams(params);
        group->toNext = zUIGroupChooseTransition(p.p[0], group->toNext);
        group->fromNext = zUIGroupChooseTransition(p.p[1], group->fromNext);
        group->nextActivateTransition = zUIGroupChooseTransition(p.p[2], group->nextActivateTransition);
        group->nextDeactivateTransition = zUIGroupChooseTransition(p.p[3], group->nextDeactivateTransition);
        // Unlike the indices above, the link is always overwritten: a uid of 0 clears it.
        group->nextGroup = xBaseCast<zUIGroup>(UIGroupLookup(p.id));
        break;
    }
    case eEventUIGroupGotoNextGroup:
        // Set before the send, because a deactivation without a script goes straight on to the
        // finish event, which looks for this bit.
        group->flags |= zUIGroup::kNextAfterDeactivating;
        // The index travels one higher, so a toNext of 2 arrives as 3 and selects entry 2. A
        // stored -1 arrives as 0 and falls back to toPrevious.
        UIGroupSend(group, group, eEventUIGroupDeactivate, static_cast<float>(group->toNext + 1), 0.0f, 0);
        break;
    case eEventUIGroupGotoPreviousGroup:
        // Without a previous group the page is still deactivated, but nothing is activated after
        // it.
        if (group->previousGroup)
            group->flags |= zUIGroup::kPreviousAfterDeactivating;
        UIGroupSend(group, group, eEventUIGroupDeactivate, static_cast<float>(group->toPrevious + 1), 0.0f, 0);
        break;
    case eEventUIGroupSetTransitions:
    {
        const UIGroupParams p = UIGroupReadParams(params);
        group->toPrevious = zUIGroupChooseTransition(p.p[0], group->toPrevious);
        group->toNext = zUIGroupChooseTransition(p.p[1], group->toNext);
        group->fromNext = zUIGroupChooseTransition(p.p[2], group->fromNext);
        break;
    }
    default:
    {
        // Taken once before the first relay, so that every member gets the same size.
        const uint32_t bytes = zEntEventParamBytes();
        if (group->flags & zUIGroup::kRandom)
        {
            // One member at random; an empty group passes nothing on.
            if (group->count > 0)
            {
                // Scales 16 random bits to the range 0 to count - 1 without a division. With 5
                // members, 0x8000 gives 163840 >> 16 = 2, and the highest value, 0xFFFF, gives
                // 327675 >> 16 = 4.
                const uint32_t pick =
                    (static_cast<uint32_t>(group->count) * (xrand_GenRandInt32() & 0xFFFFu)) >> 16;
                // Null entries take part in the draw, so a pick that lands on one passes nothing
                // on.
                if (xBase* member = group->items[pick])
                    zUIGroup::eventFunction(from, member, event, params, bytes);
            }
            break;
        }
        for (int32_t i = 0; i < group->count; ++i)
        {
            // The original sender is handed through, so members see who sent the event rather than
            // the group.
            if (xBase* member = group->items[i])
                zUIGroup::eventFunction(from, member, event, params, bytes);
        }
        break;
    }
    }
    return 1;
}

// Linked groups are written as uids, with 0 for no link.
void zUIGroup::DumpState(System::JsonWriter& json) const
{
    json.Key("active");
    json.Bool((flags & kActive) != 0);
    json.Key("groupFlags");
    json.Hex(flags);
    json.Key("deactivateTimer");
    json.Float(deactivateTimer);
    json.Key("previousGroup");
    json.Hex(previousGroup ? previousGroup->id : 0);
    json.Key("nextGroup");
    json.Hex(nextGroup ? nextGroup->id : 0);
}
