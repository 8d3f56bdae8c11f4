// A world for the board hero's tests: the players' world with the game's
// physics world, a board hero bound to a "Player" record written by the tools
// (its own proxy on the player layer), a board input that reports a centre of
// balance as the game stick, floors of the physics world (fixed boxes of a
// gameplay surface, tilted or turning) standing for entities, a watched hero
// HUD and the happy music cue.
#pragma once

#include "Core/x/xBaseHavok.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Board/zBoardPlayer.h"
#include "Game/Board/zBoardPlayerPhysics.h"
#include "Game/Cameras/zCam.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Entities/zEnt.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpShape.h"
#include "Tests/Game/Hero/HeroContactFixture.h"
#include "Tests/Game/Hero/HeroEventLog.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace BoardTests {

// A balance board: its centre of balance (x sideways, y forward, -1..1) is
// the game stick, and it weighs what stands on it.
class BoardInput : public zPlayerInput
{
public:
    xVec2 GetStickOffset(int stick, PadType) override { return stick == 0 ? lean : xVec2{}; }
    float GetStickMag(int stick, PadType) override
    {
        return stick == 0 ? std::fmin(std::sqrt(lean.x * lean.x + lean.y * lean.y), 1.0f) : 0.0f;
    }
    float GetPadWeight() const override { return weight; }

    xVec2 lean{};
    float weight = 0.0f; // kg
};

class BoardWorld : public PlayerTests::PlayerWorld
{
protected:
    static constexpr float kFrame = 1.0f / 60.0f; // seconds

    void SetUp() override
    {
        PlayerWorld::SetUp();
        savedCamera = zViewportGetCamera(0).camGroup.mat;
        // The camera looks along +z: leaning forward is +z, right is -x.
        zViewportGetCamera(0).camGroup.mat.left = {1, 0, 0};
        zViewportGetCamera(0).camGroup.mat.up = {0, 1, 0};
        zViewportGetCamera(0).camGroup.mat.at = {0, 0, 1};
        HeroTests::Log().clear();
        zCombatClearRecentHits();
    }
    void TearDown() override
    {
        for (hkpRigidBody* body : bodies)
        {
            xHavok_RemoveFromSimWorld(body);
            body->removeReference();
        }
        bodies.clear();
        watched.Clear();
        zViewportGetCamera(0).camGroup.mat = savedCamera;
        // The combat system lists the heroes its update saw; they go with the test.
        zCombatSystemInit();
        PlayerWorld::TearDown();
    }

    // The board hero bound in `slot`, facing +z at `at`, on the board input.
    zBoardPlayer* MakeBoard(int slot = 0, xVec3 at = {0, 0, 0})
    {
        zBoardPlayer* board = BindPlayer<zBoardPlayer>(slot);
        EXPECT_EQ(board->characterController.controllerType, xHavokCharacterController::PROXY);
        board->playerInput = &input;
        if (World::xOGModel* model = board->Model())
        {
            model->Mat.left = {1, 0, 0};
            model->Mat.up = {0, 1, 0};
            model->Mat.at = {0, 0, 1};
            model->Mat.pos = at;
        }
        board->characterController.SetPosition(hkVector4(at.x, at.y + board->GetCharacterProxyYOffset(), at.z));
        board->frame->vel = {};
        board->frame->rot.angle = 0.0f;
        return board;
    }
    static hkpCharacterProxy* Proxy(zBoardPlayer* board) { return board->characterController.GetCharacterProxy(); }

    // An entity of a type that stands for a floor or a touched object; its
    // events are watched.
    zEnt* MakeEnt(uint32_t type) { return watched.Make(type); }
    // A gameplay surface of the friction (and type, damage) that the world keeps.
    Sext::SurfaceGamePlay* Surface(float friction, uint32_t type = 0, float damage = 0.0f)
    {
        auto surface = std::make_unique<Sext::SurfaceGamePlay>();
        surface->Friction = friction;
        surface->SurfaceType = type;
        surface->InstantDamageAmount = damage;
        surfaces.push_back(std::move(surface));
        return surfaces.back().get();
    }
    // A box body of the fixed layer standing for `object`, centred at
    // `centre`, turned by `pitch` radians about x.
    hkpRigidBody* Box(xBase* object, const hkVector4& centre, const hkVector4& halfExtents, float pitch = 0.0f,
                      hkpMotion::MotionType motion = hkpMotion::MOTION_FIXED)
    {
        auto* shape = new hkpBoxShape(halfExtents, 0.0f);
        hkpRigidBody* body =
            xHavok_CreateRigidBody(shape, motion, 1.0f, 0.5f, 0.0f, eFixedLayer, -1.0f, -1.0f, -1.0f, 0, 0);
        shape->removeReference();
        body->setPositionAndRotation(centre, hkQuaternion(hkVector4(1, 0, 0), pitch));
        body->setUserData(reinterpret_cast<uintptr_t>(object));
        xHavok_AddToSimWorld(body);
        body->addReference();
        bodies.push_back(body);
        return body;
    }
    // A flat floor entity of a friction, its top at y = 0 around the origin.
    zEnt* Floor(float friction, float halfSize = 50.0f)
    {
        zEnt* floor = MakeEnt(QX_RTTID_SIMPLE_OBJECT);
        floor->pSurface = Surface(friction);
        Box(floor, hkVector4(0, -0.5f, 0), hkVector4(halfSize, 0.5f, halfSize));
        return floor;
    }
    // One frame of the board hero and of the physics world.
    void Step(zBoardPlayer* board, float dt = kFrame)
    {
        zPlayerUpdate(board, &scene, dt);
    }
    static float HorizontalSpeed(const zBoardPlayer* board)
    {
        return std::hypot(board->frame->vel.x, board->frame->vel.z);
    }

    BoardInput input;
    xMat4x3 savedCamera{};
    HeroTests::WatchedEnts watched;
    std::vector<hkpRigidBody*> bodies;
    std::vector<std::unique_ptr<Sext::SurfaceGamePlay>> surfaces;
};

} // namespace BoardTests
