// A moving platform to ride, for the world-object tests: the game's driven-link
// tree and platform services installed over the scene's duties, and a solid
// mechanism platform (a record the tools write) that slides 2 along x and
// turns a quarter about y over a second, then waits half a second. Frames run
// the platform's scene row and then the frame's rider moves, as the scene
// does.
#pragma once

#include "Core/x/xEnt.h"
#include "Core/x/xEntMotion.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Tests/fixtures/RenderAssetWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace WorldObjectTests {

class RidingPlatform
{
public:
    RidingPlatform() = default;
    RidingPlatform(const RidingPlatform&) = delete;
    RidingPlatform& operator=(const RidingPlatform&) = delete;
    ~RidingPlatform() { Remove(); }

    // The services in, and the platform `uid` of model `model` (a box
    // collision mesh makes it solid) made, filed in `scene` and set up.
    void Make(Fixtures::RenderAssetWorld& assets, zScene& scene, uint64_t uid, uint64_t model)
    {
        saved = zSceneSaveDuties();
        zSceneRestoreDuties({});
        zNeoDrivenLinkInstallSceneServices();
        zPlatformInstallSceneServices();
        zNeoDrivenLink::Init();
        installed = true;
        const nlohmann::json mech = {{"MechType", XENT_MECH_SLIDE_ROTATE},
                                     {"SlideAxis", 0},
                                     {"SlideDistance", 2},
                                     {"SlideDuration", 1},
                                     {"RotationAxis", 1},
                                     {"RotationDistance", 90},
                                     {"RotationDuration", 1},
                                     {"ReturnDelay", 0.5},
                                     {"MotionFlags", 0x80}};
        assets.Record(uid, "Platform",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"flags", 1},
                       {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                       {"modelInstance", {{"modelPrototypeID", model}}},
                       {"type", "Mech"},
                       {"Mech", mech}});
        platform = dynamic_cast<zPlatform*>(assets.Activate<World::Entity>(uid));
        ASSERT_NE(platform, nullptr) << assets.reports;
        scene.baseInfo[zPlatform::kType].PushBack(platform);
        filedIn = &scene;
        zPlatform_Setup(platform, &scene);
        ASSERT_NE(xEntFirstBody(platform), nullptr) << "a solid platform";
    }
    // The platform out of the scene and the services back as they were.
    void Remove()
    {
        if (filedIn && platform)
            filedIn->baseInfo[zPlatform::kType].Remove(platform);
        platform = nullptr;
        filedIn = nullptr;
        if (!installed)
            return;
        zNeoDrivenLink::Reset();
        zPlatformRemoveSceneServices();
        zNeoDrivenLinkRemoveSceneServices();
        zSceneRestoreDuties(saved);
        installed = false;
    }
    // One frame of the platform's scene row, then the frame's rider moves.
    void Frame(float dt)
    {
        const zSceneUpdateKind* row = zSceneFindUpdateKind(zPlatform::kType);
        ASSERT_TRUE(row && row->update);
        row->update(platform, filedIn, dt);
        zNeoDrivenLink::ProcessMoves(dt);
    }
    // A point in the platform's frame.
    xVec3 Local(const xVec3& at) const
    {
        xVec3 local;
        xMat4x3ToLocal(&local, &platform->Model()->Mat, &at);
        return local;
    }
    // The platform has slid most of its way and turned most of its quarter.
    void ExpectMoved() const
    {
        EXPECT_GT(platform->Model()->Mat.pos.x, 1.5f) << "the platform did slide";
        EXPECT_GT(std::fabs(platform->Model()->Mat.at.x), 0.9f) << "and turn";
    }

    zPlatform* platform = nullptr;

private:
    zScene* filedIn = nullptr;
    zSceneDutySet saved{};
    bool installed = false;
};

} // namespace WorldObjectTests
