// Puck reflectors in a physics world the tools' records fill: pucks that
// strike one fly off flat along its reflect direction or toward its target
// (a template instance's primary member once found), within half its yaw
// range of the plain bounce, else they bounce as off a wall; the reflector
// hears its own "Hit"; "Collision Off" lets pucks through; a reflector aimed
// at a puck button sends the puck on to press it; riding turns its direction.
#include "Core/x/TemplateEntity.h"
#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zPuckReflector.h"
#include "Schema/Sext/Events.h"
#include "Tests/Game/WorldObjects/PuckWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace zPuckReflectorTest {

using nlohmann::json;
using WorldObjectsFixture::kBoxModel;
using WorldObjectsFixture::kPowerPuck;
using WorldObjectsFixture::kPuckFrame;

constexpr uint64_t kReflector = 0x7800, kButton = 0x7810, kInstance = 0x7820;
constexpr uint64_t kFirstMember = 0x0000000100007830ull;
constexpr float kHeight = 1.5f; // the pucks fly this high, through the reflector's middle

struct HitHeard
{
    xBase* from;
    float damage;
    Sext::eHitSource source;
};
std::vector<HitHeard> s_hits;
xBaseEventCB s_handle = nullptr;

float Gap(const xVec3& a, const xVec3& b)
{
    return (a - b).length();
}

class PuckReflectors : public WorldObjectsFixture::PuckWorld
{
protected:
    void SetUp() override
    {
        PuckWorld::SetUp();
        ASSERT_NE(assets.Activate(kBoxModel), nullptr) << assets.reports;
        xHavok_SetGravity(hkVector4(0, 0, 0));
        s_hits.clear();
    }

    // A reflector of the box model (side 2) at (0, 1.5, 0), set up as the
    // scene does, its own events heard by s_hits.
    zPuckReflector* Make(json more, uint64_t uid = kReflector)
    {
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"pos", {{"x", 0}, {"y", kHeight}, {"z", 0}}},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                       {"reflectDirection", {{"x", 0}, {"y", 0}, {"z", 1}}},
                       {"yawRange", 200.0}};
        record.merge_patch(more);
        assets.Record(uid, "PuckReflector", record);
        auto* reflector = assets.Activate<zPuckReflector>(uid);
        EXPECT_NE(reflector, nullptr) << assets.reports;
        if (!reflector)
            return nullptr;
        reflector->Setup();
        s_handle = reflector->eventFunc;
        reflector->eventFunc = [](xBase* from, xBase* to, uint32_t event, Sext::EventAny* params) {
            if (event == zCombatEvent_Hit && params)
            {
                const auto* hit = reinterpret_cast<const Sext::EventActionHit*>(params);
                s_hits.push_back({from, hit->damage.get(), hit->hitSource.get()});
            }
            return s_handle(from, to, event, params);
        };
        return reflector;
    }

    // A power-up puck (no appear delay) from 5 west of the reflector flying
    // east at 10, stepped until it has met something or a second has passed.
    zProjectileQXPuck* Shoot(float z = 0.0f)
    {
        zProjectileQXPuck* puck = Launch(kPowerPuck, {-5, kHeight, z}, {10, 0, 0});
        EXPECT_NE(puck, nullptr);
        for (int i = 0; puck && i < 60 && Velocity(puck).x > 9.0f; ++i)
            Frame();
        return puck;
    }

    static xVec3 Velocity(const zProjectile* puck)
    {
        xVec3 v{};
        puck->physicsEntity.GetVelocity(&v);
        return v;
    }
};

