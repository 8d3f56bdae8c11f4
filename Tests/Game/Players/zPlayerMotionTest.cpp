// How a player moves with the world: its ride on the platform or mount it
// stands on (mounting, stepping across, stepping off, physics drives), the
// prediction of its motion for enemies that lead their aim, and the debris
// its character controller pushes aside.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xBaseHavok.h"
#include "Engine/Util/StringHash.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGame.h"

#include <cmath>
#include <numbers>

namespace PlayerTests {
namespace {

constexpr uint32_t kMount = Util::EventId("Mount");
constexpr uint32_t kDismount = Util::EventId("Dismount");
constexpr float kDt = 1.0f / 60;

// Each StandOn call is one frame of the ride logic, and the ride's state stays in the player
// between calls. The tests are therefore sequences in which the order of the calls matters.
class zPlayerDriveTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        // The starting height of 3 is the value the landing checks below expect back.
        player = MakePlayer(0, {{"Pos", {{"x", 0}, {"y", 3}, {"z", 0}}}});
    }

    // A mechanism platform made from its record, recording what it is told.
    zPlatform* Platform(uint64_t uid)
    {
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"flags", 1},
                                 {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                 {"modelInstance", {{"modelPrototypeID", kQuadModel}}},
                                 {"type", "Mech"},
                                 {"Mech", {{"SlideAxis", 0}, {"SlideDistance", 2}, {"SlideDuration", 1}}}};
        assets.Record(uid, "Platform", record);
        auto* platform = dynamic_cast<zPlatform*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(platform, nullptr) << assets.reports;
        // Reset comes before the two changes that follow, so it cannot undo them.
        platform->Reset();
        // Events are recorded and go no further, so Mount and Dismount do not set off the
        // platform's own handling.
        platform->eventFunc = RecordOnly;
        // A platform without this bit carries nobody: clearing it later makes the player forget
        // the driver it is leaving.
        platform->chkby |= 0x10;
        return platform;
    }

    void StandOn(xBase* floor)
    {
        // The floor is set directly instead of being found by collision. Null stands for being in
        // the air.
        player->floor_object = {FLOOR_XENT, floor};
        player->UpdatePlayerDrive(kDt);
    }

    zTestPlayer* player = nullptr;
};

TEST_F(zPlayerDriveTest, StandingOnARidablePlatformMountsItOnceWithAMountEvent)
{
    zPlatform* platform = Platform(0xD001);
    ASSERT_NE(platform->plat_flags & PLATFORM_ON, 0);
    StandOn(platform);
    EXPECT_EQ(player->drv.driver, platform);
    EXPECT_FLOAT_EQ(player->drv.introTime, -0.01f) << "mounted at once";
    EXPECT_FLOAT_EQ(player->GetLastLand(), 3.0f);
    EXPECT_EQ(EventsTo(platform), (std::vector<uint32_t>{kMount}));
    StandOn(platform);
    EXPECT_EQ(EventsTo(platform).size(), 1u) << "standing on the driver changes nothing";
}

TEST_F(zPlayerDriveTest, SteppingAcrossLeavesTheOldDriverOverAMomentAndSteppingOffAtOnce)
{
    zPlatform* first = Platform(0xD001);
    zPlatform* second = Platform(0xD002);
    StandOn(first);
    // The change sends Dismount to the first platform and Mount to the second in the same frame.
    // The first stays as the old driver for 0.3 s, so its influence can fade out instead of ending
    // with a jerk.
    StandOn(second);
    EXPECT_EQ(EventsTo(first), (std::vector<uint32_t>{kMount, kDismount}));
    EXPECT_EQ(EventsTo(second), (std::vector<uint32_t>{kMount}));
    EXPECT_EQ(player->drv.driver, second);
    EXPECT_EQ(player->drv.oldDriver, first);
    EXPECT_FLOAT_EQ(player->drv.outroTime, 0.3f);

    // In the air: the driver is left at once, and its motion goes with the player.
    second->frame->vel = {0, 0, 4};
    player->frame->vel = {0, 0, 0};
    StandOn(nullptr);
    EXPECT_EQ(EventsTo(second).back(), kDismount);
    EXPECT_EQ(player->drv.driver, nullptr);
    EXPECT_FLOAT_EQ(player->frame->vel.z, 4.0f);
}

TEST_F(zPlayerDriveTest, ADriverBeingLeftThatCarriesNobodyIsForgotten)
{
    zPlatform* first = Platform(0xD001);
    zPlatform* second = Platform(0xD002);
    StandOn(first);
    StandOn(second);
    ASSERT_EQ(player->drv.oldDriver, first);
    // Only the old driver loses the bit; the player still stands on the second. One frame is about
    // 0.017 s of the 0.3 s, so the zero outro time comes from dropping the driver, not from the
    // timer running out.
    first->chkby &= ~0x10;
    player->UpdatePlayerDrive(kDt);
    EXPECT_EQ(player->drv.oldDriver, nullptr);
    EXPECT_FLOAT_EQ(player->drv.outroTime, 0.0f);
}

