/*
 * Attaches entities to each other as drivers and passengers, moves a driver and checks where its
 * passengers end up. A test builds its entities with At or MakeChain, links them with DriveAttach,
 * and lets MoveDriver shift a driver, mark it with DriveMoved and run ProcessMoves, which carries
 * the riders. The links live in one static pool, neoDriveList, shared by all entities, so the
 * fixture resets it after each test, and tests that loop over cases reset it before each one.
 * Beside positions, the tests check the tree itself: parent, child and sibling links, and whether
 * slots are used again.
 */
#include "Game/Entities/zNeoDrivenLink.h"

#include "Engine/System/StateDump.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/fixtures/EntityWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kOther = 1;

// Entities of the entity layer riding on each other through the installed
// tree, with only the tree's duties in the scene.
class DrivenLinkTree : public Fixtures::EntityWorld
{
protected:
    // The duties are cleared before the link services are installed, so that the scene steps run
    // by the tests reach those services alone.
    void SetUp() override
    {
        EntityWorld::SetUp();
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zNeoDrivenLinkInstallSceneServices();
        zNeoDrivenLink::Init();
    }
    void TearDown() override
    {
        // The links are reset while the services are still installed and before the entity world,
        // whose entities they point to, is torn down.
        zNeoDrivenLink::Reset();
        zNeoDrivenLinkRemoveSceneServices();
        zSceneRestoreDuties(saved);
        EntityWorld::TearDown();
    }

    // An entity with a frame at `pos`; its uid is `id`.
    xEnt* At(uint64_t id, xVec3 pos)
    {
        xEnt* ent = Make(Asset({{"base", {{"id", id}}}, {"Pos", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}}}), kOther,
                         XENT_COLLTYPE_DYN);
        // A non-fatal check, because GoogleTest's fatal assertions can only be used in functions
        // that return void.
        EXPECT_NE(ent->frame, nullptr);
        return ent;
    }

    static xVec3 Pos(xEnt* ent) { return ent->Model()->Mat.pos; }

    // An arm carrying a platform carrying a rider, one above the other from the
    // origin, uids from `uid`.
    struct Chain
    {
        xEnt* arm;
        xEnt* platform;
        xEnt* rider;
    };
    // Makes two links in a fixed order, (arm, platform) and then (platform, rider). In an empty
    // pool they take slots 0 and 1, which a later test relies on.
    Chain MakeChain(uint64_t uid)
    {
        Chain c{At(uid, {0, 0, 0}), At(uid + 1, {0, 1, 0}), At(uid + 2, {0, 2, 0})};
        c.arm->DriveAttach(c.platform, 0, -1);
        c.platform->DriveAttach(c.rider, 0, -1);
        return c;
    }

    // The driver moves by `by` and tells its passengers; the frame's moves run.
    static void MoveDriver(xEnt* driver, xVec3 by)
    {
        // Writing the matrix tells the links nothing. DriveMoved leaves the mark, and ProcessMoves
        // then moves the passengers.
        driver->Model()->Mat.pos += by;
        driver->DriveMoved();
        zNeoDrivenLink::ProcessMoves(1.0f / 60);
    }

    // Counts matches over the whole pool instead of stopping at the first, so a duplicate link for
    // the same pair shows up as 2.
    static int ActiveLinks(World::xOGEntity* driver, World::xOGEntity* passenger)
    {
        int n = 0;
        for (int i = 0; i < zNeoDrivenLink::neoDriveList.Size(); ++i)
        {
            const zNeoDrivenLink& l = zNeoDrivenLink::neoDriveList[i];
            n += l.Active() && l.driver == driver && l.passenger == passenger;
        }
        return n;
    }

    static World::xOGEntity* DriverOf(xEnt* passenger)
    {
        zNeoDrivenLink* link = zNeoDrivenLink::findPassenger(passenger);
        // findPassenger also returns a link that is switched off and still names its driver, so
        // the link must be active before its driver counts.
        return link && link->Active() ? link->driver : nullptr;
    }

    zSceneDutySet saved{};
};

