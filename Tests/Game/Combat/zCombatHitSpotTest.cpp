// Hit spots as sphere phantoms on an owner's bones: marked for combat and for
// triggers to ignore, skipped when their bone is missing, active by state,
// profile and time window, following their bone, letting projectiles collide,
// and judging blows by a cone whose edge does not count.
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombat.h"
#include "Game/Combat/zCombatHitSpot.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Services/zPlayerCombat.h"
#include "Tests/fixtures/AttackWorld.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace zCombatHitSpotTest {

// Hit spots are tried out in a live physics world, alone or handed to a combat object. The usual
// path writes the spots as JSON, turns them into a stored record, binds one to an owner with Init,
// sets the animation layer with Animate and calls Update with a hit profile; then the phantom, the
// active mark, the position and the direction are read. A state set on the fixture's layer holds
// until the next Animate. Blows are judged from what the last Update left in the spot, and spots
// are destroyed while the physics world still stands.
constexpr uint32_t kState = 0x5A5A, kOtherState = 0x1234;

class HitSpots : public Fixtures::AttackWorld
{
protected:
    // The hit spots of a stored NPC combat record written from `spots`.
    const Sext::NPC_Combat& Spots(const nlohmann::json& spots)
    {
        // The returned record lives in its blob, so the blob is kept in the fixture. It is held by
        // pointer, so a second call to Spots in the same test leaves the first record in place.
        blobs.emplace_back(std::make_unique<Fixtures::RecordBlob>("NPC_Combat", nlohmann::json{{"HitSpots", spots}}));
        std::string error;
        EXPECT_TRUE(blobs.back()->Fix("NPC_Combat", &error)) << error;
        return blobs.back()->As<Sext::NPC_Combat>();
    }
    void TearDown() override
    {
        // The phantoms belong to the world that the base class takes down, so they go first. A
        // spot that a test has already destroyed may be destroyed again here.
        for (zCombatHitSpot& spot : made_spots)
            spot.Destroy();
        AttackWorld::TearDown();
    }
    zCombatHitSpot& Spot(const Sext::HitSpot& asset, xEnt* owner)
    {
        // A deque does not move its elements when it grows at the end, so a test can hold the
        // references to several spots at once. A vector could leave the earlier ones dangling.
        made_spots.emplace_back();
        made_spots.back().Init(&asset, owner);
        return made_spots.back();
    }
    // The layer in `state` at `time`.
    void Animate(const xAnimState* state, float time)
    {
        layer.State = const_cast<xAnimState*>(state);
        layer.Time = time;
    }

    std::deque<zCombatHitSpot> made_spots;
};

TEST_F(HitSpots, ASpotIsAMarkedSpherePhantomOfItsOwnerUntilDestroyed)
{
    xEnt* owner = Skinned({0, 0, 0});
    const Sext::NPC_Combat& combat = Spots({{{"BoneIndex", 1}, {"Radius", 0.4}, {"Angle", 45}}});
    zCombatHitSpot& spot = Spot(combat.HitSpots[0], owner);
    ASSERT_NE(spot.havokPhantom, nullptr) << assets.reports;
    EXPECT_EQ(spot.havokPhantom->getWorld(), xHavok_GetWorld());
    // The whole filter word is compared, so the layer number has to stand there without any group
    // bits.
    EXPECT_EQ(spot.havokPhantom->getCollisionFilterInfo(), uint32_t(eTriggersLayer));
    EXPECT_EQ(spot.havokPhantom->getProperty(kHavokPropertyHitSpot).getInt(), 1);
    EXPECT_EQ(spot.havokPhantom->getProperty(kHavokPropertyTrigger).getInt(), 1);
    // The user data is the way back from a touched phantom to the entity it belongs to.
    EXPECT_EQ(spot.havokPhantom->getUserData(), reinterpret_cast<uintptr_t>(owner));
    EXPECT_FALSE(spot.active);
    // The factor turns degrees into radians; 45 degrees give a cosine of about 0.7071.
    EXPECT_NEAR(spot.cosAngle, std::cos(45.0f * 0.017453292f), 1e-6f);
    // The cosine of 270 degrees is 0, which would make this cone narrower than one of 180 degrees.
    // Clamped to 180 it is -1, the widest cone.
    const Sext::NPC_Combat& wide = Spots({{{"BoneIndex", 1}, {"Radius", 0.4}, {"Angle", 270}}});
    EXPECT_NEAR(Spot(wide.HitSpots[0], owner).cosAngle, -1.0f, 1e-6f) << "a cone past half a turn is clamped to it";

    // Counted after the wide spot was made, so its phantom is in the number and the difference of
    // one comes from `spot` alone.
    const size_t phantoms = xHavok_GetWorld()->getPhantoms().size();
    spot.Destroy();
    EXPECT_EQ(spot.havokPhantom, nullptr);
    EXPECT_EQ(xHavok_GetWorld()->getPhantoms().size(), phantoms - 1);
    spot.Destroy(); // twice is harmless
}

