// Fountains made from records the tools write, with the hero walking into
// them: the one push a visit along the facing (against it when flipped) or away
// from the centre, the full hose, the push again once the hero's goo state ends,
// the appear and disappear switches with the fountain's pooled effect, and
// riding.
#include "Game/WorldObjects/zFountain.h"

#include "Core/x/xEvent.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Shared/Assets/BigEndian.h"
#include "Engine/Util/StringHash.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Services/zGameServices.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/WorldObjects/RidingPlatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zFountainTest {

using nlohmann::json;

constexpr uint64_t kMesh = 0xC160000000000100ull;
constexpr uint64_t kBoxModel = 0xC160000000000200ull;
constexpr uint64_t kFountain = 0xC160000000001000ull;
constexpr uint64_t kSpray = 0xC160000000002000ull;
constexpr uint64_t kPlatform = 0xC160000000003000ull;
constexpr uint32_t kFountainFill = 0xAA890501;
constexpr float kFrame = 1.0f / 60;

// The pushes the hero received (their directions), before it handles them.
std::vector<xVec3>& Pushes()
{
    static std::vector<xVec3> pushes;
    return pushes;
}
xBaseEventCB s_heroHandle = nullptr;

int HearPush(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (event == kFountainFill && params)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(params);
        Pushes().push_back({Endian::LoadBig<float>(bytes), Endian::LoadBig<float>(bytes + 4),
                            Endian::LoadBig<float>(bytes + 8)});
    }
    return s_heroHandle(from, to, event, params);
}

// The effect pool as the fountain uses it: the pooled effects it takes (by
// the user's name), the script each runs and how many are out.
class SprayPool : public zGameEffectSpawnsStandIn
{
public:
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* user) override
    {
        users.push_back(user);
        ++out;
        // Only the pointer's identity matters to the fountain.
        return reinterpret_cast<FX::zFXSpawn*>(&slot);
    }
    void InitSpawnAt(FX::zFXSpawn*, xBase* script, const xMat4x3&, bool) override { scripts.push_back(script); }
    void ReturnPoolSpawnPoint(FX::zFXSpawn*) override { --out; }

    std::vector<std::string> users;
    std::vector<xBase*> scripts;
    int out = 0;

private:
    alignas(16) unsigned char slot[16] = {};
};

class Fountains : public PlayerTests::PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        BoxMesh(kMesh, 0);
        QuadModel(kBoxModel, kMesh);
        EXPECT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        hero = BindPlayer<zQXPlayer>(0);
        s_heroHandle = hero->eventFunc;
        hero->eventFunc = HearPush;
        hero->Model()->Mat.pos = {10, 0, 0};
        Pushes().clear();
    }
    zFountain* Fountain(uint64_t uid, json more)
    {
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"rot", {{"yaw", 0}}},
                       {"pos", {{"x", 0}, {"y", 0}, {"z", 0}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"defaultOn", true},
                       {"Radius", 2},
                       {"FacingType", 0},
                       {"Orientation", {{"FlipOrientationFacing", false}}}};
        record.update(more);
        if (record["FacingType"] == 1)
            record.erase("Orientation"); // the away-from-centre facing has no flip
        assets.Record(uid, "Fountain", record);
        auto* f = xBaseCast<zFountain>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        EXPECT_NE(f, nullptr) << assets.reports;
        if (f)
            f->Setup();
        return f;
    }
    zQXPlayer* hero = nullptr;
};

TEST_F(Fountains, TheHeroGetsOnePushAVisitAndAFullHose)
{
    const struct
    {
        json record;
        xVec3 push;
    } cases[] = {
        {{{"FacingType", 0}, {"Orientation", {{"FlipOrientationFacing", false}}}}, {0, 0, 1}},
        {{{"FacingType", 0}, {"Orientation", {{"FlipOrientationFacing", true}}}}, {0, 0, -1}},
        {{{"FacingType", 1}}, {1, 0, 0}},
    };
    int n = 0;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(n);
        zFountain* f = Fountain(kFountain + uint64_t(n++), k.record);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->isOn) << "on by default";
        hero->Model()->Mat.pos = {10, 0, 0};
        hero->gooState = eGoo_NoGoo;
        hero->hoseMode.fluidTimeLeft = 0.0f;
        Pushes().clear();
        f->Update(kFrame);
        EXPECT_TRUE(Pushes().empty()) << "out of reach";
        EXPECT_EQ(hero->hoseMode.fluidTimeLeft, 0.0f);

        hero->Model()->Mat.pos = {1, 0, 0};
        f->Update(kFrame);
        ASSERT_EQ(Pushes().size(), 1u);
        EXPECT_NEAR(Pushes()[0].x, k.push.x, 1e-5f);
        EXPECT_NEAR(Pushes()[0].y, k.push.y, 1e-5f);
        EXPECT_NEAR(Pushes()[0].z, k.push.z, 1e-5f);
        EXPECT_EQ(hero->hoseMode.fluidTimeLeft, zQXPlayerHoseMode::GetFluidMax());
        EXPECT_TRUE(f->fillDone);

        // While the hero is in any goo state (absorbing to draining), no
        // second push.
        for (int goo = eGoo_AbsorbingGoo; goo <= eGoo_DrainingGoo; ++goo)
        {
            hero->gooState = QXGooFilledState(goo);
            f->Update(kFrame);
            EXPECT_EQ(Pushes().size(), 1u) << "goo state " << goo;
        }
        // Once it has no goo, the visit's push is over: the next frame finds
        // the push done and clears it, the one after pushes again, for as
        // long as the hero stays without goo (the hero's own handling of a
        // push starts its goo again, so it is taken back each frame).
        for (int i = 0; i < 4; ++i)
        {
            hero->gooState = eGoo_NoGoo;
            f->Update(kFrame);
        }
        EXPECT_EQ(Pushes().size(), 3u);
        zEntEvent(nullptr, 0, f, Util::EventId("Off"), nullptr, FE_YES);
    }
}