void ExpectNear(const xVec3& a, const xVec3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(DrivenLinkTree, APassengerOfAPassengerMovesAfterItsDriverWhenOnlyTheBottomCarrierWasMarked)
{
    for (bool topFirst : {true, false})
    {
        zNeoDrivenLink::Reset();
        xEnt* arm = At(0xA1, {0, 0, 0});
        xEnt* platform = At(0xA2, {0, 1, 0});
        xEnt* rider = At(0xA3, {0, 2, 0});
        // Either order of attaching builds the same tree.
        if (topFirst)
        {
            // Here the rider's link exists before the platform rides anything, so attaching the
            // platform has to pick up the link already below it.
            platform->DriveAttach(rider, 0, -1);
            arm->DriveAttach(platform, 0, -1);
        }
        else
        {
            arm->DriveAttach(platform, 0, -1);
            platform->DriveAttach(rider, 0, -1);
        }
        zNeoDrivenLink* riderLink = zNeoDrivenLink::findPassenger(rider);
        zNeoDrivenLink* platformLink = zNeoDrivenLink::findPassenger(platform);
        ASSERT_NE(riderLink, nullptr);
        ASSERT_NE(platformLink, nullptr);
        EXPECT_EQ(riderLink->parentLink, platformLink) << topFirst;
        EXPECT_EQ(platformLink->childLink, riderLink) << topFirst;
        // The platform is the passenger of one link and the driver of another; being carried takes
        // precedence in what it reports.
        EXPECT_EQ(platform->DriveGetDriver(), platformLink) << "a rider's link is the one it rides in";

        // Only the arm is marked. The rider can reach x = 2 in this pass only if the platform's
        // link is handled before its own.
        MoveDriver(arm, {2, 0, 0});
        ExpectNear(Pos(platform), {2, 1, 0}, "the platform follows the arm");
        ExpectNear(Pos(rider), {2, 2, 0}, "the rider follows the moved platform in the same pass");
        // The marks must be gone after the pass, or the next one would treat the links as moved
        // again.
        EXPECT_FALSE(riderLink->flags & DRIVENLINK_MOVED);
        EXPECT_FALSE(platformLink->flags & DRIVENLINK_MOVED);
    }
}

TEST_F(DrivenLinkTree, AttachingTheSamePairTwiceLeavesOneActiveLink)
{
    xEnt* driver = At(0xB1, {0, 0, 0});
    xEnt* rider = At(0xB2, {1, 0, 0});
    driver->DriveAttach(rider, 0, -1);
    driver->DriveAttach(rider, 0, -1);
    EXPECT_EQ(ActiveLinks(driver, rider), 1);
    // The size also counts slots that are not active, so this catches a spare link that the count
    // of active ones would miss.
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 1);
}

TEST_F(DrivenLinkTree, AnExclusiveRiderIsNotTakenOverWhileItsLinkIsActive)
{
    // The flags belong to the first attach; the second attach has none. The exclusive flag
    // protects the rider only while its link is active, so the third row may be taken over.
    const struct
    {
        const char* what;
        unsigned int flags;
        bool switchedOff;
        bool takenOver;
    } cases[] = {
        {"a plain rider", 0, false, true},
        {"an exclusive rider", DRIVENLINK_EXCLUSIVE, false, false},
        {"an exclusive rider switched off", DRIVENLINK_EXCLUSIVE, true, true},
    };
    for (const auto& c : cases)
    {
        zNeoDrivenLink::Reset();
        xEnt* first = At(0xC1, {0, 0, 0});
        xEnt* second = At(0xC2, {5, 0, 0});
        xEnt* rider = At(0xC3, {0, 1, 0});
        first->DriveAttach(rider, c.flags, -1);
        if (c.switchedOff)
            rider->DriveOff();
        second->DriveAttach(rider, 0, -1);
        EXPECT_EQ(DriverOf(rider), c.takenOver ? second : first) << c.what;
        // The sum must be 1: a takeover may not leave the former driver's link active beside the
        // new one.
        EXPECT_EQ(ActiveLinks(first, rider) + ActiveLinks(second, rider), 1) << c.what;
        MoveDriver(c.takenOver ? second : first, {0, 0, 3});
        // Changing drivers does not move the rider. From the second driver at (5, 0, 0) its offset
        // is (-5, 1, 0), so a move of 3 along Z takes it from (0, 1, 0) to (0, 1, 3) with either
        // driver.
        ExpectNear(Pos(rider), {0, 1, 3}, c.what);
    }
}

TEST_F(DrivenLinkTree, DriveOffStopsFollowingWithoutLosingThePairAndDriveOnResumes)
{
    xEnt* driver = At(0xD1, {0, 0, 0});
    xEnt* rider = At(0xD2, {0, 1, 0});
    driver->DriveAttach(rider, 0, -1);
    rider->DriveOff();
    MoveDriver(driver, {1, 0, 0});
    ExpectNear(Pos(rider), {0, 1, 0}, "switched off: stays");
    ASSERT_NE(zNeoDrivenLink::findPassenger(rider), nullptr);
    EXPECT_EQ(zNeoDrivenLink::findPassenger(rider)->driver, driver) << "the pair is kept";
    rider->DriveOn();
    EXPECT_EQ(ActiveLinks(driver, rider), 1);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 1) << "switching on adds no link";
    MoveDriver(driver, {1, 0, 0});
    // The driver went 1 unit while the link was off and 1 more afterwards. The rider ends at 2 and
    // not 1, because switching on keeps the offset taken at the attach and so catches up the
    // missed motion.
    ExpectNear(Pos(rider), {2, 1, 0}, "on again: carried by the driver's whole motion since the attach");
}

