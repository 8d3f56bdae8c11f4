// NPC perception with NPC bodies, wall nets and the physics world of the
// steering fixture: the shapes and their cones, target bounds, hysteresis and
// memory, the wall-net and direct-path conditions, line of sight and its cache,
// the events a target is told, the status events, the queries, and the asset's
// preparation at attach.
#include "Core/x/xEvent.h"
#include "Core/x/xMath3.h"
#include "Engine/Physics/HavokEntity.h"
#include "Game/NPC/zNPCPerception.h"
#include "Tests/fixtures/SteeringWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace zNPCPerceptionTest {

using nlohmann::json;
constexpr float kPerceptionPi = 3.14159265f;
// The enumerators are cast once here because the same numbers go into the stored asset's "Type"
// field and into the queries; a mismatch between the two would make every query ask for a type the
// asset lacks.
constexpr uint32_t kVisible = uint32_t(Sext::eNPCPerceptionType::eNPCPerception_TargetVisible);
constexpr uint32_t kAttackable = uint32_t(Sext::eNPCPerceptionType::eNPCPerception_TargetAttackable);

// What the players show perception: per player object its centre (bone 0), a
// high bone, its capsule radius, its noise and its extra spheres.
class FakePlayers : public zPlayerQueriesNone
{
public:
    struct Player
    {
        // BonePosition answers `centre` for bone 0 and `high` for each other index, so the ten
        // bones that BoneCount reports come down to these two points.
        xVec3 centre{}, high{};
        float radius = 0.0f, noise = 0.0f;
        std::vector<xSphere> spheres;
    };
    // The registration holds a raw pointer to this object, so the destructor withdraws it. Copying
    // is deleted because a copy's destructor would withdraw the original's registration too.
    FakePlayers() { zSetPlayerQueries(this); }
    ~FakePlayers() override { zSetPlayerQueries(nullptr); }
    FakePlayers(const FakePlayers&) = delete;
    FakePlayers& operator=(const FakePlayers&) = delete;

    float NoiseLevel(const xBase* p) const override { return At(p).noise; }
    float CapsuleRadius(const xBase* p) const override { return At(p).radius; }
    int BoneCount(const xBase*) const override { return 10; }
    bool BonePosition(const xBase* p, int bone, xVec3& out) const override
    {
        out = bone == 0 ? At(p).centre : At(p).high;
        return true;
    }
    // The pointer handed out is the vector's own storage: it stays good only until that player's
    // spheres are changed or the entry is removed. With no spheres the count is 0 and the pointer
    // must not be read.
    int ExtraSpheres(const xBase* p, const xSphere** spheres) const override
    {
        *spheres = At(p).spheres.data();
        return int(At(p).spheres.size());
    }

    std::map<const xBase*, Player> players;

private:
    // Uses `at`, so asking about an object that Player() never entered throws instead of answering
    // with zeros. A question about a plain thing would therefore fail the test loudly.
    const Player& At(const xBase* p) const { return players.at(p); }
};

// Every event a target receives.
struct Told
{
    const xBase* to;
    uint32_t event;
};
// Global because an entity's event function is a plain function pointer with no room for a
// fixture; SetUp empties it so that the counts in a test start at 0.
std::vector<Told> s_told;
int RecordTold(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    s_told.push_back({to, event});
    return 1;
}

// The shape's name serves twice, as the "Shape" value and as the key its data is stored under.
// Among the flags used here, 0x1 asks for line of sight on `layer`, 0x2 for a target on the NPC's
// wall net and 0x4 for a direct path over that net. A ratio of 1 leaves the shape's size alone
// while remembered.
json Node(const char* shape, json data, uint32_t flags = 0, float hysteresis = 1.0f, uint32_t layer = 0)
{
    return {{"Shape", shape}, {shape, data}, {"flags", flags}, {"HysteresisRatio", hysteresis},
            {"LOSCollisionLayer", layer}};
}

// `memory` is in seconds and matters together with a node's hysteresis ratio: it is how long after
// the last sighting the widened shape still applies.
json Type(uint32_t type, std::vector<json> nodes, float memory = 0.0f)
{
    return {{"Type", type}, {"MemoryTime", memory}, {"PerceptionNodes", nodes}};
}

