// Fountains made from records the tools write, with the hero walking into
// them: the one push a visit along the facing (against it when flipped) or away
// from the centre, the full hose, the push again once the hero's goo state ends,
// and the appear and disappear switches.
#include "Game/WorldObjects/zFountain.h"

#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Shared/Assets/BigEndian.h"
#include "Engine/Util/StringHash.h"
#include "Game/Hero/zQXPlayer.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace zFountainTest {

using nlohmann::json;

constexpr uint64_t kMesh = 0xC160000000000100ull;
constexpr uint64_t kBoxModel = 0xC160000000000200ull;
constexpr uint64_t kFountain = 0xC160000000001000ull;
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

        // While the hero's goo state runs, no second push.
        hero->gooState = eGoo_FilledWithGoo;
        for (int i = 0; i < 3; ++i)
            f->Update(kFrame);
        EXPECT_EQ(Pushes().size(), 1u);
        // Once it has no goo, the push is sent again every other frame (the
        // frame after a push finds the visit's push done and clears it).
        hero->gooState = eGoo_NoGoo;
        f->Update(kFrame);
        hero->gooState = eGoo_NoGoo;
        f->Update(kFrame);
        EXPECT_EQ(Pushes().size(), 2u);
        zEntEvent(nullptr, 0, f, Util::EventId("Off"), nullptr, FE_YES);
    }
}

TEST_F(Fountains, DisappearAndAppearSwitchItsLookEffectFlowAndCollision)
{
    zFountain* f = Fountain(kFountain, json::object());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->rigidBody, nullptr);
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eKeyFrameObjLayer));
    zEntEvent(nullptr, 0, f, 0xD6094F29, nullptr, FE_YES);
    EXPECT_FALSE(f->isOn);
    EXPECT_TRUE(f->ogModel.data->visModel.disableVisibilityAnim) << "hidden";
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eNoCollisionLayer));
    EXPECT_EQ(f->FXSpawn, nullptr);
    hero->Model()->Mat.pos = {1, 0, 0};
    f->Update(kFrame);
    EXPECT_TRUE(Pushes().empty()) << "an off fountain pushes nothing";

    zEntEvent(nullptr, 0, f, 0x34716A29, nullptr, FE_YES);
    EXPECT_TRUE(f->isOn);
    EXPECT_FALSE(f->ogModel.data->visModel.disableVisibilityAnim) << "shown";
    EXPECT_EQ(f->rigidBody->getCollisionFilterInfo() & 31u, uint32_t(eKeyFrameObjLayer));
    f->Update(kFrame);
    EXPECT_EQ(Pushes().size(), 1u);
}

TEST_F(Fountains, ItKeepsItsPlaceOnItsDriver)
{
    zFountain* f = Fountain(kFountain, {{"pos", {{"x", 1}, {"y", 0}, {"z", 2}}}});
    ASSERT_NE(f, nullptr);
    // The hero's model carries it: from (10, 0, 0) to (12, 1, 3), turned a
    // quarter about y.
    hero->Model()->Mat = {};
    hero->Model()->Mat.left = {1, 0, 0};
    hero->Model()->Mat.up = {0, 1, 0};
    hero->Model()->Mat.at = {0, 0, 1};
    hero->Model()->Mat.pos = {10, 0, 0};
    ASSERT_TRUE(f->DrivePrep(hero));
    xMat4x3 carrier = hero->Model()->Mat;
    carrier.left = {0, 0, -1};
    carrier.at = {1, 0, 0};
    carrier.pos = {12, 1, 3};
    f->DriveCauseMove(&carrier, nullptr, nullptr, nullptr, false, false, 0, 0);
    const xVec3 offset{1 - 10, 0, 2}; // the fountain in the carrier's frame
    xVec3 expected;
    xMat4x3Toworld(&expected, &carrier, &offset);
    const xVec3& at = f->ogModel.data->Mat.pos;
    EXPECT_NEAR(at.x, expected.x, 1e-4f);
    EXPECT_NEAR(at.y, expected.y, 1e-4f);
    EXPECT_NEAR(at.z, expected.z, 1e-4f);
    EXPECT_NEAR(f->ogModel.data->Mat.at.x, 1.0f, 1e-4f) << "turned with it";
    ASSERT_NE(f->rigidBody, nullptr);
    EXPECT_NEAR(f->rigidBody->getPosition().x(), expected.x, 1e-4f) << "its body follows";
    EXPECT_NEAR(f->rigidBody->getPosition().z(), expected.z, 1e-4f);
}

} // namespace zFountainTest