TEST_F(Fountains, DisappearAndAppearSwitchItsLookEffectFlowAndCollision)
{
    SprayPool pool;
    g_game.effectSpawns = &pool;
    assets.Record(kSpray, "FXSpawn", {{"base", {{"id", kSpray}, {"baseFlags", 1}}}});
    xBase* spray = xBaseFromEntity(assets.Activate<World::Entity>(kSpray));
    ASSERT_NE(spray, nullptr) << assets.reports;
    zFountain* f = Fountain(kFountain, {{"FXSpawnID", kSpray}});
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->rigidBody, nullptr);
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(pool.out, 1) << "on by default, its effect runs";
    EXPECT_EQ(pool.users, std::vector<std::string>{"zFountain"});
    EXPECT_EQ(pool.scripts, std::vector<xBase*>{spray});
    EXPECT_NE(f->FXSpawn, nullptr);
    zEntEvent(nullptr, 0, f, 0xD6094F29, nullptr, FE_YES);
    EXPECT_FALSE(f->isOn);
    EXPECT_TRUE(f->ogModel.data->visModel.disableVisibilityAnim) << "hidden";
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eNoCollisionLayer));
    EXPECT_EQ(f->FXSpawn, nullptr);
    EXPECT_EQ(pool.out, 0) << "the effect back in the pool";
    hero->Model()->Mat.pos = {1, 0, 0};
    f->Update(kFrame);
    EXPECT_TRUE(Pushes().empty()) << "an off fountain pushes nothing";

    zEntEvent(nullptr, 0, f, 0x34716A29, nullptr, FE_YES);
    EXPECT_TRUE(f->isOn);
    EXPECT_FALSE(f->ogModel.data->visModel.disableVisibilityAnim) << "shown";
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eKeyFrameObjLayer));
    EXPECT_EQ(pool.out, 1) << "one effect again";
    EXPECT_EQ(pool.scripts.size(), 2u);
    f->Update(kFrame);
    EXPECT_EQ(Pushes().size(), 1u);
    zEntEvent(nullptr, 0, f, Util::EventId("Off"), nullptr, FE_YES);
    EXPECT_EQ(pool.out, 0);
    g_game.effectSpawns = g_gameStandIns.effectSpawns;
}

// A fountain that a moving platform drives (the platform's "DrivenBy" from
// the fountain attaches it, as a level's link does) keeps its place and turn
// on it, its body with it, through the game's driven-link tree.
TEST_F(Fountains, ItKeepsItsPlaceOnAMovingPlatform)
{
    WorldObjectTests::RidingPlatform ride;
    ride.Make(assets, scene, kPlatform, kBoxModel);
    zFountain* f = Fountain(kFountain, {{"pos", {{"x", 0.5}, {"y", 1}, {"z", 0.25}}}});
    ASSERT_TRUE(f && ride.platform);
    zEntEvent(f, 0, ride.platform, eEventDrivenBy, nullptr, FE_YES);
    const xVec3 start = ride.Local(f->ogModel.data->Mat.pos);
    for (int frame = 0; frame < 75; ++frame)
    {
        ride.Frame(kFrame);
        f->Update(kFrame);
        const xVec3 local = ride.Local(f->ogModel.data->Mat.pos);
        ASSERT_NEAR(local.x, start.x, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(local.y, start.y, 1e-3f) << "frame " << frame;
        ASSERT_NEAR(local.z, start.z, 1e-3f) << "frame " << frame;
    }
    ride.ExpectMoved();
    const xMat4x3& at = f->ogModel.data->Mat;
    const xMat4x3& carrier = ride.platform->Model()->Mat;
    EXPECT_NEAR(at.at.x, carrier.at.x, 1e-3f) << "turned with it";
    EXPECT_NEAR(at.at.z, carrier.at.z, 1e-3f) << "turned with it";
    ASSERT_NE(f->rigidBody, nullptr);
    EXPECT_NEAR(f->rigidBody->getPosition().x(), at.pos.x, 1e-4f) << "its body follows";
    EXPECT_NEAR(f->rigidBody->getPosition().z(), at.pos.z, 1e-4f);
}

} // namespace zFountainTest