TEST_F(DrivenLinkTree, TheFrameMovesRidersWhileTheGameIsPaused)
{
    xEnt* driver = At(0xE1, {0, 0, 0});
    xEnt* rider = At(0xE2, {0, 1, 0});
    driver->DriveAttach(rider, 0, -1);
    // MoveDriver is not used because it calls ProcessMoves itself; here the scene step has to do
    // that.
    driver->Model()->Mat.pos.x = 4;
    driver->DriveMoved();
    zSceneRunStep(SCENE_STEP_UPDATE_WORLD, nullptr, 1.0f / 60, zSceneFrame{true, false});
    ExpectNear(Pos(rider), {4, 1, 0}, "moved by the paused frame's update");
}

TEST_F(DrivenLinkTree, TheSceneResetEmptiesThePoolAndKeepsItsFirstBlock)
{
    xEnt* driver = At(0xF0, {0, 0, 0});
    std::vector<xEnt*> riders;
    // Two more riders than a block holds, so that the pool must add a second block.
    for (int i = 0; i < zNeoDrivenLink::kBlockSize + 2; ++i)
        riders.push_back(At(0xF100 + i, {float(i), 1, 0}));
    for (xEnt* rider : riders)
        driver->DriveAttach(rider, 0, -1);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), zNeoDrivenLink::kBlockSize + 2);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.blockCount, 2);
    // The address is kept to show later that the same memory survives the reset, not merely that
    // one block is left.
    const zNeoDrivenLink* first = zNeoDrivenLink::neoDriveList.blockPool->pool;

    // Every rider is a sibling of one chain, each moved once by one mark.
    MoveDriver(driver, {0, 0, 1});
    // The last rider's link lies in the second block, so the pass has to follow the sibling chain
    // from one block into the other.
    ExpectNear(Pos(riders.back()), {float(riders.size() - 1), 1, 1}, "the last rider of the chain");

    zSceneRunStep(SCENE_STEP_RESET_PLAYERS, nullptr);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 0);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.blockCount, 1);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.blockPool->pool, first);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.blockSize, zNeoDrivenLink::kBlockSize);
    // An entity may still hold a link from before the reset; asking that link for its driver must
    // give null.
    EXPECT_EQ(zNeoDrivenLink::DriverOf(riders[0]->DriveGetDriver()), nullptr) << "old links are no longer in use";

    driver->DriveAttach(riders[0], 0, -1);
    EXPECT_EQ(&zNeoDrivenLink::neoDriveList[0], first) << "the kept block is used again";
    zSceneRunStep(SCENE_STEP_EXIT_LINKS_AND_LIGHTS, nullptr);
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 0);
}

TEST_F(DrivenLinkTree, ASwitchedOffLinkHandedToAnotherPassengerLeavesTheOldPairsTreeFirst)
{
    const auto [arm, platform, rider] = MakeChain(0x101);
    // This switches off the link the platform rides in; the link to its own rider stays active.
    platform->DriveOff();

    // The switched-off link of (arm, platform) is the first free one.
    xEnt* crane = At(0x104, {9, 0, 0});
    xEnt* crate = At(0x105, {9, 1, 0});
    // The new pair takes over slot 0, which until now was the parent of the rider's link. Unless
    // the slot leaves that tree first, the rider would hang below the crate and move with the
    // crane.
    crane->DriveAttach(crate, 0, -1);
    zNeoDrivenLink* crateLink = zNeoDrivenLink::findPassenger(crate);
    ASSERT_EQ(crateLink, &zNeoDrivenLink::neoDriveList[0]);
    EXPECT_EQ(crateLink->childLink, nullptr) << "the platform's riders do not hang under the crate";
    EXPECT_EQ(zNeoDrivenLink::findPassenger(rider)->parentLink, nullptr);
    EXPECT_NE(platform->DriveGetDriver(), crateLink) << "the platform no longer holds the handed-over link";

    MoveDriver(crane, {0, 0, 2});
    ExpectNear(Pos(crate), {9, 1, 2}, "the crate rides the crane");
    ExpectNear(Pos(rider), {0, 2, 0}, "the platform's rider is not moved by the crane");
    // The rider's own link was never touched, so it still follows: (0, 2, 0) becomes (1, 2, 0).
    MoveDriver(platform, {1, 0, 0});
    ExpectNear(Pos(rider), {1, 2, 0}, "it still rides the platform");
}

