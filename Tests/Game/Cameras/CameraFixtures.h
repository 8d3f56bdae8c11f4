// What the camera tests share: a camera that records its calls and stands
// where the test puts it, a viewport's camera group made on a render viewport
// of its own, and players the test places and gives input.
#pragma once

#include "Core/x/xGameServices.h"
#include "Engine/Graphics/Viewport.h"
#include "Game/Cameras/xCam.h"
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamFollow.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInputAI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CameraFixtures {

// A camera at `position`, looking along +z, that notes its calls by name.
class TestCamera : public xCam
{
public:
    explicit TestCamera(uint64_t ownerID = 0, xVec3 where = {0, 0, 0}) : position(where)
    {
        create();
        owner = ownerID;
        fov = 1.0f;
    }

    void start() override
    {
        calls.push_back("start");
        xCam::start();
    }
    void stop() override
    {
        calls.push_back("stop");
        xCam::stop();
    }
    void pre_update(xScene&) override { calls.push_back("pre"); }
    void update(xScene&, float dt) override
    {
        calls.push_back("update");
        updatedFor += dt;
        mat = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, position, 0};
        coll_mat = mat;
    }
    void post_update(xScene&) override { calls.push_back("post"); }
    void FinalAdjust(float) override { calls.push_back("final"); }

    bool Started() const { return (flags & XCAM_STARTED) != 0; }

    xVec3 position;
    float updatedFor = 0.0f; // seconds of updates
    std::vector<std::string> calls;
};

// Viewport `index`'s camera group created (its own iCamera on `viewport`, its
// blend cameras in the current memory level), destroyed and cleared at the end.
struct GroupOnViewport
{
    explicit GroupOnViewport(int index = 0) : manager(zViewportGetCamera(index)), group(manager.camGroup)
    {
        group = xCamGroup();
        group.viewportIndex = index;
        group.viewport = &viewport;
        group.create(nullptr);
    }
    ~GroupOnViewport()
    {
        group.destroy();
        group = xCamGroup();
        manager.follow_cam = nullptr;
    }

    Graphics::Viewport viewport{Graphics::Viewport::VIEWPORT_3D};
    zCam& manager;
    xCamGroup& group;
};

// A level's scene made current, with camera control on and neither stick
// axis inverted; the previous scene and the settings are put back at the end.
struct LevelScene
{
    LevelScene()
    {
        saved = globals.sceneCur;
        globals.sceneCur = &scene;
        scene.sceneID = 0x4C563031; // 'LV01'
        Defaults();
    }
    ~LevelScene()
    {
        globals.sceneCur = saved;
        Defaults();
    }
    static void Defaults()
    {
        globals.cameraControlOff = false;
        zViewportSetInvertCameraControlVertical(-1, false);
        zViewportSetInvertCameraControlHorizontal(-1, false);
    }

    zScene scene;
    zScene* saved = nullptr;
};

// A computer player's input (its sticks are the AI input's) whose centring
// button answers the tap-or-hold status the test sets, recording the action
// asked about, on the accessory the test says is enabled.
class CameraInput : public zPlayerInputAI
{
public:
    bool TapHold(zPlayerInputNS::TapHoldStatus& status, uint32_t action) override
    {
        tapHoldAction = action;
        status = tapHold;
        return status != zPlayerInputNS::TapHold_Undetermined;
    }
    bool IsWiiClassicControllerEnabled() override { return classic; }
    bool IsGamecubeControllerEnabled() override { return gamecube; }

    zPlayerInputNS::TapHoldStatus tapHold = zPlayerInputNS::TapHold_Undetermined;
    uint32_t tapHoldAction = 0; // the last action asked about
    bool classic = false;
    bool gamecube = false;
};

// Players 0 to 3 as the test sets them; each exists while `present`.
class TestPlayers : public zPlayerQueriesNone
{
public:
    struct PlayerState
    {
        bool present = false;
        bool hidden = false;
        int viewport = 0;
        xMat4x3 model = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};
        xVec3 floor{};
        float lastGoodY = 0.0f;
        xVec3 aim{};
        uint32_t flags = 0x10000; // the camera's focus
        bool controlOff = false;
        bool cheat = false;
        bool ai = false;
        bool cameraIgnored = false;
        bool autoMoving = false;
        float hitPoints = 10.0f;
        bool hasInput = true;
        CameraInput input;               // analog[1] is the camera stick
        zPlayerInput* padInput = nullptr; // when set, the input answered instead
        xCam* defaultCamera = nullptr;
    };

    TestPlayers() { zSetPlayerQueries(this); }
    ~TestPlayers() override { zSetPlayerQueries(nullptr); }

    // Player i at `position` (its model's and its last good height's).
    PlayerState& Place(int i, const xVec3& position)
    {
        PlayerState& p = players[i];
        p.present = true;
        p.model.pos = position;
        p.floor = position;
        p.lastGoodY = position.y;
        p.aim = position;
        return p;
    }

    xBase* Player(int i) const override { return Present(i) ? &objects[i] : nullptr; }
    bool IsHidden(int i) const override { return !Present(i) || players[i].hidden; }
    int ViewportIndex(int i) const override { return Present(i) ? players[i].viewport : -1; }
    bool CheatMode(int i) const override { return Present(i) && players[i].cheat; }
    bool IsAI(int i) const override { return Present(i) && players[i].ai; }
    bool ModelPosition(int i, xVec3& p) const override
    {
        if (!Present(i))
            return false;
        p = players[i].model.pos;
        return true;
    }
    bool CombatHitPoints(int i, float& current, float& maximum) const override
    {
        if (!Present(i))
            return false;
        current = players[i].hitPoints;
        maximum = 10.0f;
        return true;
    }
    bool ModelMatrix(int i, xMat4x3& m) const override
    {
        if (!Present(i))
            return false;
        m = players[i].model;
        return true;
    }
    bool FloorPosition(int i, xVec3& p) const override
    {
        if (!Present(i))
            return false;
        p = players[i].floor;
        return true;
    }
    float LastGoodY(int i) const override { return Present(i) ? players[i].lastGoodY : 0.0f; }
    bool PositionToTarget(int i, xVec3& p) const override
    {
        if (!Present(i))
            return false;
        p = players[i].aim;
        return true;
    }
    uint32_t PlayerFlags(int i) const override { return Present(i) ? players[i].flags : 0; }
    bool ControlOff(int i) const override { return !Present(i) || players[i].controlOff; }
    bool IsCameraIgnored(int i) const override { return Present(i) && players[i].cameraIgnored; }
    bool AutoMoving(int i) const override { return Present(i) && players[i].autoMoving; }
    xCam* DefaultCamera(int i) const override { return Present(i) ? players[i].defaultCamera : nullptr; }
    zPlayerInput* PlayerInput(int i) const override
    {
        if (!Present(i) || !players[i].hasInput)
            return nullptr;
        return players[i].padInput ? players[i].padInput : &players[i].input;
    }

    mutable PlayerState players[4];

private:
    static bool Valid(int i) { return i >= 0 && i < 4; }
    bool Present(int i) const { return Valid(i) && players[i].present; }
    // The players' objects: the cameras only ask whether a player is there.
    mutable xBase objects[4] = {xBase(nullptr), xBase(nullptr), xBase(nullptr), xBase(nullptr)};
};

} // namespace CameraFixtures