TEST_F(HitSpots, ASpotWhoseBoneTheModelLacksIsSkippedWithOneReport)
{
    // The strip's bones are 0 to 2, so 3 is the first index past them. Without a skeleton even
    // bone 0 is missing.
    const struct
    {
        const char* what;
        bool skinned;
        int bone;
    } cases[] = {{"past the strip's three bones", true, 3}, {"on a model without a skeleton", false, 0}};
    const xAnimState any = State(kState, 0);
    for (const auto& c : cases)
    {
        xEnt* owner = c.skinned ? Skinned({0, 0, 0}) : Attacker({0, 0, 0});
        // With profile bit 0 set and neither a state nor a window given, this spot would be active
        // if it had its bone, so the missing bone is what keeps it inactive.
        const Sext::NPC_Combat& combat =
            Spots({{{"BoneIndex", c.bone}, {"Radius", 0.4}, {"Profiles", 1}}});
        // Capturing begins before Init, so the count covers Init and both updates; a report
        // repeated on each frame would show as more than one.
        Fixtures::ReportCapture reports;
        zCombatHitSpot& spot = Spot(combat.HitSpots[0], owner);
        EXPECT_EQ(spot.havokPhantom, nullptr) << c.what;
        Animate(&any, 1.0f);
        spot.Update(0);
        spot.Update(0);
        EXPECT_FALSE(spot.active) << c.what << ": never active";
        size_t count = 0;
        for (size_t at = reports.text.find("Hit spot"); at != std::string::npos; at = reports.text.find("Hit spot", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << c.what << ": " << reports.text;
    }
}

TEST_F(HitSpots, ActiveByStateProfileAndWindowAndAStartOfZeroMeansAlways)
{
    // Profiles is a set of bits indexed by profile number: 0b101 allows profiles 0 and 2. The
    // second spot names no state, and the third has a window whose start is 0.
    const Sext::NPC_Combat& combat = Spots({
        {{"Animation", kState}, {"Profiles", 0b101}, {"StartTime", 0.5}, {"EndTime", 1.0}},
        {{"Animation", 0}, {"Profiles", 0b1}, {"StartTime", 0.5}, {"EndTime", 1.0}},
        {{"Animation", kState}, {"Profiles", 0b1}, {"StartTime", 0.0}, {"EndTime", 0.25}},
    });
    // Both ends of the window belong to it: 0.5 and 1.0 are active, 0.49 and 1.01 are not. Profile
    // 1 finds bit 1 of 0b101 clear, and profile 32 lies past a 32-bit mask, where a plain shift
    // would be undefined.
    const struct
    {
        int spot;
        uint32_t state;
        float time;
        unsigned char profile;
        bool active;
        const char* what;
    } cases[] = {
        {0, kState, 0.75f, 0, true, "inside its window"},
        {0, kState, 0.5f, 2, true, "at the start, profile 2"},
        {0, kState, 1.0f, 0, true, "at the end"},
        {0, kState, 0.49f, 0, false, "before the start"},
        {0, kState, 1.01f, 0, false, "after the end"},
        {0, kOtherState, 0.75f, 0, false, "another state"},
        {0, kState, 0.75f, 1, false, "a profile it has no bit for"},
        {0, kState, 0.75f, 32, false, "a profile past every bit"},
        {1, kOtherState, 0.75f, 0, true, "state 0 takes any state"},
        {2, kState, 5.0f, 0, true, "a start of 0: past its end"},
        {2, kState, 0.0f, 0, true, "a start of 0: at 0"},
        {2, kOtherState, 0.1f, 0, false, "a start of 0 still needs its state"},
    };
    xEnt* owner = Skinned({0, 0, 0});
    // Asset and owner are set by hand instead of through Init, so no phantom is made and none has
    // to be destroyed. State, time and profile go to IsActive as arguments, without the layer.
    zCombatHitSpot spots[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        spots[i].asset = &combat.HitSpots[size_t(i)];
        spots[i].owner = owner;
    }
    for (const auto& c : cases)
        EXPECT_EQ(spots[c.spot].IsActive(c.state, c.time, c.profile), c.active) << c.what;
}

TEST_F(HitSpots, AnActiveSpotFollowsItsBoneAndItsDirectionAndAnInactiveOneStays)
{
    // The owner stands away from the origin, so a phantom still at the origin is plainly one that
    // has not been moved.
    xEnt* owner = Skinned({4, 1, -2});
    const Sext::NPC_Combat& combat = Spots({{{"Animation", kState},
                                             {"Profiles", 1},
                                             {"BoneIndex", 1},
                                             {"Offset", {{"x", 0}, {"y", 2}, {"z", 0}}},
                                             {"Direction", {{"x", 0}, {"y", 0}, {"z", -3}}},
                                             {"Radius", 0.5},
                                             {"Angle", 30}}});
    zCombatHitSpot& spot = Spot(combat.HitSpots[0], owner);
    ASSERT_NE(spot.havokPhantom, nullptr);
    const xAnimState attacking = State(kState, 0), idle = State(kOtherState, 0);

    // The idle frame comes before any active one and shows that Init alone does not carry the
    // phantom to its bone.
    Animate(&idle, 0.0f);
    spot.Update(0);
    EXPECT_FALSE(spot.active);
    EXPECT_TRUE(Fixtures::Near(spot.havokPhantom->getTransform().getOrigin(), hkVector4(0, 0, 0)))
        << "an inactive spot stays where it was";

    Animate(&attacking, 0.0f);
    spot.Update(0);
    ASSERT_TRUE(spot.active);
    xMat4x3 bone;
    // The expected place comes from the engine's own bone lookup with the same offset, so the test
    // does not depend on how the strip's bones are laid out.
    xModelGetBoneMatNoScale(&bone, owner->Model(), 1, xVec3{0, 2, 0});
    EXPECT_NEAR(xVec3::Distance(spot.position, bone.pos), 0.0f, 1e-5f);
    EXPECT_TRUE(Fixtures::Near(spot.havokPhantom->getTransform().getOrigin(),
                               hkVector4(spot.position.x, spot.position.y, spot.position.z)));
    // The owner stands at height 1 and the offset adds 2; bone 1 adds no height of its own.
    EXPECT_NEAR(spot.position.y, 3.0f, 1e-4f) << "the model's height plus the offset";
    xVec3 expected;
    // The stored direction (0, 0, -3) reversed is (0, 0, 3), and made unit it is (0, 0, 1). The
    // bone's rotation is then applied to it, without its translation.
    const xVec3 local{0, 0, 1};
    xMat3x3RMulVec(&expected, &bone, &local);
    EXPECT_NEAR(xVec3::Distance(spot.direction, expected), 0.0f, 1e-5f)
        << "the stored direction reversed, made unit, turned with the bone";

    // The owner moves on: the spot follows.
    owner->Model()->Mat.pos = {10, 1, -2};
    spot.Update(0);
    // `bone` still holds the matrix read before the move, and the owner went from x 4 to x 10, so
    // the spot has to lie 6 further.
    EXPECT_NEAR(spot.position.x, bone.pos.x + 6.0f, 1e-4f);
}

TEST_F(HitSpots, ABlowCountsOnlyStrictlyInsideAnActiveSpotsCone)
{
    xEnt* owner = Skinned({0, 0, 0});
    // Update is called with profile 0, which tests bit 0. The first spot has that bit; the second,
    // with Profiles 2, has just bit 1 and stays inactive.
    const Sext::NPC_Combat& combat = Spots({{{"Profiles", 1},
                                             {"BoneIndex", 1},
                                             {"Direction", {{"z", -1}}},
                                             {"Radius", 0.5},
                                             {"Angle", 60}},
                                            {{"Profiles", 2}, {"BoneIndex", 1}, {"Direction", {{"z", -1}}}, {"Radius", 0.5}}});
    zCombatHitSpot& open = Spot(combat.HitSpots[0], owner);
    zCombatHitSpot& closed = Spot(combat.HitSpots[1], owner);
    // The combat object takes a plain array, so the spots are copied. The copies share their
    // phantoms with the originals, which TearDown destroys, so the copies must not be destroyed as
    // well.
    zCombatHitSpot spots[2] = {open, closed};
    zCombat combat_{};
    combat_.hitSpots = spots;
    combat_.hitSpotCount = 2;
    const xAnimState any = State(kState, 0);
    Animate(&any, 1.0f);
    for (zCombatHitSpot& spot : spots)
        spot.Update(0);
    ASSERT_TRUE(spots[0].active);
    ASSERT_FALSE(spots[1].active) << "profile 0 is not its profile";
    // The cases below need this: with the direction along z, the dot product with a normal is
    // simply the normal's z.
    ASSERT_NEAR(spots[0].direction.z, 1.0f, 1e-6f);

    // About 0.5 for 60 degrees. The next float above it counts and the value itself does not, so
    // the comparison is strict. The normal is used as given: made unit, (0, 0, edge) would become
    // (0, 0, 1) and count.
    const float edge = spots[0].cosAngle;
    const struct
    {
        const hkpWorldObject* body;
        xVec3 normal;
        bool counts;
        const char* what;
    } cases[] = {
        {spots[0].havokPhantom, {0, 0, 1}, true, "straight along the spot's direction"},
        {spots[0].havokPhantom, {0, 0, std::nextafter(edge, 2.0f)}, true, "just inside the cone"},
        {spots[0].havokPhantom, {0, 0, edge}, false, "exactly on the cone's edge"},
        {spots[0].havokPhantom, {0, 0, -1}, false, "from the other side"},
        {spots[1].havokPhantom, {0, 0, 1}, false, "on an inactive spot"},
        {nullptr, {0, 0, 1}, false, "on another body"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(combat_.CheckHitSpots(c.body, c.normal), c.counts) << c.what;
    // This check takes no normal: it asks whether the body is an active spot and leaves the cone
    // aside.
    EXPECT_TRUE(combat_.CheckHitSpotActive(spots[0].havokPhantom));
    EXPECT_FALSE(combat_.CheckHitSpotActive(spots[1].havokPhantom));
}

TEST_F(HitSpots, ProjectilesTouchingAnActiveSpotCollideWithIt)
{
    xEnt* owner = Skinned({0, 0, 0});
    const Sext::NPC_Combat& combat = Spots({{{"Profiles", 1}, {"BoneIndex", 1}, {"Radius", 0.5}}});
    zCombatHitSpot& spot = Spot(combat.HitSpots[0], owner);

    // A projectile body overlapping the spot, one beside it, and a plain body
    // overlapping it.
    Fixtures::HitRecorder* puck = Victim({0.6f, 0, 0}, 0.3f, kRTTID_ProjectileAsset);
    Fixtures::HitRecorder* far = Victim({5, 0, 0}, 0.3f, kRTTID_ProjectileAsset);
    Victim({-0.6f, 0, 0}, 0.3f);
    // The order matters below: index 0 is the projectile that overlaps, index 1 the distant one.
    // The plain body is left out, so it stands for something that touches the spot without being a
    // projectile.
    objects.projectiles = {{puck, {}}, {far, {}}};

    const xAnimState any = State(kState, 0);
    Animate(&any, 1.0f);
    spot.Update(0);
    ASSERT_TRUE(spot.active);
    // A reference, so the last check of this test reads the count as it stands after the second
    // update.
    const auto& touched = objects.projectiles[0].second;
    EXPECT_EQ(touched.collisions, 1);
    EXPECT_EQ(objects.projectiles[1].second.collisions, 0);
    // The projectile learns both the entity it struck and, in the next check, the phantom through
    // which it was struck.
    EXPECT_EQ(touched.lastCollision.hitObject, owner);
    EXPECT_EQ(touched.lastCollision.havokHitObject, spot.havokPhantom);
    EXPECT_NEAR(touched.lastCollision.projectileVelocity.z, -7.0f, 1e-6f);
    // The sign is left open by the absolute value; just the axis is fixed.
    EXPECT_NEAR(std::fabs(touched.lastCollision.contactNormal.x), 1.0f, 1e-3f) << "the contact lies along x";

    // Inactive: nothing more.
    spot.Update(1);
    // Update was given profile 1, whose bit is clear in Profiles 1. The projectile still overlaps
    // the spot, yet its count stays at one.
    EXPECT_FALSE(spot.active);
    EXPECT_EQ(touched.collisions, 1);
}

} // namespace zCombatHitSpotTest

namespace zCombatHitSpotTest {

// Player 0 is the hero, buffed or not.
class Hero : public zPlayerQueriesNone
{
public:
    xBase* Player(int index) const override { return index == 0 ? hero : nullptr; }
    int PlayerName(int index) const override { return index == 0 ? PLAYER_TUMBELZUNT : -1; }
    // The buff is tied to the hero's own address, so a query about another object answers 0 even
    // while the hero is buffed.
    int PowerupState(const xBase* player) const override { return player == hero && buffed ? 1 : 0; }

    xBase* hero = nullptr;
    bool buffed = false;
};

TEST_F(HitSpots, InTheBuffedHerosLevelTheFirstSpotIsOpenToTheBuffedHeroOnly)
{
    xEnt* owner = Skinned({0, 0, 0});
    // Both spots have the same profile and no state or window, so both are active and a difference
    // in the answers comes from the level and the buff.
    const Sext::NPC_Combat& stored = Spots({{{"Profiles", 1}, {"BoneIndex", 1}, {"Radius", 0.5}},
                                            {{"Profiles", 1}, {"BoneIndex", 2}, {"Radius", 0.5}}});
    zCombatHitSpot& first = Spot(stored.HitSpots[0], owner);
    zCombatHitSpot& second = Spot(stored.HitSpots[1], owner);
    zCombatHitSpot spots[2] = {first, second};
    const xAnimState any = State(kState, 0);
    Animate(&any, 1.0f);
    for (zCombatHitSpot& spot : spots)
        spot.Update(0);
    zCombat combat{};
    combat.hitSpots = spots;
    combat.hitSpotCount = 2;

    Hero players;
    Fixtures::HitRecorder heroObject(kPlayerOGType, true);
    players.hero = &heroObject;
    zSetPlayerQueries(&players);
    zScene scene;
    scene.sceneID = 0x4C564C31; // "LVL1"
    globals.sceneCur = &scene;
    // The first spot closes in one case: the current scene is the named one and the hero has no
    // buff. A scene id that differs in its last digit, or an id of 0, leaves it open, and the
    // second spot is open throughout.
    const struct
    {
        const char* what;
        uint32_t buffedScene;
        bool buffed;
        bool first, second;
    } cases[] = {
        {"in that level, unbuffed", 0x4C564C31, false, false, true},
        {"in that level, buffed", 0x4C564C31, true, true, true},
        {"in another level", 0x4C564C32, false, true, true},
        {"with no such level", 0, false, true, true},
    };
    for (const auto& c : cases)
    {
        // The phantoms and their active marks stay as the one update left them; just the level's
        // id and the buff change from case to case, and the check reads them afresh.
        zCombat::buffedHitSpotScene = c.buffedScene;
        players.buffed = c.buffed;
        EXPECT_EQ(combat.CheckHitSpotActive(spots[0].havokPhantom), c.first) << c.what;
        EXPECT_EQ(combat.CheckHitSpotActive(spots[1].havokPhantom), c.second) << c.what;
    }
    // These settings outlive the test, while the scene and the players are locals of it. Left in
    // place, they would dangle and change what later tests see.
    zCombat::buffedHitSpotScene = 0;
    globals.sceneCur = nullptr;
    zSetPlayerQueries(nullptr);
}

} // namespace zCombatHitSpotTest
