// Shape triggers and polygonal volumes made from records the tools write: the
// point test of every kind, the segment tests the players' crossing uses, the
// scene list with each entry's distance cull, the observers of entries and
// exits, reset and debug reset, and riding the driven-link tree.
#include "Game/WorldObjects/zPolygonalVolume.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEvents.h"

#include "Core/x/xEvent.h"
#include "Schema/Sext/Triggers.h"
#include "Tests/fixtures/TriggerWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zTriggerTest {

using Fixtures::BoxPlacement;
using Fixtures::Placement;
using Fixtures::Vec;
using nlohmann::json;

constexpr uint64_t kTrigger = 0xB108000000000100ull; // and on, one uid a trigger
constexpr uint64_t kVolume = 0xB108000000000002ull;
// The same uid as kVolume + 1, which the clockwise test gives its second volume, so a test can't
// use both. The triggers count up from 0x100 and stay clear of these two.
constexpr uint64_t kOther = 0xB108000000000003ull;

// Four corners of a 4 by 4 square in x and z, each with its own height. Reversing the list turns
// the winding round, and each height stays with its corner.
json Square(float y0, float y1, float y2, float y3, bool clockwise)
{
    json corners = json::array({Vec({0, y0, 0}), Vec({4, y1, 0}), Vec({4, y2, 4}), Vec({0, y3, 4})});
    if (clockwise)
        std::reverse(corners.begin(), corners.end());
    return corners;
}

// The height is measured up from the volume's floor, not from each corner: with a lowest corner at
// y = 1 and a height of 2 the volume spans y = 1 to 3.
json VolumeRecord(json corners, float height)
{
    return {{"Bounds", {{"Points", std::move(corners)}}}, {"Height", height}};
}

// Holds the helpers and a new world for each test. The scene list lives outside that world:
// zSceneSetupTriggers builds it and zTriggerSceneExit frees it, so a test that calls the first
// also calls the second.
class ShapeTriggers : public ::testing::Test
{
protected:
    zTrigger* Trigger(uint64_t uid, const char* subtype, json shape, json more = json::object())
    {
        // The subtype serves twice, as the value that picks the kind and as the key its shape is
        // stored under.
        json record = {{"subtype", subtype}, {subtype, std::move(shape)}};
        // A shallow merge: a top-level key in `more` replaces the whole value of that key in the
        // record.
        record.update(more);
        return world.Place<zTrigger>(uid, "TriggerOG", record);
    }
    zPolygonalVolume* Volume(uint64_t uid, json corners, float height)
    {
        // A volume needs its own Setup call here, while polygon triggers look their volume up
        // later, in zSceneSetupTriggers. A failed placement is handed back as null for the test to
        // assert on.
        auto* volume = world.Place<zPolygonalVolume>(uid, "PolygonalVolume", VolumeRecord(std::move(corners), height));
        if (volume)
            volume->Setup();
        return volume;
    }

    Fixtures::TriggerWorld world;
};

