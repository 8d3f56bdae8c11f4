// Navigation markers, links and directions: markers find their net at set-up,
// links their markers; a link is enabled only with both markers on nets that
// are on; the lock rules between players, NPCs and the holder; the actions of
// crossing a link; directions put back by "Reset" and the debug reset.
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Nav/zDirection.h"
#include "Game/Nav/zNavMarker.h"
#include "Tests/fixtures/WallNetWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zNavMarkerTest {

using Fixtures::NetSquare;
using Fixtures::WallNetWorld;

// Looks the event up by its name and raises it on `to`, with null or zero for the arguments these
// tests have no use for.
void Send(xBase* to, const char* event)
{
    zEntEvent(nullptr, 0, to, Util::EventId(event), nullptr, 0, FE_NO);
}

using NavWorld = WallNetWorld;

// Both nets cover the same square, so the marker at (1, 0.1, 3) fits either. The one added first
// wins although it is off: being on plays no part in choosing the net, only in what IsOn answers
// afterwards.
TEST(NavMarker, StandsOnTheFirstNetHoldingItOnOrOff)
{
    NavWorld world;
    zWallNet* off = world.AddNet(0x10, NetSquare(0, 0, 4), 0.25f, 0.25f, false);
    zWallNet* on = world.AddNet(0x11, NetSquare(0, 0, 4));
    ASSERT_TRUE(off && on);
    zNavMarker* marker = world.Marker(0x30, 1, 0.1f, 3);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->wallNet, off);
    // The square is split along its diagonal from (0,0) to (4,4). With z 3 greater than x 1 the
    // marker falls in triangle 1, the half away from the corner (4,0).
    EXPECT_EQ(marker->triID, 1);
    // Set-up keeps the authored height; the marker is not dropped to the floor at 0.
    EXPECT_EQ(marker->pos.y, 0.1f);
    EXPECT_FALSE(marker->IsOn());
    // The marker has no switch of its own: turning its net on is enough to change its answer, with
    // no new set-up.
    Send(off, "On");
    EXPECT_TRUE(marker->IsOn());

    zNavMarker* nowhere = world.Marker(0x31, 1, 2, 3);
    ASSERT_TRUE(nowhere);
    EXPECT_EQ(nowhere->wallNet, nullptr) << "above the tolerance";
    EXPECT_EQ(nowhere->triID, zWallNet::kNoTriangle);
    EXPECT_FALSE(nowhere->IsOn());
}

TEST(NavLink, IsEnabledOnlyWithBothMarkersOnNetsThatAreOn)
{
    NavWorld world;
    zWallNet* a = world.AddNet(0x10, NetSquare(0, 0, 2));
    zWallNet* b = world.AddNet(0x11, NetSquare(5, 0, 2));
    ASSERT_TRUE(a && b);
    // The nets span 0 to 2 and 5 to 7, so the third marker at (9, 9) stands on neither.
    ASSERT_TRUE(world.Marker(0x30, 1, 0, 1) && world.Marker(0x31, 6, 0, 1) && world.Marker(0x32, 9, 0, 9));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    zNavLink* toNowhere = world.Link(0x41, 0x30, 0x32);
    zNavLink* toMissing = world.Link(0x42, 0x30, 0x99);
    // Flags of 0 leave out NAVLINK_ENABLED_AT_RESET, so this link starts disabled although both
    // its markers are good.
    zNavLink* offAtReset = world.Link(0x43, 0x30, 0x31, 0);
    ASSERT_TRUE(link && toNowhere && toMissing && offAtReset);
    EXPECT_TRUE(link->IsEnabled());
    EXPECT_TRUE(link->isLooseLock);
    EXPECT_FALSE(toNowhere->IsEnabled()) << "a marker on no net";
    EXPECT_EQ(toMissing->end, nullptr);
    EXPECT_FALSE(toMissing->IsEnabled()) << "a marker that does not exist";
    EXPECT_FALSE(offAtReset->IsEnabled());

    Send(b, "Off");
    // The link's own flag and the state of its nets are kept apart: IsEnabled combines them when
    // asked, and a net going off leaves the flag alone.
    EXPECT_TRUE(link->enabled);
    EXPECT_FALSE(link->IsEnabled()) << "the end's net is off";
    // The net has to be back on before the link is switched off, or the next check would pass
    // because of the net and prove nothing about the link's own flag.
    Send(b, "On");
    Send(link, "Off");
    EXPECT_FALSE(link->IsEnabled());
    Send(link, "On");
    EXPECT_TRUE(link->IsEnabled());
    Send(offAtReset, "On");
    EXPECT_TRUE(offAtReset->IsEnabled());
    // "On" lasts only until "Reset", which goes back to the state the flags ask for, here
    // disabled.
    Send(offAtReset, "Reset");
    EXPECT_FALSE(offAtReset->IsEnabled());
}

