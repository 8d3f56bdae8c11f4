// The camera group: the time bias's ease in and out, switches that cut and
// that blend (reversed, nested, refused, out of blend cameras), the frame step,
// the shake and what reaches the renderer, and the camera's phantom.
#include "Core/x/xMath.h"
#include "Engine/Graphics/View.h"
#include "Game/Cameras/iCamera.h"
#include "Game/Cameras/xCamBlend.h"
#include "Game/Cameras/xCamGroup.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zMain.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Tests/Core/x/xMemLevelFixture.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace xCamGroupTest {

using CameraFixtures::GroupOnViewport;
using CameraFixtures::TestCamera;

constexpr float kStep = 0.125f;

TEST(xCamTimeBias, EasesInAndOutOverItsTime)
{
    xCamTimeBias bias;
    bias.blendTime = 0.5f;
    bias.Start(0);
    const struct
    {
        float bias;
        bool active;
    } steps[] = {{0.125f, true}, {0.5f, true}, {0.875f, true}, {1.0f, false}};
    for (const auto& s : steps)
    {
        bias.Update(kStep);
        EXPECT_FLOAT_EQ(bias.GetBias(), s.bias) << "at " << bias.time << " s";
        EXPECT_EQ(bias.IsActive(), s.active) << bias.time;
        EXPECT_EQ(bias.DidComplete(), !s.active) << bias.time;
    }
    // Turned back, the time left becomes the time run.
    bias.time = 0.2f;
    bias.Reverse();
    EXPECT_FLOAT_EQ(bias.time, 0.3f);
    EXPECT_FLOAT_EQ(bias.GetBias(), 1.0f - 2.0f * 0.4f * 0.4f);
    bias.time = 0.7f;
    bias.Reverse();
    EXPECT_EQ(bias.time, 0.0f) << "not below 0";
}

class xCamGroupFixture : public xMemLevelTest
{
protected:
    void SetUp() override
    {
        xMemLevelTest::SetUp();
        cameras.emplace(0);
        for (int i = 0; i < 6; ++i)
            cams.emplace_back(0xA0 + i, xVec3{float(i), 0, 0});
        for (TestCamera& cam : cams)
            cam.cfg_common.blend_time = 0.5f;
    }
    void TearDown() override
    {
        cameras.reset();
        xMemLevelTest::TearDown();
    }

    xCamGroup& Group() { return cameras->group; }
    void Update(float dt) { Group().update(scene, dt); }
    // Camera i becomes the primary as a cut.
    void CutTo(int i) { ASSERT_TRUE(Group().transition_to(cams[i], nullptr, true, false)); }
    // A switch with parameters but no transition object: a blend over the
    // camera's own blend time (without parameters a switch is a cut).
    bool BlendTo(int i)
    {
        const xCamTransitionParams params{};
        return Group().transition_to(cams[i], &params, false, false);
    }
    xCamBlend* PrimaryBlend() { return dynamic_cast<xCamBlend*>(Group().primary); }
    int FreeBlends()
    {
        int free = 0;
        for (xCamBlend* blend : Group().blend_cam)
            free += blend && !blend->group;
        return free;
    }

    std::optional<GroupOnViewport> cameras;
    std::vector<TestCamera> cams;
    zScene scene;
};

