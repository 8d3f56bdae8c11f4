// The effect and atmosphere records as the tools write them from the level's
// JSON (as qxpack does): effect scripts with their 72-byte events and sound
// sources, effect instances, gradient curves with their points, screen fades,
// fogs and the environment, fixed as the engine fixes them and read back.
#include "Schema/Sext/Effects.h"
#include "Schema/Sext/Scene.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// The blob is written from JSON and fixed, then examined three ways: through the typed struct, as
// raw words at byte offsets, and as JSON read back. The second event leaves out most members, so
// an event without sound is covered too.
TEST(EffectRecords, AScriptsEventsLieSeventyTwoBytesApartWithTheirSoundSources)
{
    const json events = {
        {{"effectId", "0x2570"},
         {"offset", {{"x", 1}, {"y", 2}, {"z", 3}}},
         {"rotation", {{"yaw", 0.5}}},
         {"worldRotation", true},
         {"startTime", 0.25},
         {"duration", 2},
         {"startVariance", 1.5},
         {"stopVariance", 0.5},
         {"chance", 0.75},
         {"Sound", {{"sourceString", "sparks"}, {"indices", {{"entries", {3, 1}}}}}}},
        {{"effectId", "0x60"}, {"startTime", 1}, {"chance", 1}},
    };
    RecordBlob blob("FXSpawn", {{"base", {{"id", "0x2590"}, {"baseType", "FXSpawn"}, {"baseFlags", 1}}},
                                {"autoStart", true},
                                {"Timing", {{"playTime", -1}, {"cycleTime", 2}, {"loop", true}, {"chance", 1}}},
                                {"Entity", {{"entity", "0x860"}, {"bone", 3}, {"velScale", 0.5}}},
                                {"ScriptEvents", events}});
    std::string error;
    ASSERT_TRUE(blob.Fix("FXSpawn", &error)) << error;
    const auto& script = blob.As<Sext::FXSpawn>();
    ASSERT_EQ(script.ScriptEvents.size(), 2u);
    const Sext::FXSpawn::ScriptEvent& first = script.ScriptEvents[0];
    const Sext::FXSpawn::ScriptEvent& second = script.ScriptEvents[1];
    // The distance between neighbouring elements is the array's stride, so padding or a member
    // added to the event shows up here.
    EXPECT_EQ(blob.OffsetOf(&second) - blob.OffsetOf(&first), 72u);
    EXPECT_EQ(first.effectId.Get(), 0x2570u);
    EXPECT_FLOAT_EQ(first.offset.z.get(), 3);
    EXPECT_FLOAT_EQ(first.rotation.yaw.get(), 0.5f);
    EXPECT_TRUE(first.worldRotation.get());
    // The floats lie back to back from byte 36: startTime 0.25 at 36, duration 2 at 40, and so on
    // to chance at 52. Reading by offset catches two members swapped in the struct, which the
    // named getters would hide.
    const struct
    {
        size_t at;
        float value;
    } floats[] = {{36, 0.25f}, {40, 2}, {44, 1.5f}, {48, 0.5f}, {52, 0.75f}};
    for (const auto& f : floats)
    {
        uint32_t word = blob.Word(blob.OffsetOf(&first) + f.at);
        float value;
        // Copying the bits keeps 0x3E800000 as 0.25; converting the integer would give a huge
        // number instead.
        std::memcpy(&value, &word, 4);
        EXPECT_FLOAT_EQ(value, f.value) << "at byte " << f.at << " of the event";
    }
    ASSERT_NE(first.Sound.sourceString.Get(), nullptr);
    EXPECT_STREQ(first.Sound.sourceString.Get(), "sparks");
    ASSERT_NE(first.Sound.indices.Get(), nullptr);
    // The JSON gives just the entries 3 and 1; the count is derived from the list.
    EXPECT_EQ(first.Sound.indices->count.get(), 2);
    const char* none = second.Sound.sourceString.Get();
    EXPECT_TRUE(!none || !none[0]) << "no sound: no source, or an empty one";
    EXPECT_EQ(script.Entity.bone.get(), 3);
    // 0.75 has an exact 32-bit float form, so it equals the JSON number without a tolerance.
    EXPECT_EQ(blob.Read("FXSpawn")["ScriptEvents"][0]["chance"], 0.75);

    RecordBlob instance("FXInstance", {{"SpawnID", "0x2590"},
                                       {"position", {{"x", 4}}},
                                       {"Timing", {{"playTime", 3}, {"chance", 1}}}});
    ASSERT_TRUE(instance.Fix("FXInstance"));
    EXPECT_EQ(instance.As<Sext::FXInstance>().SpawnID.Get(), 0x2590u);
    EXPECT_FLOAT_EQ(instance.As<Sext::FXInstance>().Timing.playTime.get(), 3);
}

TEST(EffectRecords, CurvesFadesFogsAndTheEnvironmentReadBackAsWritten)
{
    // With the later time first, a writer that sorted points by time would put 0.25 at index 0 and
    // fail the checks below.
    const json points = {{{"time", 0.75}, {"val", 2}, {"type", "LINEAR"}},
                         {{"time", 0.25}, {"val", 4}, {"type", "SMOOTH"}}};
    RecordBlob curve("GradientCurve", {{"startVal", 1}, {"endVal", 3}, {"endInterpType", 2}, {"points", points}});
    ASSERT_TRUE(curve.Fix("GradientCurve"));
    const auto& stored = curve.As<Sext::GradientCurve>();
    ASSERT_EQ(stored.points.size(), 2u);
    EXPECT_FLOAT_EQ(stored.points[1].time.get(), 0.25f) << "stored in the record's order";
    EXPECT_EQ(stored.points[1].type.get(), Sext::eInterpolationType::SMOOTH);
    EXPECT_EQ(curve.Read("GradientCurve")["points"], points);

    const struct
    {
        const char* type;
        json record;
    } cases[] = {
        {"ScreenFade", {{"color", 0xFF0000FF}, {"Fade_down_time", -1}, {"Wait_time", 0.5}, {"Fade_up_time", 1}}},
        {"Fog",
         {{"color", 0x8090A0FF}, {"start", 10}, {"end", 40}, {"mode", "FOGMODE_Linear"}, {"heightStart", 1},
          {"heightEnd", 5}, {"heightMode", "FOGMODE_Exponential"}}},
        {"Env", {{"MinBounds", {{"x", -100}, {"y", -10}, {"z", -100}}}, {"MaxBounds", {{"x", 100}, {"y", 50}, {"z", 100}}}}},
    };
    for (const auto& c : cases)
    {
        RecordBlob blob(c.type, c.record);
        ASSERT_TRUE(blob.Fix(c.type)) << c.type;
        const json read = blob.Read(c.type);
        // Only the keys given are compared, so further members read back don't matter. JSON
        // numbers compare by value, so -1 equals -1.0, while a nested object such as MinBounds
        // must match whole.
        for (const auto& [key, value] : c.record.items())
            EXPECT_EQ(read[key], value) << c.type << " " << key;
    }
}

} // namespace