// Tests build an asset from Type and Node, hand it to Perceiver, place targets relative to Eye,
// and step time through Sees or PostUpdate. The fixture owns the perceptions while the NPCs only
// point at them, which fixes the order of the teardown.
class zNPCPerceptionTest : public Fixtures::SteeringWorld
{
protected:
    void SetUp() override
    {
        SteeringWorld::SetUp();
        s_told.clear();
    }
    void TearDown() override
    {
        // The NPCs hold raw pointers to these perceptions, so the pointers are cleared first, then
        // the perceptions destroyed, and only then the world beneath them. Another order would
        // leave NPCs pointing at freed objects while the base class tears down.
        for (auto& perception : perceptions)
            perception->owner->npcPerception = nullptr;
        perceptions.clear();
        SteeringWorld::TearDown();
    }

    // A stored perception asset of the types, registered under a fresh uid.
    uint64_t PerceptionAsset(std::vector<json> types)
    {
        // Counts up from 0x9000 anew in each test. Tests also use fixed uids such as 0x9100, so
        // one test must not create enough assets to reach them; SwitchWallNetTakesOnlyAWallNet
        // relies on `nextUid - 1` being the asset made last.
        const uint64_t uid = nextUid++;
        assets.Record(uid, "NPC_Perception", {{"PerceptionTypes", types}});
        return uid;
    }
    // An NPC at `at` facing +z with a perception of the asset attached as an
    // NPC attaches its components.
    zNPCPerception* Perceiver(uint64_t asset, uint64_t wallNet = 0, const xVec3& at = {0, 0, 0})
    {
        zNPCBase* npc = NPC(nullptr, at);
        if (wallNet)
            Steer(npc, wallNet);
        else
            npc->npcAsset = &NPCAsset(0);
        // The owner and the asset are set before Attached runs. With the asset still null,
        // Attached would look for the character's default perception instead, as the last test
        // does on purpose.
        auto perception = std::make_unique<zNPCPerception>();
        perception->owner = npc;
        npc->npcPerception = perception.get();
        perception->perceptionAsset = static_cast<Sext::NPCPerceptionAsset*>(
            World::GetEntityManager()->FindAssetOfType(asset, Util::RTTID_FindName("NPC_Perception")));
        // An EXPECT, since the fatal ASSERT macros return without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_NE(perception->perceptionAsset, nullptr);
        perception->Attached(&npc->npcStatus);
        perception->AllAttached();
        // Moving the unique_ptr leaves the perception at its address, so the pointer stored in the
        // NPC and the one returned stay good when the vector grows.
        perceptions.push_back(std::move(perception));
        return perceptions.back().get();
    }
    // A simple object whose model stands at p, recording what it is told.
    xEnt* Thing(const xVec3& p)
    {
        xEnt* ent = Make(Asset(json::object()), 0, 0);
        // The type is what sets a thing apart from a player: it has no entry among the fake
        // players, so its place is its model's position, which tests rewrite to move it.
        ent->baseType = kRTTID_SimpleObjectOG;
        ent->Model()->Mat.pos = p;
        ent->eventFunc = RecordTold;
        ent->baseFlags |= XBASE_ENABLED;
        return ent;
    }
    // A player object whose centre is p.
    xEnt* Player(const xVec3& p, float radius = 0.0f)
    {
        xEnt* ent = Make(Asset(json::object()), 0, 0);
        ent->baseType = kPlayerOGType;
        ent->Model()->Mat.pos = p;
        ent->eventFunc = RecordTold;
        ent->baseFlags |= XBASE_ENABLED;
        // The centre is a copy of p, so moving the model later does not move the centre that the
        // fake reports. The high bone sits 1 above it; noise starts at 0 and a test may raise it
        // afterwards.
        players.players[ent] = {p, p + xVec3{0, 1, 0}, radius, 0.0f, {}};
        return ent;
    }
    // The NPC's bound centre: where its senses are.
    static xVec3 Eye(const zNPCPerception* perception)
    {
        xVec3 n;
        perception->owner->npcEntity->GetBoundCenter(n);
        return n;
    }
    // A point `distance` from the eye, `degrees` off its forward axis (+z) towards +x.
    static xVec3 Off(const zNPCPerception* perception, float degrees, float distance, float up = 0.0f)
    {
        // 0 degrees is straight ahead, 90 is +x and 180 is behind. `distance` is measured flat and
        // `up` is added on top: 4 ahead and 2.3 up lies about 4.6 away, 30 degrees above the axis.
        const float a = degrees * kPerceptionPi / 180;
        return Eye(perception) + xVec3{std::sin(a) * distance, up, std::cos(a) * distance};
    }
    // One frame, then whether target 0 is perceived by the type.
    static bool Sees(zNPCPerception* perception, uint32_t type = kVisible, float dt = 1.0f / 60)
    {
        // The query reads what the last update worked out, so the update comes first. The mask 1
        // is the bit of slot 0; `dt` matters to tests of memory and of the line-of-sight cache.
        perception->PostUpdate(dt);
        return perception->AreTargetsPerceived(1, type, false);
    }