TEST_F(xCamGroupFixture, ABlendRunsItsTimeThenGivesWayToTheDestination)
{
    CutTo(0);
    Update(kStep);
    ASSERT_TRUE(BlendTo(1));
    xCamBlend* blend = PrimaryBlend();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->owner, kCamOwnerBlend);
    EXPECT_EQ(blend->src, &cams[0]);
    EXPECT_EQ(blend->dst, &cams[1]);
    for (int i : {0, 1})
    {
        EXPECT_TRUE(cams[i].Started()) << i;
        EXPECT_EQ(cams[i].group_flags, XCAM_GROUP_BLENDING) << i;
        EXPECT_EQ(cams[i].blender, blend) << i;
    }
    // The group's matrix follows the blend of the two positions (x 0 and 1).
    const float weights[] = {0.125f, 0.5f, 0.875f, 1.0f};
    for (float w : weights)
    {
        Update(kStep);
        EXPECT_EQ(Group().primary, blend) << "the blend runs until its next frame finds it done";
        EXPECT_NEAR(Group().mat.pos.x, w, 1e-5f);
    }
    EXPECT_EQ(blend->get_next(), &cams[1]);
    Update(kStep);
    EXPECT_EQ(Group().primary, &cams[1]);
    EXPECT_FALSE(cams[0].Started()) << "the source stops";
    EXPECT_EQ(cams[0].group, nullptr);
    EXPECT_TRUE(cams[1].Started());
    EXPECT_EQ(cams[1].group_flags, 0);
    EXPECT_EQ(cams[1].blender, nullptr);
    EXPECT_EQ(blend->group, nullptr) << "its blend camera is free again";
    EXPECT_EQ(FreeBlends(), 4);
}

TEST_F(xCamGroupFixture, SwitchingBackMidBlendReversesItAndStopsTheOtherCamera)
{
    CutTo(0);
    ASSERT_TRUE(BlendTo(1));
    xCamBlend* blend = PrimaryBlend();
    ASSERT_NE(blend, nullptr);
    Update(0.2f);
    EXPECT_NEAR(blend->bias->GetBias(), 2 * 0.4f * 0.4f, 1e-6f);
    // Back to the source: the same blend turns round.
    ASSERT_TRUE(BlendTo(0));
    EXPECT_EQ(Group().primary, blend);
    EXPECT_EQ(blend->src, &cams[1]);
    EXPECT_EQ(blend->dst, &cams[0]);
    EXPECT_FLOAT_EQ(blend->timeBias.time, 0.3f);
    // The other camera's weight walks back to 0 while the first wins again.
    Update(0.1f);
    EXPECT_NEAR(1.0f - blend->bias->GetBias(), 2 * 0.2f * 0.2f, 1e-5f);
    Update(0.1f);
    EXPECT_LT(1.0f - blend->bias->GetBias(), 0.5f);
    EXPECT_TRUE(blend->bias->DidComplete());
    Update(kStep);
    EXPECT_EQ(Group().primary, &cams[0]);
    EXPECT_FALSE(cams[1].Started()) << "the camera blended away from stops";
    EXPECT_TRUE(cams[0].Started());
}

TEST_F(xCamGroupFixture, ThirdCameraNestsAndAFifthSwitchWithAllBlendsBusyCuts)
{
    CutTo(0);
    ASSERT_TRUE(BlendTo(1));
    xCamBlend* first = PrimaryBlend();
    ASSERT_TRUE(BlendTo(2));
    xCamBlend* second = PrimaryBlend();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->src, first) << "the running blend is the new blend's source";
    EXPECT_EQ(second->dst, &cams[2]);
    EXPECT_EQ(first->blender, second);
    ASSERT_TRUE(BlendTo(3));
    ASSERT_TRUE(BlendTo(4));
    EXPECT_EQ(FreeBlends(), 0);
    // No blend camera left: a cut, which stops everything blending.
    ASSERT_TRUE(BlendTo(5));
    EXPECT_EQ(Group().primary, &cams[5]);
    EXPECT_TRUE(cams[5].Started());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(cams[i].Started()) << i;
    EXPECT_EQ(FreeBlends(), 4);
}

