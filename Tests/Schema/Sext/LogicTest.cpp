// Logic widget records: script timelines with their event parameters, group
// items after the record, event spies.
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Logic.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Builds script, group and event spy records from JSON with RecordBlob, runs Fix over the stored
// bytes and then reads the result in place through the Sext structs. The reading tests assert Fix
// first, because texts and parameters are reached through pointers that it sets. The refusal
// checks raise a big-endian count in a copy of the bytes and expect Fix to fail with an error that
// names the field. SetUp calls RTTID_TableInit before each test.
class LogicRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

// Goes through void* because v is not typed as textbox parameters. Nothing here checks the event's
// type, so pass only a Textbox On event; the Run event in the script below is given no text to
// return.
const char* TextOf(const Sext::EventWithParams& event)
{
    return static_cast<const Sext::EventActionTextboxOn*>(static_cast<const void*>(event.v.Get()))->Text.Get();
}

TEST_F(LogicRecords, ScriptElementsReadTheirTextboxTextsAfterFix)
{
    // The Run event between the two textboxes has no parameters, so the second text is found only
    // if the walk over the list copes with an event that has none.
    const json value = {
        {"ScaleFactor", 1.0},
        {"ScriptList",
         {{{"delay", 0.5}, {"target", "0x77"}, {"enabled", true},
           {"event", {{"event", "Textbox On"}, {"params", {{"Text", "first line"}, {"DisplayTime", 2}}}}}},
          {{"delay", 1.0}, {"event", {{"event", "Run"}}}},
          {{"delay", 2.0}, {"enabled", true},
           {"event", {{"event", "Textbox On"}, {"params", {{"Text", "second line"}, {"HighPriority", true}}}}}}}}};
    RecordBlob blob("Script", value);
    ASSERT_TRUE(blob.Fix("Script"));

    auto& script = blob.As<Sext::Script>();
    EXPECT_EQ(script.base.baseType.get(), 89u);
    EXPECT_EQ(script.eventCount.get(), 3u) << "the writer counts the events";
    ASSERT_EQ(script.ScriptList.size(), 3u);
    EXPECT_STREQ(TextOf(script.ScriptList[0].event), "first line");
    EXPECT_STREQ(TextOf(script.ScriptList[2].event), "second line");
    EXPECT_EQ(script.ScriptList[0].target.Get(), 0x77u);
    EXPECT_EQ(script.ScriptList[1].event.type.get(), static_cast<int32_t>(Util::EventId("Run")));
    EXPECT_TRUE(static_cast<Sext::EventActionTextboxOn*>(static_cast<void*>(script.ScriptList[2].event.v.Get()))
                    ->HighPriority.get());
}

TEST_F(LogicRecords, ScriptThatCountsMoreEventsThanItStoresIsRefused)
{
    RecordBlob good("Script", {{"ScriptList", {{{"delay", 1.0}}, {{"delay", 2.0}}}}});
    std::vector<uint8_t> bytes = good.stored;
    // Two elements are stored, so a count of 3 would send a reader one element past the list.
    Endian::StoreBig<uint32_t>(&bytes[offsetof(Sext::Script, eventCount)], 3);
    RecordBlob blob(bytes);
    std::string error;
    EXPECT_FALSE(blob.Fix("Script", &error));
    EXPECT_NE(error.find("eventCount"), std::string::npos) << error;

    // Fewer is fine: the script runs the first events only.
    Endian::StoreBig<uint32_t>(&bytes[offsetof(Sext::Script, eventCount)], 1);
    EXPECT_TRUE(RecordBlob(bytes).Fix("Script"));
}

TEST_F(LogicRecords, GroupItemsFollowTheRecordAndAreCheckedAgainstTheBlob)
{
    RecordBlob blob("Group", {{"maxDynamicSize", -1}, {"items", {"0x10", "0x20", "0x30"}}});
    EXPECT_EQ(blob.stored.size(), sizeof(Sext::xGroupAsset) + 3 * 8);
    ASSERT_TRUE(blob.Fix("Group"));
    auto& group = blob.As<Sext::xGroupAsset>();
    ASSERT_EQ(group.itemCount.get(), 3u);
    ASSERT_EQ(group.Items().size(), 3u);
    EXPECT_EQ(group.Items()[2].Get(), 0x30u);
    EXPECT_EQ(group.maxDynamicSize.get(), -1);

    std::vector<uint8_t> bytes = blob.stored;
    // The count is a 16-bit field, so a wider store would overwrite the bytes after it. Four items
    // need 4 * 8 = 32 bytes behind the record, and only 24 are there.
    Endian::StoreBig<uint16_t>(&bytes[offsetof(Sext::xGroupAsset, itemCount)], 4);
    std::string error;
    EXPECT_FALSE(RecordBlob(bytes).Fix("Group", &error)) << "a fourth item would lie past the blob";
    EXPECT_NE(error.find("items"), std::string::npos) << error;
}

TEST_F(LogicRecords, EventSpyEventsAreFixedByTheirIds)
{
    // Both events sit in the same list, but only the first is given parameters; its param0 is read
    // back below as text.
    RecordBlob blob("EventSpy", {{"from", {"0x1"}},
                                 {"events",
                                  {{{"event", {{"event", "Debug Text"}, {"params", {{"param0", "spied"}}}}}},
                                   {{"event", {{"event", "Reset"}}}}}}});
    ASSERT_TRUE(blob.Fix("EventSpy"));
    auto& spy = blob.As<Sext::zEventSpyAsset>();
    ASSERT_EQ(spy.events.size(), 2u);
    EXPECT_STREQ(static_cast<Sext::EventActionOneString*>(static_cast<void*>(spy.events[0].event.v.Get()))->param0.Get(),
                 "spied");
    EXPECT_EQ(spy.from[0].Get(), 1u);
}

} // namespace