    FakePlayers players;
    std::vector<std::unique_ptr<zNPCPerception>> perceptions;
    uint64_t nextUid = 0x9000;
};

TEST_F(zNPCPerceptionTest, ConesSeeWithinTheirAngleAndRangeAndNeverBehind)
{
    // Angles are full ones: 90 means 45 to each side, so 30 passes and 60 fails. With 179, the
    // target 150 off is only 30 from straight back, so a check that ignored the sign of the
    // forward distance would let it in. The cylinder measures its angle flat: 40 off and 2.5 up at
    // 5 is nearly 47 degrees in space, yet it is seen.
    const struct
    {
        const char* what;
        json node;
        float degrees, distance, up;
        bool seen;
    } cases[] = {
        {"90 degree sphere, 30 off", Node("AngularSphere", {{"Radius", 10}, {"Angle", 90}}), 30, 5, 0, true},
        {"90 degree sphere, 60 off", Node("AngularSphere", {{"Radius", 10}, {"Angle", 90}}), 60, 5, 0, false},
        {"90 degree sphere, behind", Node("AngularSphere", {{"Radius", 10}, {"Angle", 90}}), 180, 5, 0, false},
        {"90 degree sphere, out of range", Node("AngularSphere", {{"Radius", 10}, {"Angle", 90}}), 0, 11, 0, false},
        {"90 degree sphere, 30 above", Node("AngularSphere", {{"Radius", 10}, {"Angle", 90}}), 0, 4, 2.3f, true},
        {"179 degree sphere, behind", Node("AngularSphere", {{"Radius", 10}, {"Angle", 179}}), 180, 5, 0, false},
        {"179 degree sphere, 150 off", Node("AngularSphere", {{"Radius", 10}, {"Angle", 179}}), 150, 5, 0, false},
        {"179 degree sphere, 85 off", Node("AngularSphere", {{"Radius", 10}, {"Angle", 179}}), 85, 5, 0, true},
        {"90 degree cylinder, 40 off and high",
         Node("AngularCylinder", {{"Radius", 10}, {"HeightUp", 3}, {"HeightDown", 1}, {"Angle", 90}}), 40, 5, 2.5f,
         true},
        {"90 degree cylinder, too high",
         Node("AngularCylinder", {{"Radius", 10}, {"HeightUp", 3}, {"HeightDown", 1}, {"Angle", 90}}), 0, 5, 3.5f,
         false},
        {"90 degree cylinder, 50 off",
         Node("AngularCylinder", {{"Radius", 10}, {"HeightUp", 3}, {"HeightDown", 1}, {"Angle", 90}}), 50, 5, 0,
         false},
        {"179 degree cylinder, behind",
         Node("AngularCylinder", {{"Radius", 10}, {"HeightUp", 3}, {"HeightDown", 1}, {"Angle", 179}}), 180, 5, 0,
         false},
    };
    for (const auto& c : cases)
    {
        zNPCPerception* perception = Perceiver(PerceptionAsset({Type(kVisible, {c.node})}));
        perception->SetTarget(0, Thing(Off(perception, c.degrees, c.distance, c.up)));
        EXPECT_EQ(Sees(perception), c.seen) << c.what;
    }
    // The cone's tangent is made at attach from the full angle.
    const auto& node = perceptions[0]->perceptionAsset->PerceptionTypes[0].PerceptionNodes[0];
    // The first perception belongs to a 90 degree case: half of it is 45 degrees, whose tangent is
    // 1.
    EXPECT_NEAR(node.AngularSphere.tanHAngle.get(), 1.0f, 1e-5f);
}