TEST(NavLink, CrossingActionsByDirection)
{
    // The world has no nets or markers, and no case sets the enabled flag: the action follows from
    // the flags and the direction alone. Where both jump and swing are set, jump wins.
    NavWorld world;
    const struct
    {
        uint32_t flags;
        eNavLinkActionCode forward, backward;
    } cases[] = {
        {0, eNavLinkActionCode_None, eNavLinkActionCode_None},
        {NAVLINK_JUMP, eNavLinkActionCode_Jump, eNavLinkActionCode_None},
        {NAVLINK_JUMP | NAVLINK_ACTION_BOTH_WAYS, eNavLinkActionCode_Jump, eNavLinkActionCode_Jump},
        {NAVLINK_SWING, eNavLinkActionCode_Swing, eNavLinkActionCode_None},
        {NAVLINK_JUMP | NAVLINK_SWING, eNavLinkActionCode_Jump, eNavLinkActionCode_None},
        {NAVLINK_SWING | NAVLINK_ACTION_BOTH_WAYS, eNavLinkActionCode_Swing, eNavLinkActionCode_Swing},
    };
    uint64_t uid = 0x40;
    for (const auto& c : cases)
    {
        zNavLink* link = world.Link(uid++, 0x30, 0x31, c.flags);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->ActionCode(true), c.forward) << c.flags;
        EXPECT_EQ(link->ActionCode(false), c.backward) << c.flags;
    }
}

// An object of a given type at a given place, answered by the player queries
// when it is a player.
class Mover : public World::xOGEntity
{
public:
    // The type alone decides how the lock rules see the object: kPlayerOGType makes it a player,
    // while the tests use 42 for an NPC.
    Mover(uint32_t type, xVec3 at) : xOGEntity(nullptr), pos(at) { typeID = type; }
    xVec3 pos;
};

// Installs itself as the global player queries for as long as it lives and leaves none behind, so
// only one may exist at a time. It does not own the movers, which must outlive it; declare them
// first.
class Players : public zPlayerQueriesNone
{
public:
    explicit Players(std::vector<Mover*> players) : players_(std::move(players)) { zSetPlayerQueries(this); }
    ~Players() override { zSetPlayerQueries(nullptr); }
    xBase* Player(int index) const override { return index < int(players_.size()) ? players_[size_t(index)] : nullptr; }
    // The lock rules learn a mover's place through this call, since `pos` belongs to the test's
    // own type. An index past the last player answers false and leaves `position` untouched.
    bool ModelPosition(int index, xVec3& position) const override
    {
        if (index >= int(players_.size()))
            return false;
        position = players_[size_t(index)]->pos;
        return true;
    }

private:
    std::vector<Mover*> players_;
};

TEST(NavLink, LocksKeepToTheirRules)
{
    NavWorld world;
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 10)));
    ASSERT_TRUE(world.Marker(0x30, 1, 0, 1) && world.Marker(0x31, 9, 0, 1));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    ASSERT_TRUE(link);
    // Distances to the nearer marker, at (1, 0, 1) or (9, 0, 1): nearStart 1, nearEnd 3,
    // alsoNearStart 1. The NPC stands right on the start marker, so when it is refused, distance
    // cannot be the reason.
    Mover nearStart(kPlayerOGType, {1, 0, 2}), nearEnd(kPlayerOGType, {9, 0, 4}), alsoNearStart(kPlayerOGType, {1, 0, 0});
    Mover npcNear(42, {1, 0, 1});
    Players players({&nearStart, &nearEnd, &alsoNearStart});

    // The holder: always, changing only the kind.
    EXPECT_TRUE(link->TryLock(&nearEnd, true));
    EXPECT_TRUE(link->TryLock(&nearEnd, false));
    EXPECT_FALSE(link->isLooseLock);
    // nearStart is the closer one, 1 against 3, so only the firmness of the lock can refuse it
    // here.
    EXPECT_FALSE(link->TryLock(&nearStart, true)) << "a firm lock is never taken";
    EXPECT_TRUE(link->TryLock(&nearEnd, true));
    EXPECT_TRUE(link->isLooseLock);
    EXPECT_FALSE(link->TryLock(&npcNear, true)) << "an NPC never takes a player's link";
    // Between players the nearer to either end: 1 from the start beats 3 from the end.
    EXPECT_TRUE(link->TryLock(&nearStart, false));
    EXPECT_EQ(link->lockedBy, &nearStart);
    EXPECT_FALSE(link->isLooseLock) << "the kind asked for";
    link->ReleaseLock(&nearEnd);
    EXPECT_EQ(link->lockedBy, &nearStart) << "only the holder releases";
    // The holder loosens its lock again; otherwise the two refusals below would come from a firm
    // lock and not from the distances.
    EXPECT_TRUE(link->TryLock(&nearStart, true));
    EXPECT_FALSE(link->TryLock(&alsoNearStart, true)) << "a tie stays with the holder";
    EXPECT_FALSE(link->TryLock(&nearEnd, true)) << "farther";
    link->ReleaseLock(&nearStart);
    EXPECT_EQ(link->lockedBy, nullptr);
    // A released link goes back to loose, the same state a new link starts in.
    EXPECT_TRUE(link->isLooseLock);

    EXPECT_TRUE(link->TryLock(&npcNear, true));
    EXPECT_FALSE(link->TryLock(&nearStart, true)) << "a player never takes an NPC's link";
    Send(link, "Reset");
    EXPECT_EQ(link->lockedBy, nullptr) << "Reset frees it";
}

