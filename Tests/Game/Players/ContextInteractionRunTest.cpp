// Context interactions in a user's run: qx plays a level written by qxpack's
// library with a line ledge, a curve ledge, a curve ledge whose curve is
// missing, a line ledge of one point, a grab on each and one naming nothing, a
// slope and an input-mapping override. The scene sets them up; the state dump
// gives each grab its ledge and flags, and the reports name the refused ones.
#include "Tests/fixtures/LevelRun.h"
#include "Tools/Records/CurveWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ContextInteractionRunTest {

using json = nlohmann::json;

Tools::Json Blob(uint64_t uid, const char* name, const char* type, Tools::Json record)
{
    if (record.is_object() && std::string(type) != "InputMapping")
        record["base"] = {{"id", name}, {"baseFlags", 1}};
    return {{"uid", uid}, {"name", name}, {"type", type}, {"flags", 1}, {"record", record}};
}

TEST(ContextInteractionRun, TheSceneSetsUpLedgesGrabsAndSlopesAndRefusesWhatCannotBeUsed)
{
    const Tools::CurveDesc curve{{{0, 1, 0}, {5, 2, 0}, {10, 1, 0}}, false};
    const Tools::Json blobs = Tools::Json::array({
        {{"uid", 0x10}, {"name", "rail curve"}, {"type", "Curve"}, {"flags", 1}, {"record", Tools::CurveRecord(curve, "rail")}},
        Blob(0x20, "edge", "Ledge",
             {{"LedgeType", 0}, {"Line", {{"Points", {{{"x", -2}, {"y", 1}}, {{"x", 2}, {"y", 1}}}}}}}),
        Blob(0x21, "rail", "Ledge", {{"LedgeType", 1}, {"Curve", {{"Curve", "rail curve"}}}}),
        Blob(0x22, "lost", "Ledge", {{"LedgeType", 1}, {"Curve", {{"Curve", 0x99}}}}),
        Blob(0x23, "dot", "Ledge", {{"LedgeType", 0}, {"Line", {{"Points", {{{"x", 1}}}}}}}),
        Blob(0x30, "edge grab", "LedgeGrab", {{"Ledge", "edge"}, {"Climbable", true}}),
        Blob(0x31, "rail grab", "LedgeGrab", {{"Ledge", "rail"}}),
        Blob(0x32, "lost grab", "LedgeGrab", {{"Ledge", "lost"}}),
        Blob(0x33, "dot grab", "LedgeGrab", {{"Ledge", "dot"}}),
        Blob(0x34, "orphan grab", "LedgeGrab", {{"Ledge", 0x98}}),
        Blob(0x40, "slide", "Slope",
             {{"SlopeCurve", "rail curve"}, {"SlideSpeed", 4}, {"MoveSpeed", 1}, {"MoveAccel", 1}, {"Alive", true}}),
        Blob(0x50, "dig by button", "InputMapping",
             {{"ActionsArray",
               {{{"contextActionID", 21},
                 {"gesture", {{"inputType", "ePadInput_Button"}, {"Button", {{"ButtonID", 4}, {"ButtonType", 0}}}}}}}}}),
    });
    const Fixtures::LevelRun level = Fixtures::RunLevel("li01", blobs, 150);
    ASSERT_EQ(level.run.exitCode, 0) << level.run.errors;
    ASSERT_TRUE(level.state.is_object()) << level.run.errors;

    const struct
    {
        const char* uid;
        json ledge;
    } grabs[] = {{"0x30", "0x20"}, {"0x31", "0x21"}, {"0x32", "0x22"}, {"0x33", "0x23"}, {"0x34", nullptr}};
    for (const auto& g : grabs)
    {
        const json found = level.Object(g.uid);
        ASSERT_TRUE(found.is_object()) << g.uid << ": " << level.state["objects"].dump()
                                     << level.run.errors;
        EXPECT_EQ(found["ledge"], g.ledge) << g.uid;
        EXPECT_EQ(found["alive"], true) << g.uid;
        EXPECT_EQ(found["grabAlive"], true) << g.uid << ": the set-up resets the grab";
        EXPECT_EQ(found["u"], 0.0) << g.uid << ": no player grabbed";
    }
    for (const char* uid : {"0x20", "0x21", "0x22", "0x23", "0x40"})
        EXPECT_TRUE(level.Object(uid).is_object()) << uid << " is live";
    EXPECT_NE(level.run.errors.find("a line ledge needs two distinct points (it has 1)"), std::string::npos)
        << level.run.errors;
    EXPECT_NE(level.run.errors.find("its ledge 0x0000000000000098 is not in the scene"), std::string::npos)
        << level.run.errors;
    EXPECT_EQ(level.run.errors.find("slide curve"), std::string::npos) << "the slope finds its curve";
}

} // namespace ContextInteractionRunTest