TEST_F(zNPCPerceptionTest, TargetBoundsWidenTheConeAndABoundOverTheEyeOrAHalfSpaceConePasses)
{
    // The tangent of a sum of two angles is (a + b) / (1 - a x b), which stops being usable once a
    // x b reaches 1. For 170 degrees, tan 85 is about 11.4, times 1 / 5 gives 2.3, so the target
    // passes outright: it is seen at 120 although 85 plus 11.3 degrees is only 96.3.
    const struct
    {
        const char* what;
        const char* shape;
        float angle, radius, degrees, distance;
        bool seen;
    } cases[] = {
        // 45 degrees plus atan(0.5 / 5) = 50.7.
        {"sphere, 50 off, radius 0.5", "AngularSphere", 90, 0.5f, 50, 5, true},
        {"sphere, 52 off, radius 0.5", "AngularSphere", 90, 0.5f, 52, 5, false},
        {"cylinder, 50 off, radius 0.5", "AngularCylinder", 90, 0.5f, 50, 5, true},
        {"cylinder, 52 off, radius 0.5", "AngularCylinder", 90, 0.5f, 52, 5, false},
        {"sphere, behind, radius 0.5", "AngularSphere", 90, 0.5f, 180, 5, false},
        // The target's bound reaches the NPC's centre: perceived wherever it is.
        {"sphere, behind, bound over the eye", "AngularSphere", 90, 1.0f, 180, 0.5f, true},
        {"cylinder, behind, bound over the eye", "AngularCylinder", 90, 1.0f, 180, 0.5f, true},
        // tan 85 x (1 / 5) >= 1: the widened cone covers a half space or more.
        {"sphere, 120 off, cone past a half space", "AngularSphere", 170, 1.0f, 120, 5, true},
        {"cylinder, 120 off, cone past a half space", "AngularCylinder", 170, 1.0f, 120, 5, true},
    };
    for (const auto& c : cases)
    {
        json data = {{"UseTargetBounds", true}, {"Radius", 10}, {"Angle", c.angle}};
        // The heights of 3 both ways keep these level targets well inside the cylinder, so that
        // the angle alone decides.
        if (std::string(c.shape) == "AngularCylinder")
            data.update({{"HeightUp", 3}, {"HeightDown", 3}});
        zNPCPerception* perception = Perceiver(PerceptionAsset({Type(kVisible, {Node(c.shape, data)})}));
        // A player rather than a thing, because the bound under test comes from the capsule radius
        // that the fake players report.
        perception->SetTarget(0, Player(Off(perception, c.degrees, c.distance), c.radius));
        EXPECT_EQ(Sees(perception), c.seen) << c.what;
    }
}

TEST_F(zNPCPerceptionTest, SpheresCylindersAndTheSoundSphereMeasureFromTheEye)
{
    // The offsets lie close to the limits. (0, 2, 2) is 2.83 away and (0, 2.5, 2) is 3.2, against
    // a radius of 3; (2.2, 0, 2.2) is 3.11 away flat. A noise exactly equal to the detection noise
    // is enough, and the sound sphere also hears behind the NPC.
    const struct
    {
        const char* what;
        json node;
        xVec3 offset;
        float noise;
        bool seen;
    } cases[] = {
        {"sphere, inside", Node("Sphere", {{"Radius", 3}}), {0, 2, 2}, 0, true},
        {"sphere, outside", Node("Sphere", {{"Radius", 3}}), {0, 2.5f, 2}, 0, false},
        {"cylinder, inside", Node("Cylinder", {{"Radius", 3}, {"HeightUp", 1}, {"HeightDown", 2}}), {2, -1.9f, 2}, 0,
         true},
        {"cylinder, too low", Node("Cylinder", {{"Radius", 3}, {"HeightUp", 1}, {"HeightDown", 2}}), {0, -2.1f, 0}, 0,
         false},
        {"cylinder, too far", Node("Cylinder", {{"Radius", 3}, {"HeightUp", 1}, {"HeightDown", 2}}), {2.2f, 0, 2.2f},
         0, false},
        {"sound sphere, loud enough", Node("SoundSphere", {{"Radius", 3}, {"SoundSphereDetectionNoise", 0.5}}),
         {0, 0, -2}, 0.5f, true},
        {"sound sphere, too quiet", Node("SoundSphere", {{"Radius", 3}, {"SoundSphereDetectionNoise", 0.5}}),
         {0, 0, -2}, 0.4f, false},
    };
    for (const auto& c : cases)
    {
        zNPCPerception* perception = Perceiver(PerceptionAsset({Type(kVisible, {c.node})}));
        xEnt* player = Player(Eye(perception) + c.offset);
        // Player() has already made the entry with noise 0, so this changes it; it has to happen
        // before Sees runs the update.
        players.players[player].noise = c.noise;
        perception->SetTarget(0, player);
        EXPECT_EQ(Sees(perception), c.seen) << c.what;
    }
    // A sound sphere hears only players.
    zNPCPerception* perception = Perceiver(
        PerceptionAsset({Type(kVisible, {Node("SoundSphere", {{"Radius", 3}, {"SoundSphereDetectionNoise", 0}})})}));
    // Distance 0 and a detection noise of 0 are the easiest terms there are, so only the kind of
    // target can be the reason for the refusal.
    perception->SetTarget(0, Thing(Eye(perception)));
    EXPECT_FALSE(Sees(perception)) << "a thing makes no noise";
}