TEST_F(xCamGroupFixture, RefusedSwitchesLeaveThePrimaryRunning)
{
    // Before create: refused.
    xCamGroup unmade;
    EXPECT_FALSE(unmade.transition_to(cams[0], nullptr, true, true));
    EXPECT_FALSE(cams[0].Started());

    CutTo(0);
    Update(kStep);
    // Another camera of the primary's owner, without a cut: refused and stopped.
    TestCamera sameOwner(cams[0].owner);
    sameOwner.start();
    sameOwner.transitionID = 9;
    EXPECT_FALSE(Group().transition_to(sameOwner, nullptr, false, false));
    EXPECT_FALSE(sameOwner.Started());
    EXPECT_EQ(sameOwner.transitionID, 0u);
    // The primary itself without a cut: refused, and it runs on.
    EXPECT_FALSE(Group().transition_to(cams[0], nullptr, false, false));
    EXPECT_EQ(Group().primary, &cams[0]);
    EXPECT_TRUE(cams[0].Started());
    // With a cut the same owner is taken.
    EXPECT_TRUE(Group().transition_to(sameOwner, nullptr, true, false));
    EXPECT_EQ(Group().primary, &sameOwner);
    Group().reset();
}

TEST_F(xCamGroupFixture, ACutKeepsThePlaceAndAForcedSwitchRestartsThePrimary)
{
    CutTo(3);
    Update(kStep);
    EXPECT_EQ(Group().mat.pos, (xVec3{3, 0, 0}));
    cams[3].calls.clear();
    // A cut to a camera of no blend time: the new camera starts where the old
    // one stood, at the default field of view.
    cams[4].cfg_common.blend_time = 0.0f;
    Group().fov_default = 1.25f;
    ASSERT_TRUE(BlendTo(4));
    EXPECT_EQ(Group().primary, &cams[4]);
    EXPECT_EQ(cams[4].mat.pos, (xVec3{3, 0, 0}));
    EXPECT_EQ(cams[4].fov, 1.25f);
    EXPECT_EQ(cams[3].calls, std::vector<std::string>{"stop"});
    // Not forced, the primary again changes nothing; forced, it restarts.
    cams[4].calls.clear();
    EXPECT_TRUE(Group().transition_to(cams[4], nullptr, true, false));
    EXPECT_TRUE(cams[4].calls.empty());
    EXPECT_TRUE(Group().transition_to(cams[4], nullptr, true, true));
    EXPECT_EQ(cams[4].calls, (std::vector<std::string>{"stop", "start"}));
}

TEST_F(xCamGroupFixture, TheFrameStepRunsThePrimaryAndTakesItsMatrixAndFieldOfView)
{
    CutTo(2);
    cams[2].calls.clear();
    cams[2].fov = 0.9f;
    Group().SetAnalogData({0.25f, -0.5f});
    Update(kStep);
    EXPECT_EQ(cams[2].calls, (std::vector<std::string>{"pre", "update", "post", "final"}));
    EXPECT_EQ(cams[2].analog.x, 0.25f);
    EXPECT_EQ(cams[2].analog.y, -0.5f);
    EXPECT_EQ(Group().mat.pos, (xVec3{2, 0, 0}));
    EXPECT_EQ(Group().fov, 0.9f);
    EXPECT_EQ(Group().coll_atXZ, (xVec3{0, 0, 1}));
    EXPECT_EQ(Group().GetPrimaryCameraFlags(), XCAM_STARTED);
    // A reset lets the primary go and puts the matrices back.
    Group().reset();
    EXPECT_EQ(Group().primary, nullptr);
    EXPECT_FALSE(cams[2].Started());
    EXPECT_EQ(Group().mat.pos, (xVec3{0, 0, 0}));
    EXPECT_EQ(Group().fov, Group().fov_default);
}

TEST_F(xCamGroupFixture, ASharedGroupUsesTheOtherGroupsHandOver)
{
    xCamGroup shared;
    shared.create(&Group());
    EXPECT_TRUE(shared.isExternalICam);
    EXPECT_EQ(shared.iCam, Group().iCam);
    EXPECT_EQ(shared.viewport, Group().viewport);
    EXPECT_EQ(shared.fov_default, Group().iCam->fov);
    shared.destroy();
    EXPECT_EQ(shared.iCam, nullptr);
    // The owner's hand-over lives on.
    ASSERT_NE(Group().iCam, nullptr);
    Group().iCam->SetFOV(1.0f);
    EXPECT_EQ(Group().iCam->fov, 1.0f);
}