TEST(NavigationDump, ListsNetsGroupsMarkersAndLinksOfTheScene)
{
    NavWorld world;
    // The tolerances differ so that the box shows which is which: 0.25 above the floor and 0.5
    // below it give heights from -0.5 to 0.25.
    ASSERT_TRUE(world.AddNet(0x10, NetSquare(0, 0, 2), 0.25f, 0.5f, true, true));
    // No net has the uid 0x99; the dump keeps its place in the group as a null.
    ASSERT_TRUE(world.AddGroup(0x20, {0x10, 0x99}));
    ASSERT_TRUE(world.Marker(0x30, 1, 0, 1) && world.Marker(0x31, 1, 0, 0.5f));
    zNavLink* link = world.Link(0x40, 0x30, 0x31);
    ASSERT_TRUE(link);
    Mover holder(42, {});
    link->TryLock(&holder, false);
    // The id is set after the lock was taken and still shows up, because the link holds a pointer
    // and the dump reads the id when it is built.
    holder.id = 0x77;
    const nlohmann::json dump = nlohmann::json::parse(System::BuildStateDump())["navigation"];
    ASSERT_EQ(dump["wallNets"].size(), 1u);
    const nlohmann::json& net = dump["wallNets"][0];
    EXPECT_EQ(net["uid"], "0x10");
    EXPECT_EQ(net["triangles"], 2);
    EXPECT_EQ(net["on"], true);
    EXPECT_EQ(net["npcOnly"], true);
    EXPECT_EQ(net["box"], nlohmann::json({0, -0.5, 0, 2, 0.25, 2}));
    EXPECT_EQ(dump["groups"][0]["wallNets"], nlohmann::json({"0x10", nullptr}));
    EXPECT_EQ(dump["markers"][1]["wallNet"], "0x10");
    EXPECT_EQ(dump["markers"][1]["triangle"], 0);
    EXPECT_EQ(dump["links"][0]["enabled"], true);
    EXPECT_EQ(dump["links"][0]["holder"], "0x77");
    EXPECT_EQ(dump["links"][0]["loose"], false);
}

TEST(Direction, SettersLastUntilResetOrTheDebugReset)
{
    Fixtures::LogicWorld logic;
    auto* direction = logic.Add<zDirection>(
        0x50, "Direction",
        {{"location", {{"x", 1}, {"y", 2}, {"z", 3}}}, {"direction", {{"yaw", 0.5}, {"pitch", 0.25}, {"roll", 0.125}}}});
    ASSERT_TRUE(direction);
    direction->Setup();
    EXPECT_EQ(direction->GetLocation()->y, 2.0f);
    EXPECT_EQ(direction->GetYaw(), 0.5f);
    // Each round changes every value again, so the second event has something of its own to undo.
    for (uint32_t event : {eEventReset, eEventDebugReset})
    {
        direction->SetLocation(7, 8, 9);
        const xVec3 ypr{1, 2, 3};
        direction->SetRotation(&ypr);
        // Replaces the roll of 3 just set and leaves the yaw of 1, which shows that x carries the
        // yaw and z the roll.
        direction->SetRoll(4);
        xVec3 got;
        direction->GetRotation(&got);
        EXPECT_EQ(got.x, 1.0f);
        EXPECT_EQ(got.z, 4.0f);
        direction->GetLocation(&got);
        EXPECT_EQ(got.z, 9.0f);
        zEntEvent(nullptr, 0, direction, event, nullptr, 0, FE_NO);
        EXPECT_EQ(direction->GetLocation()->x, 1.0f) << std::hex << event;
        EXPECT_EQ(direction->GetPitch(), 0.25f) << std::hex << event;
        EXPECT_EQ(direction->GetRoll(), 0.125f) << std::hex << event;
    }
    // Facing: a yaw of a quarter turn turns the forward axis from z to x; a
    // pitch tips it down.
    const struct
    {
        float yaw, pitch;
        xVec3 forward;
    } facings[] = {{0, 0, {0, 0, 1}}, {float(M_PI) / 2, 0, {1, 0, 0}}, {0, float(M_PI) / 2, {0, -1, 0}}};
    for (const auto& f : facings)
    {
        direction->SetYaw(f.yaw);
        direction->SetPitch(f.pitch);
        // Roll turns about the forward axis itself, so the expected directions hold whatever its
        // value.
        direction->SetRoll(0.3f);
        xVec3 forward;
        direction->GetDirection(forward);
        EXPECT_NEAR(forward.x, f.forward.x, 1e-5f);
        EXPECT_NEAR(forward.y, f.forward.y, 1e-5f);
        EXPECT_NEAR(forward.z, f.forward.z, 1e-5f);
        xQuat q;
        direction->GetRotation(&q);
        // The squares of the vector and scalar parts must add up to 1, as a quaternion needs unit
        // length to be a pure rotation.
        EXPECT_NEAR(q.v.length2() + q.s * q.s, 1.0f, 1e-5f);
    }
}

} // namespace zNavMarkerTest
