// The players' trigger crossing over a fake trigger list of spheres: a segment
// through a trigger in one frame enters and exits it in that frame, a long
// move starts at the player, directional triggers let only crossings against
// their direction through, the counts of the players inside, the pair events,
// the reply links and what is skipped.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Engine/Util/StringHash.h"
#include "Schema/Sext/Base.h"
#include "Schema/Sext/Control.h"
#include "Tests/fixtures/RecordBlob.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace PlayerTests {
namespace {

// Hashes an event name, so the expected lists can be written by name. Ids given as raw numbers in
// those lists are compared as they stand.
uint32_t Id(const char* name)
{
    return Util::EventId(name);
}

// Spheres: the segment hits one when either end is inside or the line passes
// within the radius between the ends.
class SphereTriggers : public zTriggerListStandIn
{
public:
    // What the fake knows about one trigger. The centre and radius decide the hit test.
    // `directional` and `replies` are handed back as the answers of Direction and HasReplyLink.
    struct Sphere
    {
        xVec3 center;
        float radius;
        bool directional = false;
        xVec3 direction{};
        bool replies = false;
    };
    struct Segment
    {
        xVec3 start, end;
    };

    // Hands out the vector's own storage, so changes to an entry, such as its `entered` bits, show
    // up in `entries`. The pointer holds until the vector grows or is cleared.
    zTriggerListEntry* Entries(int& count) override
    {
        count = static_cast<int>(entries.size());
        return entries.data();
    }
    // Works out a hit in three steps: an end inside the sphere, then the centre's projection
    // falling between the ends, then the distance from the line at that point. `dir` has to be of
    // unit length, or `along` could not be compared with `len`.
    bool SegmentHits(xBase* trigger, const xVec3& start, const xVec3& end, const xVec3& dir, float len,
                     bool& inside) override
    {
        // Recorded before any geometry, so `segments` shows which tests were asked for even when
        // they miss. An empty list means that the caller skipped the trigger beforehand.
        segments.push_back({start, end});
        const Sphere& s = spheres.at(trigger);
        const float r2 = s.radius * s.radius;
        // `inside` speaks of the end point alone. From x = -5 to 5 through a sphere of radius 1 at
        // the origin, both ends are outside (25 > 1), yet `along` is 5 of 10 and the line passes
        // at distance 0: a hit with `inside` false, which is a pass straight through.
        inside = (end - s.center).length2() <= r2;
        if (inside || (start - s.center).length2() <= r2)
            return true;
        const float along = (s.center - start).dot(dir);
        // A centre behind the start or past the end counts as a miss here, because the ends
        // themselves were already found to be outside.
        if (along < 0.0f || along > len)
            return false;
        return (start + dir * along - s.center).length2() <= r2;
    }
    bool Direction(const xBase* trigger, xVec3& dir) override
    {
        // The map is keyed by non-const pointers, hence the cast; the trigger is not changed. `at`
        // throws for a trigger that was not given to Add.
        const Sphere& s = spheres.at(const_cast<xBase*>(trigger));
        dir = s.direction;
        return s.directional;
    }
    bool HasReplyLink(const xBase* trigger) override { return spheres.at(const_cast<xBase*>(trigger)).replies; }

    // Files the trigger in both places the fake needs: the sphere for the geometry and an entry
    // for the list. The entry starts with radius2 at -1 and no player bits set.
    void Add(xBase* trigger, const Sphere& sphere)
    {
        spheres[trigger] = sphere;
        entries.push_back({sphere.center, -1.0f, trigger, 0});
    }

    std::vector<zTriggerListEntry> entries;
    std::map<xBase*, Sphere> spheres;
    std::vector<Segment> segments;
};

class zPlayerTriggersTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        // The fake goes in after the base set-up, so the list the player walks during the test is
        // this one.
        g_triggerList.Install(&triggers);
    }

    // The player moves from where it stands by `motion` this frame.
    static void Move(zPlayer* player, const xVec3& motion)
    {
        // The order matters: CollideTrigger has to see the player at its old position with the
        // motion still pending in dpos, since the segment ends at position plus dpos. Only then is
        // the model advanced and dpos cleared. At x = 50 with a motion of 1 the segment ends at
        // 51, and the model stands there afterwards.
        player->frame->dpos = motion;
        player->CollideTrigger(player->sc);
        player->Model()->Mat.pos += motion;
        player->frame->dpos = {0, 0, 0};
    }

    SphereTriggers triggers;
};