TEST_F(zNPCPerceptionTest, HysteresisWidensTheShapeWhileTheTypeIsRemembered)
{
    // A sphere of 4, doubled while remembered (one second).
    zNPCPerception* perception =
        Perceiver(PerceptionAsset({Type(kVisible, {Node("Sphere", {{"Radius", 4}}, 0, 2.0f)}, 1.0f)}));
    xEnt* thing = Thing(Off(perception, 0, 6));
    perception->SetTarget(0, thing);
    // 6 lies between the plain 4 and the widened 8, so it fails here only because nothing has been
    // remembered yet.
    EXPECT_FALSE(Sees(perception)) << "6 away, never seen";
    thing->Model()->Mat.pos = Off(perception, 0, 3);
    EXPECT_TRUE(Sees(perception));
    thing->Model()->Mat.pos = Off(perception, 0, 7);
    EXPECT_TRUE(Sees(perception)) << "7 away, within the widened 8";
    thing->Model()->Mat.pos = Off(perception, 0, 9);
    // Memory widens the shape but does not itself keep a target perceived: beyond 8 the answer is
    // no at once, while the memory goes on running.
    EXPECT_FALSE(Sees(perception, kVisible, 0.5f)) << "beyond the widened sphere";
    thing->Model()->Mat.pos = Off(perception, 0, 7);
    // 0.5 + 0.4 is still under the one second of memory, so 8 applies. Being seen again restarts
    // the memory, which is why the two steps of 0.6 below count from here.
    EXPECT_TRUE(Sees(perception, kVisible, 0.4f)) << "0.9 s after last seen: still remembered";
    thing->Model()->Mat.pos = Off(perception, 0, 9);
    EXPECT_FALSE(Sees(perception, kVisible, 0.6f));
    thing->Model()->Mat.pos = Off(perception, 0, 7);
    EXPECT_FALSE(Sees(perception, kVisible, 0.6f)) << "1.2 s after last seen: forgotten, 7 is beyond 4";
}

TEST_F(zNPCPerceptionTest, TheTargetIsToldWhenItIsPerceivedAndWhenNotAnyMore)
{
    // At distance 3 only the visible type's sphere of 5 reaches the thing; at distance 1 both
    // types do. The events follow the target as a whole, not each type, so gaining the second type
    // sends nothing.
    zNPCPerception* perception = Perceiver(PerceptionAsset(
        {Type(kAttackable, {Node("Sphere", {{"Radius", 2}})}), Type(kVisible, {Node("Sphere", {{"Radius", 5}})})}));
    xEnt* thing = Thing(Off(perception, 0, 3));
    perception->SetTarget(0, thing);
    perception->PostUpdate(0.1f);
    ASSERT_EQ(s_told.size(), 1u);
    EXPECT_EQ(s_told[0].to, thing);
    EXPECT_EQ(s_told[0].event, eEventNPCPerceivesTarget);
    thing->Model()->Mat.pos = Off(perception, 0, 1);
    perception->PostUpdate(0.1f);
    EXPECT_EQ(s_told.size(), 1u) << "another type perceiving it tells nothing new";

    // Turned invisible: not perceived at the next query, and told so.
    xEntHide(thing);
    EXPECT_FALSE(Sees(perception, kAttackable));
    // Both types are lost in the same update, yet the count below grows by one: the target is told
    // once, when no type perceives it any more.
    EXPECT_FALSE(perception->AreTargetsPerceived(1, kVisible, false));
    ASSERT_EQ(s_told.size(), 2u);
    EXPECT_EQ(s_told[1].event, eEventNPCNoLongerPerceivesTarget);

    // A set target is told again when the perception goes, whatever it perceived.
    xEntShow(thing);
    // Shown again at distance 1, the thing is perceived anew, which is the third event; Detached
    // then sends the fourth and clears the asset.
    perception->PostUpdate(0.1f);
    perception->Detached(nullptr);
    ASSERT_EQ(s_told.size(), 4u);
    EXPECT_EQ(s_told[2].event, eEventNPCPerceivesTarget);
    EXPECT_EQ(s_told[3].event, eEventNPCNoLongerPerceivesTarget);
    EXPECT_EQ(perception->perceptionAsset, nullptr);
    perception->PostUpdate(0.1f);
    EXPECT_EQ(s_told.size(), 4u) << "without an asset nothing is perceived and nothing told";
}

