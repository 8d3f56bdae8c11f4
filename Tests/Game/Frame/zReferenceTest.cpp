// References: the initial object, "Set Reference" and "Copy Reference", events
// forwarded with the first sender kept, and targets that are no object.
#include "Core/x/xEvent.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zReference.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace zReferenceTest {

using Fixtures::LogicWorld;
using Fixtures::SendWithUid;
using Fixtures::ReceivedEvent;
using json = nlohmann::json;

constexpr uint64_t kReference = 0x100;
constexpr uint64_t kTarget = 0x200;
constexpr uint64_t kOther = 0x201;
constexpr uint64_t kSender = 0x300;

// An initial of 0 stands for no object. The link would turn a Run into a Stop sent to kOther, so
// it would show in the received events if the reference took it over.
json ReferenceRecord(uint64_t initial)
{
    // The record's link is not the reference's own: it never fires.
    return {{"base", {{"baseFlags", 1}}},
            {"initial", initial},
            {"EventLinksNew",
             {{"EventLinksArray",
               {{{"srcEvent", {{"event", "Run"}}}, {"dstEvent", {{"event", "Stop"}}}, {"dstAssetID", kOther}}}}}}};
}

TEST(zReference, ForwardsEventsToItsObjectWithTheFirstSender)
{
    LogicWorld world;
    LogicWorld::Watch(world.Add(kTarget, "Counter"));
    // kOther is watched as well, although nothing should reach it: a Stop from the record's link
    // would appear as a second received event.
    LogicWorld::Watch(world.Add(kOther, "Counter"));
    xBase* sender = world.Add(kSender, "Counter");
    auto* reference = world.Add<zReference>(kReference, "Reference", ReferenceRecord(kTarget));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->linkArray, nullptr);
    EXPECT_EQ(reference->current, nullptr) << "the initial object is taken at set-up";
    reference->Setup();
    ASSERT_NE(reference->current, nullptr);
    EXPECT_EQ(reference->current->id, kTarget);

    // The counter is the sender and the reference the receiver, yet the target must see kSender as
    // the sender and not kReference. Comparing the whole list also shows that the event arrives
    // just once.
    zEntEvent(sender, 0, reference, eEventRun, nullptr, FE_NO);
    EXPECT_EQ(world.received, (std::vector<ReceivedEvent>{{kSender, kTarget, eEventRun, nullptr}}));
}

TEST(zReference, SetAndCopyChooseTheObjectAndTargetsThatAreNoObjectGiveNone)
{
    LogicWorld world;
    world.Add(kTarget, "Counter");
    world.Add(kOther, "Counter");
    world.Register(0x400, "Counter"); // only an asset's data: no live object
    auto* reference = world.Add<zReference>(kReference, "Reference", ReferenceRecord(0));
    // The source is set up before anything is copied from it, because until then its current
    // object is null and not kOther.
    auto* source = world.Add<zReference>(0x101, "Reference", ReferenceRecord(kOther));
    source->Setup();
    reference->Setup();
    EXPECT_EQ(reference->current, nullptr) << "no initial object";

    // Gives 0 when there is no object, so a cleared reference can be compared like any id.
    const auto currentId = [&] { return reference->current ? reference->current->id : 0; };
    SendWithUid(reference, eEventSetReference, kTarget);
    EXPECT_EQ(currentId(), kTarget);
    SendWithUid(reference, eEventCopyReference, 0x101);
    EXPECT_EQ(currentId(), kOther) << "the other reference's object";
    // The reference holds kOther at this point, so a failed copy must clear the object and not
    // leave the old one in place.
    SendWithUid(reference, eEventCopyReference, kTarget);
    EXPECT_EQ(currentId(), 0u) << "a counter is no reference to copy from";
    // Set to a live object again, so that the 0 after the next request comes from that request and
    // not from the failed copy before it.
    SendWithUid(reference, eEventSetReference, kTarget);
    SendWithUid(reference, eEventSetReference, 0x400);
    EXPECT_EQ(currentId(), 0u);
    EXPECT_NE(world.reports.find("0x0000000000000400 is only an asset's data"), std::string::npos) << world.reports;
    SendWithUid(reference, eEventSetReference, kTarget);
    // Sent without parameters, the event again clears the object that was just set.
    zEntEvent(nullptr, 0, reference, eEventSetReference, nullptr, FE_NO);
    EXPECT_EQ(currentId(), 0u) << "no parameters name no object";

    // Without an object, forwarded events go nowhere.
    LogicWorld::Watch(zSceneFindObject(kTarget));
    // kTarget was the last object held, so it is the one watched: a reference that still
    // remembered it would deliver the Run there.
    zEntEvent(nullptr, 0, reference, eEventRun, nullptr, FE_NO);
    EXPECT_TRUE(world.received.empty());
}

} // namespace zReferenceTest