// Sizes are full lengths, so a 4 x 2 x 1 box at x = 10 reaches x = 12, y = 1 and z = 0.5, and z =
// 0.51 is out. The turned box has its 4-long axis along z and its 1-long axis along x: 1.9 is
// inside the half length 2 but beyond 0.5. A box with one axis of no length doesn't hold even its
// own centre.
TEST_F(ShapeTriggers, EachKindAnswersThePointTestWithItsBoundaryInside)
{
    ASSERT_NE(Volume(kVolume, Square(0, 0, 0, 0, false), 2), nullptr);
    // An object that exists but is no volume, for the last case: a polygon naming it must answer
    // false, just like one whose uid names nothing.
    ASSERT_NE(world.Place(kOther, "Counter", json::object()), nullptr);
    const struct
    {
        const char* name;
        const char* subtype;
        json shape;
        xVec3 point;
        bool inside;
    } cases[] = {
        {"box face", "Box", {{"Transform", BoxPlacement({4, 2, 1}, {10, 0, 0})}}, {12, 0, 0}, true},
        {"box corner", "Box", {{"Transform", BoxPlacement({4, 2, 1}, {10, 0, 0})}}, {8, 1, -0.5f}, true},
        {"beyond the box", "Box", {{"Transform", BoxPlacement({4, 2, 1}, {10, 0, 0})}}, {10, 0, 0.51f}, false},
        {"turned box", "Box", {{"Transform", Placement({0, 0, -4}, {0, 2, 0}, {1, 0, 0}, {0, 0, 0})}}, {0, 0, 1.9f},
         true},
        {"turned box's short side", "Box", {{"Transform", Placement({0, 0, -4}, {0, 2, 0}, {1, 0, 0}, {0, 0, 0})}},
         {1.9f, 0, 0}, false},
        {"flat box", "Box", {{"Transform", BoxPlacement({4, 0, 1}, {0, 0, 0})}}, {0, 0, 0}, false},
        {"sphere surface", "Sphere", {{"Center", Vec({1, 2, 3})}, {"Radius", 3}}, {1, 5, 3}, true},
        {"past the sphere", "Sphere", {{"Center", Vec({1, 2, 3})}, {"Radius", 3}}, {1, 5.01f, 3}, false},
        {"cylinder top", "Cylinder", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}, {"Height", 1}}, {0, 1, 2}, true},
        {"over the cylinder", "Cylinder", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}, {"Height", 1}}, {0, 1.1f, 0},
         false},
        {"circle as a sphere", "Circle", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}}, {0, 2, 0}, true},
        {"over the circle", "Circle", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}}, {0, 2.5f, 0}, false},
        {"polygon", "Polygon", {{"BoundsID", kVolume}}, {2, 1, 2}, true},
        {"above the polygon", "Polygon", {{"BoundsID", kVolume}}, {2, 2.5f, 2}, false},
        {"polygon naming nothing", "Polygon", {{"BoundsID", 0xDEAD}}, {2, 1, 2}, false},
        {"polygon naming no volume", "Polygon", {{"BoundsID", kOther}}, {2, 1, 2}, false},
    };
    // Sixteen cases take the uids from kTrigger to kTrigger + 15. The scene setup is repeated
    // inside the loop because each trigger is placed after the previous setup has run.
    uint64_t uid = kTrigger;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        zTrigger* trigger = Trigger(uid++, c.subtype, c.shape);
        ASSERT_NE(trigger, nullptr);
        zSceneSetupTriggers(); // polygon triggers find their volumes
        EXPECT_EQ(trigger->PointIntersects(c.point), c.inside);
    }
    zTriggerSceneExit();
}