TEST_F(zPlayerDriveTest, SpringboardsAndPlatformsThatAreNotRidableCarryNobody)
{
    zPlatform* still = Platform(0xD001);
    // Without PLATFORM_ON the platform is plain floor: no driver and no event, though the landing
    // on it still counts.
    still->plat_flags &= ~PLATFORM_ON;
    StandOn(still);
    EXPECT_EQ(player->drv.driver, nullptr);
    EXPECT_TRUE(EventsTo(still).empty());
    EXPECT_FLOAT_EQ(player->GetLastLand(), 3.0f) << "the landing height is kept";

    player->SetFloorPosition({0, 0, 0});
    player->lastLandHeight = 0.0f;
    xBase* springboard = Object(250, 0xD100);
    StandOn(springboard);
    EXPECT_EQ(player->drv.driver, nullptr);
    EXPECT_TRUE(EventsTo(springboard).empty());
    EXPECT_FLOAT_EQ(player->GetLastLand(), 0.0f) << "a springboard is no landing";
}

TEST_F(zPlayerDriveTest, AFloatingObjectIsAMountThatEndsAFewTenthsAfterSteppingOff)
{
    // An object of type 53 is taken as a mount. It is tracked by mountDrive and floorMount and not
    // by the platform ride in drv.
    xBase* raft = Object(53, 0xD200);
    StandOn(raft);
    EXPECT_TRUE(player->mountDrive);
    EXPECT_EQ(player->floorMount, raft);
    // Set by hand so the end of the mount can be seen to clear it. A player left with this flag
    // would go on handling its own vertical motion after the mount is gone.
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    StandOn(raft);
    EXPECT_TRUE(player->mountDrive) << "standing on the mount keeps it";

    int frames = 0;
    // The limit of 100 frames keeps the loop from running forever should the mount never end.
    while (player->mountDrive && frames < 100)
    {
        StandOn(nullptr);
        ++frames;
    }
    // 0.4 s times 60 is 24 frames, plus the one that ends it. One frame either way allows for
    // rounding in the summed steps.
    EXPECT_NEAR(frames, 25, 1) << "0.4 s at 60 frames a second, and the frame that ends it";
    EXPECT_EQ(player->floorMount, nullptr);
    EXPECT_EQ(player->zPlayerFlags & PLAYER_FLAG_OWN_VERTICAL_MOTION, 0u);
}

TEST_F(zPlayerDriveTest, APhysicsDriveIsToldWhenThePlayerStepsOff)
{
    zPlatform* platform = Platform(0xD001);
    // This flag sends the platform to floorPhysicsDrive in place of drv.driver. Mount is sent in
    // either case, so a platform cannot tell from it which way it carries the player.
    player->physicsDrive = true;
    StandOn(platform);
    EXPECT_EQ(player->floorPhysicsDrive, platform);
    EXPECT_EQ(player->drv.driver, nullptr) << "the physics drives it, not the ride";
    EXPECT_EQ(EventsTo(platform), (std::vector<uint32_t>{kMount}));
    HeardEvents().clear();
    StandOn(nullptr);
    EXPECT_EQ(player->floorPhysicsDrive, nullptr);
    ASSERT_EQ(HeardEvents().size(), 1u);
    EXPECT_EQ(HeardEvents()[0], (Heard{nullptr, platform, kDismount})) << "from no sender";
}

// The prediction is fed frame by frame with positions only; speed, direction, turn rate and the
// centre of the turn are all worked out from them.
class zPlayerPredictionTest : public PlayerWorld
{
protected:
    // One frame of motion to `next`, as the frame and the prediction see it.
    void Step(zPlayer* player, const xVec3& next)
    {
        // The old position is stored before the new one overwrites it, since the difference
        // between the two is the frame's motion.
        player->frame->oldmat.pos = player->Model()->Mat.pos;
        player->Model()->Mat.pos = next;
        player->last_update_dt = kDt;
        player->Update_Prediction(kDt);
        ++gFrameCount;
    }
};

TEST_F(zPlayerPredictionTest, AStraightRunIsPredictedWithItsSpeedAndNoTurn)
{
    zTestPlayer* player = MakePlayer(0);
    xVec3 at{0, 0, 0};
    // 240 frames are 4 s at 0.05 units a frame, which gives the smoothed values time to settle
    // close to the true speed of 3.
    for (int i = 0; i < 240; ++i)
    {
        at.x += 3.0f * kDt;
        Step(player, at);
    }
    EXPECT_NEAR(player->predictCurrVel, 3.0f, 0.01f);
    EXPECT_NEAR(player->predictCurrDir.x, 1.0f, 1e-4f);
    EXPECT_LT(std::fabs(player->predictAngV), 0.05f);
    const xVec3 velocity = player->GetEffectiveVelocityForAI();
    EXPECT_GT(velocity.x, 2.0f) << "the buffer's span over its smoothed time";
    EXPECT_NEAR(velocity.z, 0.0f, 1e-4f);
}