TEST_F(zPlayerTriggersTest, ASegmentThroughASphereEntersAndExitsItInOneFrame)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 0}}}});
    xBase* trigger = Object(93, 0xA001);
    triggers.Add(trigger, {{0, 0, 0}, 1.0f});

    // A move of zero records where the player stands as last frame's sample, so the next segment
    // runs from -5 to 5. What this call sends is cleared away before the real move.
    Move(player, {0, 0, 0}); // the first sample
    HeardEvents().clear();
    Move(player, {10, 0, 0});
    // The order of the list is part of the check. With a single human player each group is
    // complete as soon as it enters and empty as soon as it leaves, so the "All" events come along
    // both ways.
    const std::vector<uint32_t> expected = {
        Id("Enter P1"), Id("Enter Any"), 0x8A84D842, Id("Enter All"), Id("Enter All Visible"),
        Id("Enter All Non AI"), Id("Exit P1"), Id("Exit Any"), 0x365D3CF0, Id("Exit All Visible"),
        Id("Exit All Non AI"), Id("Exit All")};
    EXPECT_EQ(EventsTo(trigger), expected);
    for (const Heard& h : HeardEvents())
        EXPECT_EQ(h.from, player) << "the player sends them";
    // The bit set on entering is cleared again by the exit in the same call, so the entry is ready
    // for the next crossing.
    EXPECT_EQ(triggers.entries[0].entered, 0u);
    EXPECT_EQ(gThisPlayer, 0u);
}

TEST_F(zPlayerTriggersTest, EnteringAndStayingInsideSetsThePlayersBitUntilItLeaves)
{
    zTestPlayer* player = MakePlayer(1, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 0}}}});
    xBase* trigger = Object(93, 0xA002);
    triggers.Add(trigger, {{0, 0, 0}, 2.0f});
    Move(player, {0, 0, 0});
    HeardEvents().clear();

    // From -5 to 0: the end lies within the radius of 2, so the player enters and stays.
    Move(player, {5, 0, 0});
    // The bit number is the player's index plus 3, so index 1 gives 1 << 4, which is 16.
    EXPECT_EQ(triggers.entries[0].entered, 1u << (1 + 3));
    // PlayerEventId takes the name for the first player plus an index and yields that player's
    // event.
    EXPECT_EQ(EventsTo(trigger).front(), Util::PlayerEventId("Enter P1", 1)) << "Enter P2";
    HeardEvents().clear();
    Move(player, {0.5f, 0, 0});
    EXPECT_TRUE(EventsTo(trigger).empty()) << "still inside: nothing";
    // From 0.5 to 5.5: the start is inside and the end is not (30.25 > 4), so this is an exit
    // without a new enter.
    Move(player, {5, 0, 0});
    EXPECT_EQ(EventsTo(trigger).front(), Util::PlayerEventId("Exit P1", 1));
    EXPECT_EQ(triggers.entries[0].entered, 0u);
}

TEST_F(zPlayerTriggersTest, AMoveOfMoreThanTwentyUnitsStartsAtThePlayer)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", 0}, {"y", 0}, {"z", 0}}}});
    xBase* trigger = Object(93, 0xA003);
    triggers.Add(trigger, {{100, 0, 0}, 1.0f});
    Move(player, {0, 0, 0});
    // Teleported far away: last frame's sample is 50 units from the new end.
    player->Model()->Mat.pos = {50, 0, 0};
    triggers.segments.clear();
    // The last sample was taken at 0 and the new end is 51, more than 20 away, so the old sample
    // is given up. A segment from 0 would have swept over everything in between.
    Move(player, {1, 0, 0});
    // The trigger's centre is 50 units from the segment, yet a test is expected: an entry whose
    // radius2 is -1 is not ruled out by distance.
    ASSERT_EQ(triggers.segments.size(), 1u);
    EXPECT_FLOAT_EQ(triggers.segments[0].start.x, 50.0f) << "the segment starts at the player";
    EXPECT_FLOAT_EQ(triggers.segments[0].end.x, 51.0f);
    // Within 20 units the segment starts at last frame's sample.
    triggers.segments.clear();
    Move(player, {1, 0, 0});
    EXPECT_FLOAT_EQ(triggers.segments[0].start.x, 51.0f);
}