// The expected values are squared distances: 529 is 23 squared, 20 more than the sphere's radius
// of 3, and 576 is 24 squared, 20 more than the box's longest side of 4.
TEST_F(ShapeTriggers, TheSceneListCullsBoxesAndSpheresByTheirSizeAndTestsTheOthersAtAnyDistance)
{
    ASSERT_NE(Volume(kVolume, Square(0, 0, 0, 0, false), 2), nullptr);
    const struct
    {
        const char* subtype;
        json shape;
        // Squared cull distance from the entry's centre; -1 marks an entry that is tested at any
        // distance.
        float radius2;
        xVec3 center;
    } cases[] = {
        {"Box", {{"Transform", BoxPlacement({4, 2, 1}, {5, 6, 7})}}, 576, {5, 6, 7}},
        {"Sphere", {{"Center", Vec({1, 2, 3})}, {"Radius", 3}}, 529, {1, 2, 3}},
        {"Cylinder", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}, {"Height", 1}}, -1, {0, 0, 0}},
        {"Circle", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}}, -1, {0, 0, 0}},
        {"Polygon", {{"BoundsID", kVolume}}, -1, {2, 1, 2}},
    };
    std::vector<zTrigger*> triggers;
    uint64_t uid = kTrigger;
    for (const auto& c : cases)
        triggers.push_back(Trigger(uid++, c.subtype, c.shape));
    zSceneSetupTriggers();
    // Asserted, not merely expected, since the loop below indexes `triggers` and `cases` by
    // position in the list.
    ASSERT_EQ(gTriggerListSize, 5);
    int count = 0;
    zTriggerListEntry* entries = zTriggerSceneList().Entries(count);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(cases[i].subtype);
        EXPECT_EQ(entries[i].trigger, triggers[size_t(i)]) << "list order";
        EXPECT_EQ(entries[i].entered, 0u);
        EXPECT_FLOAT_EQ(entries[i].radius2, cases[i].radius2);
        // Cylinder and circle entries have no cull distance and their centre isn't checked. The
        // polygon has none either, yet its centre is: {2, 1, 2} is the middle of the 4 by 4 square
        // at half of the height 2.
        if (cases[i].radius2 > 0 || std::string(cases[i].subtype) == "Polygon")
        {
            EXPECT_FLOAT_EQ(entries[i].center.x, cases[i].center.x);
            EXPECT_FLOAT_EQ(entries[i].center.y, cases[i].center.y);
            EXPECT_FLOAT_EQ(entries[i].center.z, cases[i].center.z);
        }
    }
    zTriggerSceneExit();
    // `count` still holds 5 here, so the zero checked next proves that the call writes it even
    // when there is no list.
    EXPECT_EQ(zTriggerSceneList().Entries(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(triggers[0]->ListEntry(), nullptr) << "an entry of a freed list is no entry";
    zTriggerReset(triggers[0]); // and refreshing it touches nothing
}

// Axes of length 2 make a cube from -1 to 1. The diagonal case follows y = x + 1.5: it enters the
// face x = -1 at y = 0.5 and leaves through the top at x = -0.5. The segment past a corner is
// still at y = 1.47 when it reaches x = 1, so it misses.
TEST_F(ShapeTriggers, SegmentsMeetTheBoxThroughAFaceOrWithAnEndInside)
{
    xMat4x3 box = g_I3;
    box.left = {2, 0, 0};
    box.up = {0, 2, 0};
    box.at = {0, 0, 2};
    box.pos = {0, 0, 0};
    const struct
    {
        const char* name;
        xVec3 start, end;
        bool hits, endInside;
    } cases[] = {
        {"through", {-3, 0, 0}, {3, 0, 0}, true, false},
        {"into", {-3, 0, 0}, {0.5f, 0, 0}, true, true},
        {"out of", {0, 0, 0}, {3, 0, 0}, true, false},
        {"past a corner", {-3, 2, 0}, {3, 1.2f, 0}, false, false},
        {"wholly beyond a face", {1.5f, -3, 0}, {1.5f, 3, 0}, false, false},
        {"short of the box", {-3, 0, 0}, {-1.5f, 0, 0}, false, false},
        {"diagonally through an edge", {-2, -0.5f, 0}, {0.5f, 2, 0}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails the case, on a miss as well as on a hit.
        bool inside = !c.endInside;
        EXPECT_EQ(xRayHitsTrigger(c.start, c.end, box, inside), c.hits);
        EXPECT_EQ(inside, c.endInside);
    }
    float a = 0, b = 0;
    EXPECT_FALSE(xRayHitsPlaneX({0, 0, 0}, {0.9e-5f, 5, 5}, 0.5f, a, b)) << "shorter than 1e-5 along x";
    // The plane lies halfway along the segment, 1e-5 of 2e-5, so the two other coordinates come
    // out as half of 5.
    EXPECT_TRUE(xRayHitsPlaneX({0, 0, 0}, {2e-5f, 5, 5}, 1e-5f, a, b));
    EXPECT_NEAR(a, 2.5f, 1e-3f);
    EXPECT_NEAR(b, 2.5f, 1e-3f);
}

// With the centre at the origin and radius 1, a line at y = 0.5 hits and one at y = 1.5 passes
// beside. A segment that starts at the centre still counts as a hit, with its end outside.
TEST_F(ShapeTriggers, SegmentsMeetTheSphereWhenItsCentreLiesBetweenTheirEndsWithinTheRadius)
{
    const xSphere sphere{{0, 0, 0}, 1};
    const struct
    {
        const char* name;
        xVec3 start, end;
        bool hits, endInside;
    } cases[] = {
        {"through the middle", {-3, 0.5f, 0}, {3, 0.5f, 0}, true, false},
        {"beside it", {-3, 1.5f, 0}, {3, 1.5f, 0}, false, false},
        {"stopping inside", {-3, 0, 0}, {0.5f, 0, 0}, true, true},
        {"stopping short", {-3, 0, 0}, {-1.5f, 0, 0}, false, false},
        {"leaving it", {0, 0, 0}, {3, 0, 0}, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The sphere overload takes a unit direction and the length apart from it. The length has
        // to be read before `d` is scaled, and no case may have equal ends, as that would divide
        // by zero.
        xVec3 d = c.end - c.start;
        const float len = d.length();
        d *= 1.0f / len;
        bool inside = !c.endInside;
        EXPECT_EQ(xRayHitsTrigger(c.start, c.end, d, len, sphere, inside), c.hits);
        EXPECT_EQ(inside, c.endInside);
    }
}

TEST_F(ShapeTriggers, ThePlayersAskTheShapeDirectionAndReplyLinksThroughTheSceneList)
{
    ASSERT_NE(Volume(kVolume, Square(0, 0, 0, 0, false), 2), nullptr);
    // One Exit Reply link is enough for HasReplyLink. The polygon's Enter Reply link below differs
    // in being disabled, which must make it count for nothing.
    const json replyLink = {{"EventLinksArray",
                             {{{"srcEvent", {{"event", "Exit Reply"}}}, {"dstEvent", {{"event", "Increment"}}}}}}};
    const json disabledReply = {{"EventLinksArray",
                                 {{{"srcEvent", {{"event", "Enter Reply"}}},
                                   {"dstEvent", {{"event", "Increment"}}},
                                   {"disabled", true}}}}};
    zTrigger* box = Trigger(kTrigger, "Box", {{"Transform", BoxPlacement({2, 2, 2}, {0, 0, 0})}},
                            {{"EventLinksNew", replyLink}, {"DirFlag", 1}, {"YesDir", {{"Dir", {{"yaw", 0}}}}}});
    zTrigger* polygon = Trigger(kTrigger + 1, "Polygon", {{"BoundsID", kVolume}}, {{"EventLinksNew", disabledReply}});
    zTrigger* cylinder = Trigger(kTrigger + 2, "Cylinder", {{"Center", Vec({0, 0, 0})}, {"Radius", 2}, {"Height", 1}});
    ASSERT_TRUE(box && polygon && cylinder);
    // Has to come after all three triggers are placed and before the list is asked: it makes their
    // entries and lets the polygon find its volume.
    zSceneSetupTriggers();
    zTriggerList& list = zTriggerSceneList();

    xVec3 dir{};
    EXPECT_TRUE(list.Direction(box, dir));
    EXPECT_FLOAT_EQ(dir.z, 1.0f) << "the at axis of a turn by nothing";
    EXPECT_FALSE(list.Direction(polygon, dir));
    EXPECT_TRUE(list.HasReplyLink(box));
    EXPECT_FALSE(list.HasReplyLink(polygon)) << "a disabled link is no reply link";

    bool inside = false;
    const xVec3 up{0, 1, 0};
    // Starts 2 in front of the wall at z = 0 and ends in the middle of the square. The direction
    // and the length 4 are passed along and must agree with the two ends.
    EXPECT_TRUE(list.SegmentHits(polygon, {2, 1, -2}, {2, 1, 2}, {0, 0, 1}, 4, inside));
    EXPECT_TRUE(inside);
    // The segment runs straight through the cylinder's centre, so the kind of shape and not its
    // position decides the answer. The point test does accept cylinders.
    EXPECT_FALSE(list.SegmentHits(cylinder, {0, -3, 0}, {0, 3, 0}, up, 6, inside)) << "players never cross cylinders";

    xMat4x3 moved = box->mat;
    moved.pos = {30, 0, 0};
    // Moves the trigger and its list entry together. If the entry kept the old centre, the
    // distance cull would go on measuring from there. The box reaches 1 either way, so x = 30.5 is
    // inside it.
    list.Place(box, moved);
    EXPECT_FLOAT_EQ(box->ListEntry()->center.x, 30.0f);
    EXPECT_TRUE(box->PointIntersects({30.5f, 0, 0}));
    zTriggerSceneExit();
}

TEST_F(ShapeTriggers, ObserversHearEntriesAndExitsInSlotOrderUntilTheEightSlotsAreTaken)
{
    zTrigger* trigger = Trigger(kTrigger, "Sphere", {{"Center", Vec({0, 0, 0})}, {"Radius", 1}});
    ASSERT_NE(trigger, nullptr);
    // Static so that `hear` can reach it without a capture; cleared first because it outlives one
    // run of the test.
    static std::vector<std::pair<int, uint32_t>> heard;
    heard.clear();
    // Each tag's address identifies its observer, also for removal, and its value is the slot
    // number that gets recorded.
    int tags[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto hear = [](void* obj, uint32_t event, xBase*) { heard.emplace_back(*static_cast<int*>(obj), event); };
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(trigger->AddObserver({&tags[i], hear}));
    EXPECT_FALSE(trigger->AddObserver({&tags[8], hear}));
    // Done after the ninth was refused, so slot 3 stays empty and the other seven keep their
    // order.
    trigger->RemoveObserver(&tags[3]);
    zEntEvent(nullptr, 0, trigger, eEventEnterAny, nullptr, FE_NO);
    // Not an entry or an exit, so observers must hear nothing of it: `expected` holds 14 calls,
    // seven for each of the two other events.
    zEntEvent(nullptr, 0, trigger, eEventEnableGroupContents, nullptr, FE_NO);
    zEntEvent(nullptr, 0, trigger, eEventExitAny, nullptr, FE_NO);
    std::vector<std::pair<int, uint32_t>> expected;
    for (uint32_t event : {eEventEnterAny, eEventExitAny})
        for (int i : {0, 1, 2, 4, 5, 6, 7})
            expected.emplace_back(i, event);
    EXPECT_EQ(heard, expected);
}

TEST_F(ShapeTriggers, ResetRestoresTheFlagsAndFrameAndDebugResetMakesAPolygonWithoutItsVolumeASphere)
{
    zTrigger* box = Trigger(kTrigger, "Box", {{"Transform", BoxPlacement({2, 2, 2}, {1, 0, 0})}});
    // No volume is placed under kVolume in this test, and that is what makes the debug reset turn
    // the polygon into a sphere.
    zTrigger* polygon = Trigger(kTrigger + 1, "Polygon", {{"BoundsID", kVolume}});
    ASSERT_TRUE(box && polygon);
    zSceneSetupTriggers();
    // The entry, the flags and the frame are all spoiled first, so each check after the reset
    // shows a value that was really restored. There is an entry to spoil only once the scene setup
    // has run.
    box->ListEntry()->entered = 0x18;
    box->baseFlags = 0;
    box->mat.pos = {9, 9, 9};
    zEntEvent(nullptr, 0, box, eEventReset, nullptr, FE_YES);
    EXPECT_EQ(box->ListEntry()->entered, 0u);
    EXPECT_EQ(box->baseFlags, 1);
    EXPECT_FLOAT_EQ(box->mat.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(box->ListEntry()->center.x, 1.0f);

    polygon->baseFlags = 0;
    zEntEvent(nullptr, 0, polygon, eEventDebugReset, nullptr, FE_NO);
    EXPECT_EQ(polygon->triggerSubType, TRIGGER_SPHERE);
    EXPECT_EQ(polygon->baseFlags, 1);
    zTriggerSceneExit();
}

// The box starts at {1, 0, 0}, which is {1, 0, -5} as seen from the carrier at z = 5. The quarter
// turn takes x to -z and z to x, giving {-5, 0, -1}, and adding the carrier's new place {0, 2, 5}
// gives {-5, 2, 4}.
TEST_F(ShapeTriggers, ABoxCarriedByADriverFollowsItsChangeAndItsEntryFollows)
{
    zTrigger* box = Trigger(kTrigger, "Box", {{"Transform", BoxPlacement({2, 2, 2}, {1, 0, 0})}});
    ASSERT_NE(box, nullptr);
    zSceneSetupTriggers();
    const xMat4x3 original = box->mat;
    xMat4x3 carrierAtAttach = g_I3;
    carrierAtAttach.pos = {0, 0, 5};
    xMat4x3 relative = g_I3;
    // Inverted from the carrier's frame at the time of attaching, not its present one; otherwise
    // the change since then would cancel out.
    xMat4x3Invert(&relative, &carrierAtAttach);
    xMat4x3 carrier = g_I3;
    xMat3x3RotY(&carrier, 1.5707964f); // a quarter turn, and moved up by 2
    carrier.pos = {0, 2, 5};
    const struct
    {
        bool option1, option2;
        xVec3 pos;
        xVec3 left; // the box's first axis afterwards
    } cases[] = {
        {true, false, {-5, 2, 4}, {0, 0, -2}}, // carried whole: turned with the carrier
        {false, false, {-5, 2, 4}, {2, 0, 0}}, // its place carried, its axes kept
        {false, true, {-5, 2, 4}, {0, 0, -2}}, // and turned by the carrier's change of yaw
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.option1) + std::to_string(c.option2));
        // A fresh copy for each case, as the call gets a pointer it could write through. Every
        // case thus starts from the original frame, though the box itself was moved by the case
        // before.
        xMat4x3 from = original;
        box->DriveCauseMove(&carrier, &relative, nullptr, &from, c.option1, c.option2, 0.0f, 1.0f / 60);
        EXPECT_NEAR(box->mat.pos.x, c.pos.x, 1e-4f);
        EXPECT_NEAR(box->mat.pos.y, c.pos.y, 1e-4f);
        EXPECT_NEAR(box->mat.pos.z, c.pos.z, 1e-4f);
        EXPECT_NEAR(box->mat.left.x, c.left.x, 1e-4f);
        EXPECT_NEAR(box->mat.left.z, c.left.z, 1e-4f);
        EXPECT_NEAR(box->ListEntry()->center.z, c.pos.z, 1e-4f);
    }
    zTriggerSceneExit();
}

// Adds nothing to the fixture; it gives the volume tests a suite name of their own while they
// share its helpers.
class PolygonalVolumes : public ShapeTriggers
{
};

TEST_F(PolygonalVolumes, ClockwiseAndAnticlockwiseCornersAnswerAlike)
{
    zPolygonalVolume* anticlockwise = Volume(kVolume, Square(0, 0, 0, 0, false), 2);
    zPolygonalVolume* clockwise = Volume(kVolume + 1, Square(0, 0, 0, 0, true), 2);
    ASSERT_TRUE(anticlockwise && clockwise);
    // Two points inside, one of them on the floor near a corner, then one just past the x side and
    // one just past the z side. The windings are compared with each other, not with fixed answers.
    for (const xVec3 p : {xVec3{2, 1, 2}, xVec3{0.1f, 0, 3.9f}, xVec3{-0.1f, 1, 2}, xVec3{2, 1, 4.1f}})
        EXPECT_EQ(anticlockwise->IsPointInVolume(&p), clockwise->IsPointInVolume(&p)) << p.x << " " << p.z;
}

// Corner heights 1, 2, 3 and 2 give a floor at 1, and Setup flattens every corner to it. The top
// is that floor plus the height, 1 + 2 = 3.
TEST_F(PolygonalVolumes, TheFloorIsTheLowestCornerAndBothCapsAreInside)
{
    zPolygonalVolume* volume = Volume(kVolume, Square(1, 2, 3, 2, false), 2);
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ(volume->minY, 1.0f);
    for (int i = 0; i < volume->vertexCount; ++i)
        EXPECT_FLOAT_EQ(volume->vertices[i].y, 1.0f) << "corner " << i;
    EXPECT_FLOAT_EQ(volume->lower.y, 1.0f);
    EXPECT_FLOAT_EQ(volume->upper.y, 3.0f);
    const struct
    {
        float y;
        bool inside;
    } heights[] = {{0.99f, false}, {1, true}, {2, true}, {3, true}, {3.01f, false}};
    for (const auto& h : heights)
    {
        const xVec3 p{2, h.y, 2};
        EXPECT_EQ(volume->IsPointInVolume(&p), h.inside) << "at " << h.y;
    }
}

TEST_F(PolygonalVolumes, ASegmentIsReportedRisingThroughTheVolumeButNotFallingThroughIt)
{
    zPolygonalVolume* volume = Volume(kVolume, Square(0, 0, 0, 0, false), 2);
    ASSERT_NE(volume, nullptr);
    // Set against the expected answer, so the first call has to clear it although it reports no
    // hit.
    bool endInside = true;
    EXPECT_FALSE(volume->RayHitsVolume({2, 5, 2}, {2, -1, 2}, endInside)) << "both caps face up";
    EXPECT_FALSE(endInside);
    EXPECT_TRUE(volume->RayHitsVolume({2, -1, 2}, {2, 5, 2}, endInside));
    EXPECT_FALSE(endInside);
    // Falling as well, but this one ends at y = 1, inside the volume, and an end inside is
    // reported whichever way the segment runs.
    EXPECT_TRUE(volume->RayHitsVolume({2, 5, 2}, {2, 1, 2}, endInside));
    EXPECT_TRUE(endInside);
    EXPECT_FALSE(volume->RayHitsVolume({-1, 5, 2}, {-1, 6, 2}, endInside)) << "wholly above";

    // Through a wall: one way round only, as each wall faces along +Y x its edge.
    const bool eastward = volume->RayHitsVolume({-1, 1, 2}, {5, 1, 2}, endInside);
    const bool westward = volume->RayHitsVolume({5, 1, 2}, {-1, 1, 2}, endInside);
    // Both segments cross the whole square at half height with both ends outside. The check leaves
    // open which way is reported, and holds only that the two differ.
    EXPECT_NE(eastward, westward);

    xVec3 hit;
    // The plane is given by its normal and any point on it, so {5, 1, 5} may lie far from the
    // segment. The segment crosses y = 1 halfway up.
    EXPECT_TRUE(LineSegmentIntersectsPlane({0, -1, 0}, {0, 3, 0}, {0, 1, 0}, {5, 1, 5}, hit));
    EXPECT_FLOAT_EQ(hit.y, 1.0f);
    EXPECT_FALSE(LineSegmentIntersectsPlane({0, -1, 0}, {0, 0.5f, 0}, {0, 1, 0}, {5, 1, 5}, hit)) << "short of it";
    EXPECT_FALSE(LineSegmentIntersectsPlane({0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {5, 1, 5}, hit)) << "along it";
}

// With an empty corner list there is no lowest corner to take a floor from, so the point and
// segment tests must answer false without reading one. Both resets must leave that unchanged.
TEST_F(PolygonalVolumes, AVolumeWithoutCornersHoldsNothingAndResetsAreHarmless)
{
    zPolygonalVolume* volume = Volume(kVolume, json::array(), 2);
    ASSERT_NE(volume, nullptr);
    const xVec3 origin{0, 0, 0};
    EXPECT_FALSE(volume->IsPointInVolume(&origin));
    bool endInside = true;
    EXPECT_FALSE(volume->RayHitsVolume({0, -1, 0}, {0, 1, 0}, endInside));
    zEntEvent(nullptr, 0, volume, eEventReset, nullptr, FE_YES);
    zEntEvent(nullptr, 0, volume, eEventDebugReset, nullptr, FE_NO);
    EXPECT_FALSE(volume->IsPointInVolume(&origin));
}

} // namespace zTriggerTest