TEST_F(zNPCPerceptionTest, StatusEventsDecideForEveryMaskedSlot)
{
    zNPCPerception* perception =
        Perceiver(PerceptionAsset({Type(kVisible, {Node("Sphere", {{"Radius", 5}})})}));
    // Slot 0 is within the sphere of 5, slot 1 at distance 9 is outside it, and slots 2 and 3 stay
    // empty. The masks below pick among these four.
    perception->SetTarget(0, Thing(Off(perception, 0, 1)));
    perception->SetTarget(1, Thing(Off(perception, 0, 9)));
    perception->PostUpdate(0.1f);
    const auto status = [&](const char* name) {
        perception->SystemEvent(nullptr, nullptr, Util::EventId(name), nullptr);
    };
    // `all` wants each masked slot to match and otherwise one is enough, so an empty mask answers
    // true for `all` and false for any, whatever the status. Under Always even the empty slots
    // count: 0xC names slots 2 and 3 and still gives true.
    const struct
    {
        const char* event;
        uint32_t mask;
        bool all, answer;
    } cases[] = {
        {"NPC Perception Normal", 0x1, false, true},  {"NPC Perception Normal", 0x3, true, false},
        {"NPC Perception Normal", 0x3, false, true},  {"NPC Perception Normal", 0x4, false, false},
        {"NPC Perception Normal", 0x0, true, true},   {"NPC Perception Normal", 0x0, false, false},
        {"NPC Perception Always", 0x3, true, true},   {"NPC Perception Always", 0xC, true, true},
        {"NPC Perception Always", 0x8, false, true},  {"NPC Perception Always", 0x0, false, false},
        {"NPC Perception Never", 0x1, false, false},  {"NPC Perception Never", 0x1, true, false},
        {"NPC Perception Never", 0x0, true, true},
    };
    for (const auto& c : cases)
    {
        // No update runs between the event and the query, so the status must take effect when the
        // question is asked.
        status(c.event);
        EXPECT_EQ(perception->AreTargetsPerceived(c.mask, kVisible, c.all), c.answer)
            << c.event << ", mask " << c.mask << (c.all ? ", all" : ", any");
    }
    // The status lasts until the next such event and the table ends on Never, under which the next
    // check would hold for the wrong reason.
    status("NPC Perception Normal");
    EXPECT_FALSE(perception->AreTargetsPerceived(0x1, kAttackable, false)) << "a type the asset leaves out";
}

TEST_F(zNPCPerceptionTest, LineOfSightIsCastAtMostEveryHalfSecondPerTarget)
{
    zNPCPerception* perception = Perceiver(
        PerceptionAsset({Type(kVisible, {Node("Sphere", {{"Radius", 10}}, 0x1, 1.0f, eNPCLayer)})}));
    xEnt* thing = Thing(Off(perception, 0, 6));
    // A wall between them, and a trigger that rays pass.
    const xVec3 eye = Eye(perception);
    hkpRigidBody* wall = AddBox(hkVector4(eye.x, eye.y, eye.z + 3), hkVector4(2, 2, 0.2f), hkpMotion::MOTION_FIXED,
                                eFixedLayer);
    hkpRigidBody* trigger = AddBox(hkVector4(eye.x, eye.y, eye.z + 1.5f), hkVector4(2, 2, 0.2f),
                                   hkpMotion::MOTION_FIXED, eFixedLayer);
    // This body shares the wall's layer and motion type, so the property alone makes rays pass it.
    // It stays in place to the end, and the later sightings go through it.
    trigger->addProperty(kHavokPropertyTrigger, {1});
    perception->SetTarget(0, thing);
    EXPECT_FALSE(Sees(perception, kVisible, 0.1f)) << "the wall blocks";
    // The wall goes right after the first cast, so the two refusals that follow can come only from
    // the remembered answer: 0.2 and 0.4 seconds are under the half second, 0.6 is past it.
    xHavok_RemoveFromSimWorld(wall);
    EXPECT_FALSE(Sees(perception, kVisible, 0.2f)) << "0.2 s later: the cached answer";
    EXPECT_FALSE(Sees(perception, kVisible, 0.2f)) << "0.4 s later: the cached answer";
    EXPECT_TRUE(Sees(perception, kVisible, 0.2f)) << "0.6 s later: cast again, clear but for the trigger";
    // Each target keeps its own cache.
    perception->SetTarget(1, Thing(Off(perception, 10, 6)));
    // Only 0.01 s after slot 0's cast, too soon for a shared timer to allow another, slot 1
    // already gets an answer of its own.
    perception->PostUpdate(0.01f);
    EXPECT_TRUE(perception->AreTargetsPerceived(0x2, kVisible, false));
}