// --- Shake -----------------------------------------------------------------------

// How far the shaken matrix lies from the unshaken one along its right and up
// axes.
xVec2 ShakeOffset(const xCamShake& shake, const xMat4x3& m)
{
    const xVec3 d = shake.mat.pos - m.pos;
    return {d.dot(m.left), d.dot(m.up)};
}

const xMat4x3 kShakeBase = {{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0}, {0, 0, 0}, 0};

TEST(xCamShake, ForeverNeitherFadesNorEndsAndAFiniteShakeFades)
{
    // Each swing lasts 1 s; at half a swing the offset is cycleTime / cycleMax =
    // 0.5 times the fade times magnitude (2, give or take the jitter of 0.05).
    for (const float maxTime : {FLT_MAX, 100.0f})
    {
        xCamShake shake;
        shake.Start(maxTime, 2.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
        for (const float at : {0.5f, 90.5f})
        {
            while (shake.elapsedTime + 1e-3f < at)
                shake.Update(at - shake.elapsedTime > 0.5f ? 0.5f : at - shake.elapsedTime, kShakeBase);
            ASSERT_TRUE(shake.isActive) << maxTime;
            const float fade = maxTime == FLT_MAX ? 1.0f : (maxTime - at) / maxTime;
            const float offset = std::fabs(ShakeOffset(shake, kShakeBase).x);
            EXPECT_NEAR(offset, 0.5f * fade * 2.0f, 0.5f * fade * 0.05f + 1e-3f) << maxTime << " at " << at;
            EXPECT_NEAR(ShakeOffset(shake, kShakeBase).y, 0.0f, 1e-5f) << "a horizontal swing";
        }
    }
    xCamShake shake;
    shake.Start(1.0f, 2.0f, 0.25f, 0.0f, 0.0f, nullptr, nullptr, true);
    shake.Update(0.6f, kShakeBase);
    EXPECT_TRUE(shake.isActive);
    shake.Update(0.6f, kShakeBase);
    EXPECT_FALSE(shake.isActive) << "past its time";
}

TEST(xCamShake, APlayerBeyondTheRadiusFeelsNothing)
{
    const xVec3 epicentre = {0, 0, 0};
    const struct
    {
        xVec3 player;
        bool felt;
    } cases[] = {{{3, 0, 0}, true}, {{6, 0, 0}, false}};
    for (const auto& c : cases)
    {
        xCamShake shake;
        shake.Start(FLT_MAX, 2.0f, 1.0f, 1.0f, 5.0f, &epicentre, &c.player, true);
        shake.Update(0.5f, kShakeBase);
        const float offset = std::fabs(ShakeOffset(shake, kShakeBase).y);
        if (c.felt)
            EXPECT_NEAR(offset, 0.5f * 2.0f * 0.4f * 0.4f, 0.05f) << "faded by (1 - d / radius)^2";
        else
        {
            EXPECT_EQ(offset, 0.0f);
            EXPECT_NEAR(shake.mat.at.x, kShakeBase.at.x, 1e-6f);
            EXPECT_NEAR(shake.mat.left.y, kShakeBase.left.y, 1e-6f) << "no roll";
        }
    }
}

TEST(xCamShake, NoSwingTimeMeansNoSwingAndNoTimeMeansNoShake)
{
    // A swing time of 0 or less: the matrix stays unshaken, the time still runs.
    for (const float cycle : {0.0f, -1.0f})
    {
        xCamShake shake;
        shake.Start(1.0f, 2.0f, cycle, 3.0f, 0.0f, nullptr, nullptr, false);
        shake.Update(0.5f, kShakeBase);
        ASSERT_TRUE(shake.isActive) << cycle;
        EXPECT_EQ(std::memcmp(&shake.mat, &kShakeBase, sizeof kShakeBase), 0) << cycle;
        shake.Update(0.6f, kShakeBase);
        EXPECT_FALSE(shake.isActive) << cycle;
    }
    // A swing too short to count down one at a time still ends its frame.
    xCamShake tiny;
    tiny.Start(1.0f, 2.0f, 1e-30f, 0.0f, 0.0f, nullptr, nullptr, false);
    tiny.Update(0.5f, kShakeBase);
    EXPECT_LE(tiny.cycleTime, tiny.cycleMax);
    // No time, or less: over at once.
    for (const float time : {0.0f, -2.0f})
    {
        xCamShake shake;
        shake.Start(time, 2.0f, 1.0f, 0.0f, 0.0f, nullptr, nullptr, false);
        EXPECT_FALSE(shake.isActive) << time;
    }
}

TEST_F(xCamGroupFixture, TheGroupKeepsItsMatrixUnshakenAndTheRendererGetsTheShake)
{
    CutTo(1);
    zCam& manager = cameras->manager;
    manager.FXShake(FLT_MAX, 2.0f, 1.0f, 0.5f, 0.0f, nullptr, nullptr, false);
    ASSERT_TRUE(Group().shake.isActive);
    Update(0.5f);
    EXPECT_EQ(Group().mat.pos, (xVec3{1, 0, 0})) << "unshaken";
    EXPECT_GT(std::fabs(Group().shake.mat.pos.x - 1.0f), 0.9f) << "shaken half a swing";
    Group().RefreshRawCamera(false);
    EXPECT_EQ(std::memcmp(&Group().iCam->frame, &Group().shake.mat, sizeof(xMat4x3)), 0);
    EXPECT_FLOAT_EQ(cameras->viewport.cameraMat.GetPos().data[0], Group().shake.mat.pos.x);
    // A shake of no time switches it off; the renderer gets the plain matrix.
    manager.FXShake(0.0f, 2.0f, 1.0f, 0.5f, 0.0f, nullptr, nullptr, false);
    EXPECT_FALSE(Group().shake.isActive);
    Group().RefreshRawCamera(false);
    EXPECT_EQ(std::memcmp(&Group().iCam->frame, &Group().mat, sizeof(xMat4x3)), 0);
}

// --- The hand-over to the renderer --------------------------------------------------

TEST(iCamera, TheMatrixGoesOverRowByRowAndTheFieldOfViewAsTheRendererTakesIt)
{
    Graphics::Viewport viewport{Graphics::Viewport::VIEWPORT_3D};
    iCamera camera;
    camera.SetViewport(&viewport);
    xMat4x3 m{};
    m.left = {1, 2, 3};
    m.up = {4, 5, 6};
    m.at = {7, 8, 9};
    m.pos = {10, 11, 12};
    camera.SetMatrix(m);
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(viewport.cameraMat.v[col].data[row], float(row * 3 + col + 1)) << row << ", " << col;
    }
    // The field of view is the picture's vertical angle: its height at unit
    // distance is 2 tan(fov / 2), its width 0.75 of that.
    const struct
    {
        float degrees, height;
    } angles[] = {{90.0f, 2.0f}, {60.0f, 1.1547005f}, {99.0f, 2.3416991f}, {30.0f, 0.5358984f}, {150.0f, 7.4641016f}};
    for (const auto& a : angles)
    {
        const float fov = a.degrees * 0.017453292f;
        camera.SetFOV(fov);
        EXPECT_EQ(camera.fov, fov) << a.degrees;
        EXPECT_NEAR(viewport.height, a.height, a.height * 2e-6f) << a.degrees;
        EXPECT_NEAR(viewport.width / viewport.height, 0.75f, 1e-6f) << a.degrees;
        EXPECT_EQ(viewport.projMode, Graphics::Viewport::PROJ_PERSP) << a.degrees;
    }
}

