// A goo-filled hero whose input also releases buttons, gives a stick offset
// and a remote or nunchuk swing, with a recording effects service (the jet's
// arc rows and alpha, the spray's placement), a recording combat service of
// the world objects (sphere explosions) and fixed boxes in the physics world
// standing for the objects the jet or the hero meets.
#pragma once

#include "Engine/Physics/HavokWorld.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpShape.h"
#include "Tests/Game/Hero/HeroActionsFixture.h"
#include "Tests/Game/Hero/HeroEventLog.h"

#include <map>
#include <string>
#include <vector>

namespace HeroActionTests {

class HoseInput : public HeroInput
{
public:
    bool Released(uint32_t action, bool, bool) override { return action == released; }
    xVec2 GetStickOffset(int, PadType) override { return offset; }
    xVec2 GetSwing2D(Sext::ePad pad, int& count) override
    {
        count = swingCount;
        return pad == swingPad ? swing : xVec2{};
    }
    bool IsGamecubeControllerEnabled() override { return gamecube; }

    uint32_t released = ~0u;
    xVec2 offset{};
    Sext::ePad swingPad = Sext::ePad::ePad_Primary;
    xVec2 swing{};
    int swingCount = 10;
    bool gamecube = false;
};

// The jet's rows and alpha as the arc effect would be told them.
class RecordingArcEffects : public zGameEffectsStandIn, public zGameEffectSpawnsStandIn
{
public:
    void ClearElectricArcRows(xBase*) override { rows.clear(); }
    void SetElectricArcRow(xBase*, int row, const xVec3& at) override { rows[row] = at; }
    void SetElectricArcRowsAlpha(xBase*, int from, float alpha) override { alphas.push_back({from, alpha}); }
    FX::zFXSpawn* PlacedSpawn(xBase* object) override { return reinterpret_cast<FX::zFXSpawn*>(object); }
    void SetSpawnMat(FX::zFXSpawn*, const xMat4x3& at) override { sprayAt.push_back(at.pos); }
    struct Alpha
    {
        int from;
        float alpha;
    };
    std::map<int, xVec3> rows;
    std::vector<Alpha> alphas;
    std::vector<xVec3> sprayAt;
};

class RecordingExplosions : public zWorldObjectCombatStandIn
{
public:
    struct Explosion
    {
        xBase* source;
        xVec3 centre;
        float radius, playerDamage, objectDamage, npcDamage, away, up;
        Sext::eHitSource hitSource;
        uint32_t flags;
    };
    void SphereDamage(xBase* source, const xVec3& centre, float radius, float playerDamage, float objectDamage,
                      float npcDamage, float away, float up, Sext::eHitSource hitSource, zHitTarget,
                      uint32_t flags, const xVec3*) override
    {
        explosions.push_back({source, centre, radius, playerDamage, objectDamage, npcDamage, away, up, hitSource,
                              flags});
    }
    // Pucks: the active count asked for, and each launch's direction.
    int NumActiveProjectiles(int32_t) override { return activeProjectiles; }
    void EmitProjectile(World::EntityHandleBase*, const zProjectileLaunchData& data, xBase* owner) override
    {
        launches.push_back({data.launchDirection, owner});
    }
    struct Launch
    {
        xVec3 direction;
        xBase* owner;
    };
    std::vector<Explosion> explosions;
    int activeProjectiles = 0;
    std::vector<Launch> launches;
};

class HeroHoseWorld : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        HeroTests::Log().clear();
        savedEffects = g_game.effects;
        savedSpawns = g_game.effectSpawns;
        g_game.effects = &effects;
        g_game.effectSpawns = &effects;
        g_worldObjectCombat.Install(&explosions);
    }
    void TearDown() override
    {
        // The world holds the boxes: taking them out lets them go.
        for (hkpRigidBody* body : bodies)
            xHavok_RemoveFromSimWorld(body);
        g_worldObjectCombat.Install(nullptr);
        g_game.effects = savedEffects;
        g_game.effectSpawns = savedSpawns;
        HeroActionsWorld::TearDown();
    }

    // The hero (on input `hoseInput`) goo-filled, standing in idle, its hose
    // given a watched arc and spray spawner.
    zQXPlayer* FilledHero()
    {
        MakeHero();
        hero->playerInput = &hoseInput;
        hero->SetGooState(eGoo_FilledWithGoo);
        Enter("Idle01");
        arc = Object(105, 0x0000010100000122ull);
        arc->eventFunc = HeroTests::Watch;
        spray = Object(259, 0xA5A5);
        spray->eventFunc = HeroTests::Watch;
        hero->hoseMode.hose = arc;
        hero->hoseMode.spray = spray;
        return hero;
    }
    // A fixed box standing for `object` in the physics world.
    hkpRigidBody* FixedBox(xBase* object, const xVec3& centre, const xVec3& half)
    {
        auto* shape = new hkpBoxShape(hkVector4(half.x, half.y, half.z), 0.0f);
        hkpRigidBody* body = xHavok_CreateRigidBody(shape, hkpMotion::MOTION_FIXED, 1.0f, 0.5f, 0.0f, eFixedLayer,
                                                    -1.0f, -1.0f, -1.0f, 0, 0);
        shape->removeReference();
        body->setPosition(hkVector4(centre.x, centre.y, centre.z));
        body->setUserData(reinterpret_cast<uintptr_t>(object));
        xHavok_AddToSimWorld(body);
        bodies.push_back(body);
        return body;
    }
    // Plays the current state to its end without entering it again; the state that follows.
    std::string PlayOn()
    {
        xAnimPlaySetState(&Layer(), Layer().State, Layer().State->Data->Duration - 0.001f);
        xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
        return StateName();
    }
    // The box out of the world (and gone).
    void RemoveBox(hkpRigidBody* body)
    {
        std::erase(bodies, body);
        xHavok_RemoveFromSimWorld(body);
    }
    // The events of one id an object received.
    static int Count(const xBase* to, uint32_t event)
    {
        int n = 0;
        for (const HeroTests::Got& got : HeroTests::Log())
            n += got.to == to && got.event == event;
        return n;
    }

    HoseInput hoseInput;
    RecordingArcEffects effects;
    RecordingExplosions explosions;
    zGameEffects* savedEffects = nullptr;
    zGameEffectSpawns* savedSpawns = nullptr;
    xBase* arc = nullptr;
    xBase* spray = nullptr;
    std::vector<hkpRigidBody*> bodies;
};

} // namespace HeroActionTests