TEST_F(zNPCPerceptionTest, WallNetShapesAndConditionsUseTheNPCsNet)
{
    // A 6 x 6 net from (-3, -3) with a hole at cell (3, 4): x 0..1, z 1..2.
    Net(0x500, Fixtures::NetMoved(Fixtures::NetGrid(6, 6, 1.0f, {{3, 4}}), -3, -3));
    // The net spans -3 to 3 in x and z, so an x of 4 is past its edge, yet well within the radius
    // of 10 that the sphere cases use.
    const float inside = 0.5f, outside = 4.0f;
    const struct
    {
        const char* what;
        json node;
        xVec3 at;
        bool seen;
    } cases[] = {
        {"inside the net", Node("NPCWalls", {{"HeightUp", 2}, {"HeightDown", 1}}), {inside, 0.5f, -1}, true},
        {"off the net", Node("NPCWalls", {{"HeightUp", 2}, {"HeightDown", 1}}), {outside, 0.5f, 0}, false},
        {"above the net's height", Node("NPCWalls", {{"HeightUp", 2}, {"HeightDown", 1}}), {inside, 3, -1}, false},
        {"a sphere, must be on the net", Node("Sphere", {{"Radius", 10}}, 0x2), {outside, 0.5f, 0}, false},
        {"a sphere, on the net", Node("Sphere", {{"Radius", 10}}, 0x2), {-2, 0.5f, -2}, true},
        {"direct path, straight above", Node("Sphere", {{"Radius", 10}}, 0x4), {0.5f, 5, 0.5f}, true},
        {"direct path, clear", Node("Sphere", {{"Radius", 10}}, 0x4), {-2, 0.5f, -2}, true},
        {"direct path, across the hole", Node("Sphere", {{"Radius", 10}}, 0x4), {0.5f, 0.5f, 2.5f}, false},
    };
    for (const auto& c : cases)
    {
        // The NPC stands in the cell just before the hole. The target at z 2.5 with the same x
        // lies right across it, while the one at (-2, -2) is reached without touching it. A target
        // straight above has a flat path of no length, which counts as clear.
        zNPCPerception* perception = Perceiver(PerceptionAsset({Type(kVisible, {c.node})}), 0x500, {0.5f, 0, 0.5f});
        // Has to stop the test: without a net the conditions are skipped, so cases that expect a
        // refusal would be judged on the shape alone.
        ASSERT_NE(perception->npcWallNet, nullptr);
        perception->SetTarget(0, Player(c.at));
        EXPECT_EQ(Sees(perception), c.seen) << c.what;
    }
    // Without a net the inside shape fails and the conditions are skipped.
    zNPCPerception* netless =
        Perceiver(PerceptionAsset({Type(kVisible, {Node("NPCWalls", {{"HeightUp", 2}, {"HeightDown", 1}}),
                                                   Node("Sphere", {{"Radius", 10}}, 0x6)})}));
    // The target is off where the net would be but within 10 of the NPC. One passing node is
    // enough for a type, so the failing wall shape does not matter; 0x6 is both net conditions
    // together.
    netless->SetTarget(0, Player({outside, 0.5f, 0}));
    EXPECT_TRUE(Sees(netless)) << "by the sphere, its conditions skipped";
}

TEST_F(zNPCPerceptionTest, SwitchWallNetTakesOnlyAWallNet)
{
    Net(0x500, Fixtures::NetSquare(-2, -2, 4));
    zWallNet* other = Net(0x501, Fixtures::NetSquare(10, 10, 4));
    // An asset without types will do, since the test looks only at which net the perception holds.
    zNPCPerception* perception = Perceiver(PerceptionAsset({}), 0x500);
    const zWallNet* first = perception->npcWallNet;
    ASSERT_NE(first, nullptr);
    const auto send = [&](uint64_t uid) {
        Fixtures::RecordBlob params("EventActionSwitchWallNet", {{"paramWidgetAssetID", uid}});
        return perception->SystemEvent(nullptr, nullptr, eEventSwitchWallNet, &params.As<Sext::EventAny>());
    };
    EXPECT_FALSE(send(0x9999)) << "never consumed";
    EXPECT_EQ(perception->npcWallNet, first) << "no object of that uid";
    // This uid does name an object, the perception asset made for the Perceiver above, so the
    // object's type has to be checked and not just whether it exists.
    send(nextUid - 1);
    EXPECT_EQ(perception->npcWallNet, first) << "a perception asset, no wall net";
    send(0x501);
    EXPECT_EQ(perception->npcWallNet, other);
}