TEST(iCamera, WithoutAViewportEveryThreeDViewportOfTheScreenViewTakesIt)
{
    Graphics::ScreenView* view = Graphics::HackGetScreenView();
    Graphics::Viewport a{Graphics::Viewport::VIEWPORT_3D}, b{Graphics::Viewport::VIEWPORT_3D},
        ui{Graphics::Viewport::VIEWPORT_UI};
    for (Graphics::Viewport* viewport : {&a, &ui, &b})
        view->AddViewport(viewport);
    iCamera camera;
    xMat4x3 m = kShakeBase;
    m.pos = {5, 6, 7};
    camera.SetMatrix(m);
    camera.SetFOV(1.0f);
    for (Graphics::Viewport* viewport : {&a, &ui, &b})
        Util::NodeList<Graphics::Viewport>::Unlink(viewport);
    EXPECT_EQ(a.cameraMat.GetPos().data[0], 5.0f);
    EXPECT_EQ(b.cameraMat.GetPos().data[2], 7.0f);
    EXPECT_EQ(ui.cameraMat.GetPos().data[0], 0.0f) << "user-interface viewports keep their camera";
    for (Graphics::Viewport* viewport : {&a, &b})
        EXPECT_NEAR(2.0f * std::atan(viewport->height / 2.0f), 1.0f, 1e-5f) << "the camera's own field of view";
    EXPECT_NE(ui.height, a.height) << "user-interface viewports keep their projection";
}