TEST_F(PuckReflectors, AnUpwardReflectDirectionSendsPucksFlatAlongItsGroundProjection)
{
    zPuckReflector* reflector = Make({{"reflectDirection", {{"x", 0}, {"y", 1}, {"z", 1}}}});
    ASSERT_NE(reflector, nullptr);
    EXPECT_NEAR(Gap(reflector->dir, {0, 0.70710677f, 0.70710677f}), 0.0f, 1e-5f) << "kept whole, made unit";
    EXPECT_NEAR(reflector->yawRange, 200.0f * 3.14159265f / 180.0f, 1e-5f) << "radians";

    zProjectileQXPuck* puck = Shoot();
    ASSERT_NE(puck, nullptr);
    EXPECT_FALSE(puck->projectileDied);
    EXPECT_NEAR(Gap(Velocity(puck), {0, 0, 10}), 0.0f, 1e-3f) << "flat along +z at its speed";
    EXPECT_LT(puck->currentAge, 0.1f) << "its age starts again";
    ASSERT_EQ(s_hits.size(), 1u) << "the reflector hits itself once";
    EXPECT_EQ(s_hits[0].from, reflector);
    EXPECT_FLOAT_EQ(s_hits[0].damage, 1.0f);
    EXPECT_EQ(s_hits[0].source, Sext::eHitSource::eHitSourcePUCK_POWERUP_ATTACK);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_GT(puck->GetPos().z, 2.0f);
    EXPECT_NEAR(puck->GetPos().y, kHeight, 1e-3f);
}

TEST_F(PuckReflectors, AnAimBeyondHalfTheYawRangeFromTheBounceLeavesThePlainBounce)
{
    // The plain bounce off the west face is straight back (-x); the aim (+z)
    // is 90 degrees from it.
    const struct
    {
        float yawRange; // degrees
        xVec3 after;
    } cases[] = {{200.0f, {0, 0, 10}}, {170.0f, {-10, 0, 0}}, {0.0f, {-10, 0, 0}}};
    // Each case 6 south of the one before, so that a puck sent north meets no other reflector.
    uint64_t uid = kReflector;
    float z = 20.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.yawRange) + " degrees");
        Make({{"yawRange", c.yawRange}, {"pos", {{"z", z -= 6.0f}}}}, uid++);
        const size_t before = s_hits.size();
        zProjectileQXPuck* puck = Shoot(z);
        ASSERT_NE(puck, nullptr);
        EXPECT_FALSE(puck->projectileDied) << "a refused reflection still bounces";
        EXPECT_NEAR(Gap(Velocity(puck), c.after), 0.0f, 1e-3f);
        EXPECT_GT(s_hits.size(), before) << "struck either way";
    }
}

TEST_F(PuckReflectors, CollisionOffLetsPucksThroughAndCollisionOnStopsThemAgain)
{
    zPuckReflector* reflector = Make(json::object());
    zEntEvent(nullptr, reflector, eEventCollisionOff, nullptr);
    zProjectileQXPuck* through = Shoot();
    EXPECT_NEAR(Gap(Velocity(through), {10, 0, 0}), 0.0f, 1e-3f);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_GT(through->GetPos().x, 2.0f) << "past the reflector";
    EXPECT_TRUE(s_hits.empty());
    through->SetToDie();

    zEntEvent(nullptr, reflector, eEventAppear, nullptr);
    zProjectileQXPuck* stopped = Shoot(0.0f);
    EXPECT_NEAR(Gap(Velocity(stopped), {0, 0, 10}), 0.0f, 1e-3f);
    EXPECT_EQ(s_hits.size(), 1u);
}

TEST_F(PuckReflectors, ATemplateInstanceTargetIsFollowedToItsPrimaryMemberOnceAndKept)
{
    // The member: a box 8 north of the reflector; the instance encloses it.
    zEntSimpleObj* member = SimpleBox(kFirstMember, {{"Pos", {{"x", 6}, {"y", kHeight}, {"z", 6}}}});
    ASSERT_NE(member, nullptr);
    assets.Record(kInstance, "TemplateInst",
                  {{"base", {{"id", kInstance}, {"baseFlags", 1}}}, {"widgetCount", 1}, {"childStartUID", kFirstMember}});
    auto* instance = assets.Activate<World::TemplateEntity>(kInstance);
    ASSERT_NE(instance, nullptr) << assets.reports;
    instance->Setup();
    ASSERT_EQ(instance->GetPrimaryMember(), member);

    zPuckReflector* reflector = Make({{"reflectTarget", kInstance}});
    EXPECT_EQ(reflector->reflectTarget, instance);
    xVec3 out{};
    reflector->CalculateReflectDirection({0, 0, 0}, &out);
    EXPECT_NEAR(Gap(out, {0.70710677f, 0, 0.70710677f}), 0.0f, 1e-5f) << "toward the member, flat";
    EXPECT_EQ(reflector->reflectTarget, member) << "kept from now on";
    reflector->CalculateReflectDirection({6, 5, 0}, &out);
    EXPECT_NEAR(Gap(out, {0, 0, 1}), 0.0f, 1e-5f);

    // No target, one that is not loaded, or one without a model to aim at:
    // the reflect direction.
    assets.Record(kInstance + 1, "Counter", {{"base", {{"id", kInstance + 1}, {"baseFlags", 1}}}});
    ASSERT_NE(assets.Activate<World::Entity>(kInstance + 1), nullptr) << assets.reports;
    uint64_t uid = kReflector;
    for (uint64_t target : {uint64_t(0), uint64_t(0xDEAD), kInstance + 1})
    {
        zPuckReflector* plain = Make({{"reflectTarget", target}, {"pos", {{"x", 20}}}}, ++uid);
        EXPECT_EQ(plain->reflectTarget != nullptr, target == kInstance + 1) << std::hex << target;
        plain->CalculateReflectDirection({6, 5, 0}, &out);
        EXPECT_NEAR(Gap(out, {0, 0, 1}), 0.0f, 1e-5f) << std::hex << target;
    }
}