TEST_F(zPlayerTriggersTest, ADirectionalTriggerLetsOnlyCrossingsAgainstItsDirectionThrough)
{
    // With a motion of 10 along x the dot products are -10, 0 and 10. Only the positive one is
    // held back, so the boundary case of 0 gets through.
    const struct
    {
        const char* what;
        xVec3 direction;
        bool through;
    } cases[] = {
        {"against the motion", {-1, 0, 0}, true},
        {"across the motion (dot 0)", {0, 0, 1}, true},
        {"along the motion", {1, 0, 0}, false},
    };
    zTestPlayer* player = MakePlayer(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Removes the previous case's trigger from the list, so this case tests its own alone.
        triggers.entries.clear();
        xBase* trigger = Object(93, 0xA100 + objects.size());
        triggers.Add(trigger, {{0, 0, 0}, 1.0f, true, c.direction});
        player->Model()->Mat.pos = {-5, 0, 0};
        // The sample has to go back together with the position. The previous case left it at 5,
        // where this move also ends, and a segment from 5 to 5 would miss the sphere.
        player->trigLastFramePos = {-5, 0, 0};
        HeardEvents().clear();
        Move(player, {10, 0, 0});
        EXPECT_EQ(!EventsTo(trigger).empty(), c.through);
    }
}

TEST_F(zPlayerTriggersTest, TheCountsAndPairsFollowWhichPlayersAreInside)
{
    globals.player2Port = 1; // player 2 plays with a pad of its own
    zTestPlayer* first = MakePlayer(0, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 0}}}});
    zTestPlayer* second = MakePlayer(1, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 1}}}});
    xBase* trigger = Object(93, 0xA004);
    triggers.Add(trigger, {{0, 0, 0}, 3.0f});
    Move(first, {0, 0, 0});
    Move(second, {0, 0, 0});
    HeardEvents().clear();

    // Ends at the centre while the second player still stands outside at -5, so none of the "All"
    // events may appear.
    Move(first, {5, 0, 0});
    EXPECT_EQ(EventsTo(trigger), (std::vector<uint32_t>{Id("Enter P1"), Id("Enter Any"), 0x8A84D842}))
        << "alone inside: not all, not all visible, not all the humans";
    HeardEvents().clear();
    // Ends at (0, 0, 1), within the radius of 3. The first player's bit is still set, which
    // completes the groups and the pair.
    Move(second, {5, 0, 0});
    EXPECT_EQ(EventsTo(trigger), (std::vector<uint32_t>{Id("Enter P2"), Id("Enter Any"), Id("Enter All"),
                                                        Id("Enter All Visible"), Id("Enter All Non AI"),
                                                        0xE215652F}))
        << "both inside: the P1+P2 pair";
    HeardEvents().clear();
    // The second player is still inside, so the three "Exit All" events are held back until it
    // leaves too.
    Move(first, {10, 0, 0});
    EXPECT_EQ(EventsTo(trigger), (std::vector<uint32_t>{Id("Exit P1"), Id("Exit Any"), 0x365D3CF0}))
        << "the other visible player stays inside";
    HeardEvents().clear();
    Move(second, {10, 0, 0});
    EXPECT_EQ(EventsTo(trigger), (std::vector<uint32_t>{Id("Exit P2"), 0xD1D0EA39, Id("Exit Any"),
                                                        Id("Exit All Visible"), Id("Exit All Non AI"),
                                                        Id("Exit All")}))
        << "the P1+P2 pair on the way out, since player 1 is out; nobody is left inside";
}