TEST_F(zNPCPerceptionTest, TheClosestTargetIsFoundAmongThoseMatching)
{
    zNPCPerception* perception = Perceiver(PerceptionAsset({Type(kVisible, {Node("Sphere", {{"Radius", 5}})})}));
    // With no targets set, the pointer form answers null and the index form -1.
    EXPECT_EQ(perception->GetTargetClosest(), nullptr);
    EXPECT_EQ(perception->GetTargetIndexClosestMatching(zNPCPerception::kAnyType, true), -1);
    xEnt* far = Thing(Off(perception, 0, 4));
    xEnt* near = Thing(Off(perception, 90, 2));
    xEnt* outside = Thing(Off(perception, 0, 8));
    perception->SetTarget(0, far);
    perception->SetTarget(2, outside);
    perception->SetTarget(3, near);
    // One bit for each filled slot: 0 gives 1, 2 gives 4 and 3 gives 8, together 0xD. Slot 1 is
    // left empty so that indices and the order of setting differ.
    EXPECT_EQ(perception->targetBitMask, 0xDu);
    perception->PostUpdate(0.1f);
    EXPECT_EQ(perception->GetTargetClosest(), near);
    EXPECT_EQ(perception->GetTargetIndexClosestMatching(kVisible, true), 3);
    // False asks for the closest target the type does not perceive. That leaves only the one at
    // distance 8 in slot 2, though it is the farthest of the three.
    EXPECT_EQ(perception->GetTargetIndexClosestMatching(kVisible, false), 2);
    // The asset has no such type, so all three targets count as not perceived and the nearest, at
    // distance 2 in slot 3, wins.
    EXPECT_EQ(perception->GetTargetIndexClosestMatching(kAttackable, false), 3) << "nobody is attackable";
    perception->RemoveTarget(3);
    EXPECT_EQ(perception->targetBitMask, 0x5u);
    EXPECT_EQ(perception->GetTargetClosest(), far);
    EXPECT_EQ(perception->GetTargetIndexClosestMatching(kVisible, true), 0);
}

TEST_F(zNPCPerceptionTest, TheAssetComesFromTheCharacterAndUnknownTypesAreSkippedOnce)
{
    // Both the unknown type 7 and the second visible entry have a sphere of 50 that would reach
    // the target at 20. If either were used, the refusal below would turn into a sighting.
    const uint64_t asset = PerceptionAsset({Type(7, {Node("Sphere", {{"Radius", 50}})}),
                                            Type(kVisible, {Node("Sphere", {{"Radius", 5}})}),
                                            Type(kVisible, {Node("Sphere", {{"Radius", 50}})})});
    // The lookup runs from the NPC's asset through its ChrAssetID to this record, and from
    // DefaultPerception to the perception asset.
    assets.Record(0x9100, "CharacterAssets", {{"DefaultPerception", asset}});
    Fixtures::RecordBlob npcAsset("NPCAsset", json{{"ChrAssetID", 0x9100}});
    ASSERT_TRUE(npcAsset.Fix("NPCAsset"));
    zNPCBase* npc = NPC(nullptr, {0, 0, 0});
    npc->npcAsset = &npcAsset.As<Sext::NPCAsset>();
    zNPCPerception perception;
    perception.owner = npc;
    // The owner must be set by now, because Off asks it for the eye. The target is given before
    // Attached.
    perception.SetTarget(0, Thing(Off(&perception, 0, 20)));
    assets.reports.clear();
    perception.Attached(&npc->npcStatus);
    ASSERT_NE(perception.perceptionAsset, nullptr);
    EXPECT_NE(assets.reports.find("type 7"), std::string::npos) << assets.reports;
    EXPECT_FALSE(Sees(&perception)) << "the first entry of a type wins: 20 is beyond 5";
    perception.Detached(nullptr);
    assets.reports.clear();
    // Detached has cleared the asset, so this attach looks it up and goes through its types again;
    // only the report about type 7 is not repeated.
    perception.Attached(&npc->npcStatus);
    EXPECT_EQ(assets.reports.find("type 7"), std::string::npos) << "reported once";
    perception.Detached(nullptr);

    // This also takes the NPC off `npcAsset`, a local that ends with the test.
    npc->npcAsset = &NPCAsset(0);
    perception.perceptionAsset = nullptr;
    perception.Attached(&npc->npcStatus);
    EXPECT_EQ(perception.perceptionAsset, nullptr) << "a character without one names none";
}

} // namespace zNPCPerceptionTest