TEST_F(DrivenLinkTree, ThePairAttachedAgainAfterDriveOffJoinsTheTreeAgain)
{
    const auto [arm, platform, rider] = MakeChain(0x111);
    platform->DriveOff();
    arm->DriveAttach(platform, 0, -1);

    zNeoDrivenLink* platformLink = zNeoDrivenLink::findPassenger(platform);
    EXPECT_EQ(platform->DriveGetDriver(), platformLink);
    // Attaching the pair again must also put the rider's link back below the platform's; an active
    // link alone would move the platform and leave the rider behind.
    EXPECT_EQ(zNeoDrivenLink::findPassenger(rider)->parentLink, platformLink);
    MoveDriver(arm, {0, 3, 0});
    ExpectNear(Pos(platform), {0, 4, 0}, "the platform rides the arm");
    ExpectNear(Pos(rider), {0, 5, 0}, "and its rider follows in the same pass");
}

TEST_F(DrivenLinkTree, ALoopOfRidersIsRefused)
{
    const auto [a, b, c] = MakeChain(0x121);
    // This would close the ring a, b, c, a, and the next line the shortest ring, an entity riding
    // itself. Both must be turned down.
    c->DriveAttach(a, 0, -1);
    a->DriveAttach(a, 0, -1);
    EXPECT_EQ(DriverOf(a), nullptr);
    // Just the two links of the chain: a refused attach leaves no slot behind.
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 2);
    MoveDriver(a, {1, 0, 0});
    ExpectNear(Pos(c), {1, 2, 0}, "the chain still moves once");
}

TEST_F(DrivenLinkTree, DetachingClosesTheChainAndFreesTheLinkForTheNextRider)
{
    xEnt* driver = At(0x131, {0, 0, 0});
    xEnt* r1 = At(0x132, {1, 0, 0});
    xEnt* r2 = At(0x133, {2, 0, 0});
    xEnt* r3 = At(0x134, {3, 0, 0});
    // The order of attaching is the order of the siblings, with r1 the oldest.
    for (xEnt* r : {r1, r2, r3})
        driver->DriveAttach(r, 0, -1);
    // This driver rides nothing, so it reports the first link it drives. A platform that is itself
    // carried reports the link it rides in instead.
    EXPECT_EQ(driver->DriveGetDriver(), zNeoDrivenLink::findPassenger(r1)) << "a driver keeps its oldest link";
    r1->DriveDetach();
    EXPECT_EQ(driver->DriveGetDriver(), zNeoDrivenLink::findPassenger(r2)) << "handed to the next sibling";
    EXPECT_EQ(r1->DriveGetDriver(), nullptr);
    // The first link of a chain has no older sibling, so removing r1 must clear this pointer in
    // r2.
    EXPECT_EQ(zNeoDrivenLink::findPassenger(r2)->olderSiblingLink, nullptr);
    r2->DriveDetach();
    EXPECT_EQ(zNeoDrivenLink::findPassenger(r3)->olderSiblingLink, nullptr);

    MoveDriver(driver, {0, 1, 0});
    ExpectNear(Pos(r1), {1, 0, 0}, "detached");
    ExpectNear(Pos(r3), {3, 1, 0}, "still riding");
    xEnt* r4 = At(0x135, {4, 0, 0});
    driver->DriveAttach(r4, 0, -1);
    // Three riders used three slots and two were freed, so the fourth rider fits without the pool
    // growing.
    EXPECT_EQ(zNeoDrivenLink::neoDriveList.Size(), 3) << "a freed link is handed out again";
}

TEST_F(DrivenLinkTree, TheStateDumpListsEachLinkInUse)
{
    xEnt* driver = At(0x141, {0, 0, 0});
    xEnt* rider = At(0x142, {0, 1, 0});
    driver->DriveAttach(rider, DRIVENLINK_YAW, -1);
    System::JsonWriter json;
    zNeoDrivenLink::DumpState(json);
    const nlohmann::json dump = nlohmann::json::parse(json.Text());
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0]["driver"], "0x141");
    EXPECT_EQ(dump[0]["passenger"], "0x142");
    // Only these two bits are compared, so other flags in the link do not matter. The attach asked
    // for the yaw flag alone; the active one was added by attaching.
    EXPECT_EQ(dump[0]["flags"].get<int>() & (DRIVENLINK_YAW | DRIVENLINK_ACTIVE), DRIVENLINK_YAW | DRIVENLINK_ACTIVE);
    EXPECT_NE(System::BuildStateDump().find("\"drivenLinks\""), std::string::npos);
}

} // namespace