TEST_F(zPlayerTriggersTest, AnAIPlayerCountsAsAIAndTheReplyLinksAnswerIt)
{
    // Without a port of its own player 1 is driven by the AI, which the assertion below confirms
    // before anything else relies on it.
    globals.player2Port = -1;
    zTestPlayer* human = MakePlayer(0, {{"Pos", {{"x", 9}, {"y", 0}, {"z", 0}}}});
    zTestPlayer* ai = MakePlayer(1, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 0}}}});
    ASSERT_TRUE(ai->IsAI());
    (void)human;
    // The trigger's links: "Enter Reply" sends "Fast Invisible" back to the
    // player; a disabled one and one from another event do not.
    const auto link = [](const char* from, const char* to, bool disabled) {
        return nlohmann::json{{"srcEvent", {{"event", Id(from)}}}, {"dstEvent", {{"event", Id(to)}}},
                              {"disabled", disabled}};
    };
    Fixtures::RecordBlob record(
        "Player_Location_Ent_Connector",
        {{"base", {{"id", 0xA005}, {"baseFlags", 1}}},
         {"EventLinksNew",
          {{"EventLinksArray",
            {link("Enter Reply", "Fast Invisible", false), link("Enter Reply", "Fast Visible", true),
             link("Exit Any", "Fast Visible", false)}}}}});
    std::string error;
    // The record has to be fixed up before it is read as its type below; a failure stops the test
    // with the error text.
    ASSERT_TRUE(record.Fix("Player_Location_Ent_Connector", &error)) << error;
    xBase* trigger = Object(93, 0xA005);
    // Points into the record's own memory, so the record has to outlive the trigger's use of its
    // links.
    trigger->linkArray = &record.As<Sext::Player_Location_Ent_Connector>().EventLinksNew;
    triggers.Add(trigger, {{0, 0, 0}, 1.0f, false, {}, true});
    Move(ai, {0, 0, 0});
    HeardEvents().clear();

    Move(ai, {10, 0, 0}); // through the trigger
    const std::vector<uint32_t> toTrigger = EventsTo(trigger);
    // The AI player is the only one of its kind, so its crossing alone completes the AI group; the
    // human at x = 9 does not move and does not hold it back.
    EXPECT_EQ(std::count(toTrigger.begin(), toTrigger.end(), Id("Enter All AI")), 1);
    EXPECT_EQ(std::count(toTrigger.begin(), toTrigger.end(), Id("Enter All Non AI")), 0);
    EXPECT_EQ(std::count(toTrigger.begin(), toTrigger.end(), Id("Exit All AI")), 1);
    // "Exit Any" is also sent to the trigger during this move, but its link is not a reply link,
    // so "Fast Visible" does not come back. Of the three links one answers.
    EXPECT_EQ(EventsTo(ai), (std::vector<uint32_t>{Id("Fast Invisible")})) << "one reply, from the trigger";
    // Shows that the reply was acted on by the player and not just sent.
    EXPECT_FALSE(ai->IsVisible());
}

TEST_F(zPlayerTriggersTest, MissingOffOrOutOfReachTriggersAndDeadPlayersAreSkipped)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", -5}, {"y", 0}, {"z", 0}}}});
    xBase* off = Object(93, 0xA006);
    off->baseFlags = 0;
    xBase* far = Object(93, 0xA007);
    triggers.Add(off, {{0, 0, 0}, 1.0f});
    triggers.Add(far, {{0, 0, 0}, 1.0f});
    // Pushed directly, since Add would also file a sphere under the null pointer. If the null
    // trigger were tested, the fake's lookup would throw.
    triggers.entries.push_back({{0, 0, 0}, -1.0f, nullptr, 0});
    // Its centre is 105 from the segment's start: beyond radius2 + len^2.
    triggers.entries[1].center = {100, 0, 0};
    // The squared distance is 105 * 105 = 11025, against 4 + 10 * 10 = 104 for the longer of the
    // two moves.
    triggers.entries[1].radius2 = 4.0f;
    Move(player, {0, 0, 0});
    triggers.segments.clear();
    Move(player, {10, 0, 0});
    EXPECT_TRUE(triggers.segments.empty()) << "neither was tested";

    player->GiveCombat(0.0f);
    // Lifts the reach limit from the far trigger, so distance no longer explains why it is
    // skipped; the player's death has to.
    triggers.entries[1].radius2 = -1.0f;
    player->trigLastFramePos = {-5, 0, 0};
    Move(player, {10, 0, 0});
    EXPECT_TRUE(triggers.segments.empty()) << "a dead player crosses nothing";
}

} // namespace
} // namespace PlayerTests