TEST_F(zPlayerPredictionTest, ATurnIsPredictedAroundItsCentre)
{
    zTestPlayer* player = MakePlayer(0);
    // The speed along the circle is radius times rate, 5 units a second. 300 frames cover 5
    // radians, a little less than a full circle.
    const float radius = 5.0f, rate = 1.0f; // radians a second
    const xVec3 centre{10, 0, -4};
    float angle = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        angle += rate * kDt;
        Step(player, centre + xVec3{radius * std::cos(angle), 0, radius * std::sin(angle)});
    }
    // Only the size of the turn rate is checked, not its sign. The predicted translation is the
    // point the player circles, not a place on its path.
    EXPECT_NEAR(std::fabs(player->predictAngV), rate, 0.02f);
    EXPECT_NEAR(player->predictCurrVel, radius * rate, 0.05f);
    EXPECT_NEAR(player->predictTranslate.x, centre.x, 0.2f);
    EXPECT_NEAR(player->predictTranslate.z, centre.z, 0.2f);
}

class zPlayerDebrisTest : public PlayerWorld
{
protected:
    // A box of debris at p, owned by a shrapnel piece (or another owner type).
    hkpRigidBody* Piece(const hkVector4& p, uint32_t ownerType)
    {
        // The quarters are half extents: a box centred on the origin has its faces at 0.25, which
        // is where the contacts below are placed.
        hkpRigidBody* body = AddBox(p, hkVector4(0.25f, 0.25f, 0.25f), hkpMotion::MOTION_DYNAMIC, 0);
        // The collector gets from a body to its owner through the user data, and the owner's type
        // decides whether the contact is debris.
        body->setUserData(reinterpret_cast<uintptr_t>(Object(ownerType, 0xE000 + objects.size())));
        return body;
    }
    static hkpCdPoint Contact(hkpRigidBody* body, const hkVector4& position, const hkVector4& normal, float distance)
    {
        hkpCdPoint point;
        point.m_contact.m_position = position;
        point.m_contact.m_separatingNormal = normal;
        // The distance is kept in the normal's fourth component, so it is set after the normal is
        // assigned; the other way round the assignment would overwrite it.
        point.m_contact.m_separatingNormal.setW(distance);
        point.m_cdBodyB.m_root = body->getCollidable();
        return point;
    }
};

TEST_F(zPlayerDebrisTest, DebrisTheCharacterRunsIntoIsPushedAwayAndOtherContactsAreKept)
{
    // Type 228 is a shrapnel piece and is set aside as debris; type 90 is an ordinary entity and
    // stays a normal contact. The boxes are otherwise alike.
    hkpRigidBody* piece = Piece(hkVector4(0, 0, 0), 228);
    hkpRigidBody* wall = Piece(hkVector4(3, 0, 0), 90);
    TriggerIdentifyingPointCollectorNoShrapnel collector;
    // The character comes from +z at 2 units a second, a little inside the piece.
    collector.addCdPoint(Contact(piece, hkVector4(0, 0, 0.25f), hkVector4(0, 0, 1), -0.05f));
    collector.addCdPoint(Contact(wall, hkVector4(3, 0, 0.25f), hkVector4(0, 0, 1), 0.0f));
    ASSERT_EQ(collector.m_debris.size(), 1u);
    EXPECT_EQ(collector.getNumHits(), 1) << "the wall's contact goes to the base collector";

    // The velocity of -2 along z runs against the contact normal +z, so the character closes on
    // the piece at 2 units a second. Applying the forces also empties the list, so a contact
    // pushes only once.
    collector.applyForces(kDt, hkVector4(0, 0, -2));
    EXPECT_LT(piece->getLinearVelocity().z(), -1.0f) << "pushed ahead of the character";
    EXPECT_TRUE(collector.m_debris.empty());
    EXPECT_FLOAT_EQ(wall->getLinearVelocity().z(), 0.0f);

    // Standing on a piece: the character's weight presses it down.
    collector.addCdPoint(Contact(piece, hkVector4(0, 0.25f, 0), hkVector4(0, 1, 0), 0.0f));
    // The piece is already moving from the first push, so its speed is compared with the value
    // just before. The character's velocity is zero this time, which leaves only its weight to
    // act.
    const float before = piece->getLinearVelocity().y();
    collector.applyForces(kDt, hkVector4(0, 0, 0));
    EXPECT_LT(piece->getLinearVelocity().y(), before);

    collector.addCdPoint(Contact(piece, hkVector4(0, 0.25f, 0), hkVector4(0, 1, 0), 0.0f));
    // A reset has to clear both the debris list and the base collector's hits; otherwise contacts
    // from one query would carry over into the next.
    collector.reset();
    EXPECT_TRUE(collector.m_debris.empty());
    EXPECT_EQ(collector.getNumHits(), 0);
}

} // namespace
} // namespace PlayerTests