TEST_F(PuckReflectors, AReflectorAimedAtAPuckButtonSendsTheHerosPuckOnToPressIt)
{
    owner.baseType = 85; // a player's puck presses buttons
    assets.Record(kButton, "HitButton",
                  {{"base", {{"id", kButton}, {"baseFlags", 1}}},
                   {"pos", {{"x", 0}, {"y", kHeight}, {"z", 8}}},
                   {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                   {"modelInstance", {{"modelPrototypeID", kBoxModel}}},
                   {"ButtonType", 3},
                   {"OnSidekick", true}});
    auto* button = assets.Activate<zHitButton>(kButton);
    ASSERT_NE(button, nullptr) << assets.reports;
    button->Setup();
    // Aimed along -z, but the target decides: toward the button's middle.
    Make({{"reflectTarget", kButton}, {"reflectDirection", {{"x", 0}, {"y", 0}, {"z", -1}}}, {"yawRange", 360.0}});
    zProjectileQXPuck* puck = Shoot();
    ASSERT_NE(puck, nullptr);
    EXPECT_GT(Velocity(puck).z, 9.0f) << "off north, toward the button";
    for (int i = 0; i < 60 && !button->pressed; ++i)
        Frame();
    EXPECT_TRUE(button->pressed);
    EXPECT_TRUE(puck->projectileDied) << "spent on the button";
}

// A carrier whose matrix the test sets.
class Carrier : public World::xOGEntity
{
public:
    Carrier() : xOGEntity(nullptr) {}
    xMat4x3* DriveGetCurMat(int) override { return &mat; }
    xMat4x3 mat = g_I3;
};

TEST_F(PuckReflectors, ACarriedReflectorTurnsItsDirectionWithItsCarrierAndItsBodyFollows)
{
    zPuckReflector* reflector = Make(json::object());
    Carrier carrier;
    carrier.mat.pos = {0, 0, 0};
    ASSERT_TRUE(reflector->DrivePrep(&carrier));
    // A quarter turn about y (+z to +x) and 3 along x.
    xMat4x3 turned = g_I3;
    xMat3x3Euler(&turned, 3.14159265f / 2, 0, 0);
    turned.pos = {3, 0, 0};
    reflector->DriveCauseMove(&turned, nullptr, nullptr, nullptr, false, false, 0.0f, kPuckFrame);
    const xMat4x3& mat = *reflector->GetAttachMat();
    EXPECT_NEAR(Gap(mat.pos, {3, kHeight, 0}), 0.0f, 1e-4f);
    EXPECT_NEAR(Gap(reflector->dir, {1, 0, 0}), 0.0f, 1e-4f) << "the direction turned with it";
    reflector->Update(kPuckFrame);
    const hkVector4& at = reflector->placed.body->getPosition();
    EXPECT_NEAR(Gap({at.x(), at.y(), at.z()}, mat.pos), 0.0f, 1e-4f) << "the body follows the model";

    zEntEvent(nullptr, reflector, eEventReset, nullptr);
    EXPECT_NEAR(Gap(reflector->dir, {0, 0, 1}), 0.0f, 1e-5f);
    EXPECT_NEAR(Gap(reflector->GetAttachMat()->pos, {0, kHeight, 0}), 0.0f, 1e-5f);
}

} // namespace zPuckReflectorTest