TEST_F(xCamGroupFixture, TheFieldOfViewGoesOverWhenItChangesOrWhenForced)
{
    Graphics::Viewport& viewport = cameras->viewport;
    EXPECT_NEAR(2.0f * std::atan(viewport.height / 2.0f), Group().fov_default, 1e-5f)
        << "create hands over the configured field of view";
    Group().fov = Group().iCam->fov;
    viewport.height = 2.0f;
    Group().RefreshRawCamera(false);
    EXPECT_EQ(viewport.height, 2.0f) << "unchanged: not handed over again";
    Group().RefreshRawCamera(true);
    EXPECT_NE(viewport.height, 2.0f);
    Group().fov = 0.5f;
    Group().RefreshRawCamera(false);
    EXPECT_EQ(Group().iCam->fov, 0.5f);
}

// --- Phantom --------------------------------------------------------------------------

class xCamPhantom : public Fixtures::PhysicsWorld
{
};

TEST_F(xCamPhantom, ABoxAtTheCameraMarkedForTriggersFollowsIt)
{
    xCamGroup group;
    group.mat.pos = {1, 2, 3};
    group.CreatePhantom();
    hkpAabbPhantom* phantom = group.phantomCamera;
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->getWorld(), xHavok_GetWorld());
    EXPECT_EQ(phantom->getProperty(xCamGroup::kCameraPhantomProperty).getInt(), 1);
    EXPECT_EQ(phantom->getCollisionFilterInfo(), 0u);
    EXPECT_NEAR(phantom->getAabb().m_min.x(), 0.95f, 1e-6f);
    EXPECT_NEAR(phantom->getAabb().m_max.z(), 3.05f, 1e-6f);
    // The unshaken camera position each frame.
    group.mat.pos = {-4, 0, 6};
    group.shake.isActive = true;
    group.shake.mat.pos = {100, 100, 100};
    group.UpdatePhantom();
    EXPECT_NEAR(phantom->getAabb().m_min.x(), -4.05f, 1e-6f);
    EXPECT_NEAR(phantom->getAabb().m_max.y(), 0.05f, 1e-6f);
    // It leaves the world with the group.
    group.destroy();
    EXPECT_EQ(group.phantomCamera, nullptr);
}

} // namespace xCamGroupTest
