// The camera input read from a console pad through the human player input: a
// bare remote's D-pad is the camera stick, and the centring button's tap and
// hold reach a driving default camera.
#include "Game/Cameras/zCam.h"
#include "Game/Cameras/zCamFollow.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/Game/Players/PlayerInputFixture.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zCamPadInputTest {

using namespace zPlayerInputNS;
using CameraFixtures::GroupOnViewport;
using CameraFixtures::TestPlayers;

// A driving default camera that notes the centring and lock-on requests.
class RequestCamera : public zCamFollow
{
public:
    void create() override
    {
        zCamFollow::create();
        flags |= XCAM_DRIVING;
    }
    void CenterCamera() override { calls.push_back("center"); }
    void LockOnNPC(bool lock) override { calls.push_back(lock ? "lock" : "unlock"); }

    std::vector<std::string> calls;
};

class zCamOnAPad : public PlayerInputTest::Rig
{
protected:
    void SetUp() override
    {
        Rig::SetUp();
        Step();
        cameras.emplace(0);
        players.Place(0, {0, 0, 0}).padInput = &Human(0);
        camera.create();
        ASSERT_TRUE(cameras->group.transition_to(camera, nullptr, true, false));
    }
    void TearDown() override
    {
        cameras->group.reset();
        cameras.reset();
        Rig::TearDown();
    }

    // One frame: the pad holds `buttons`, then the manager reads its input.
    xVec2 Frame(uint32_t buttons)
    {
        Device(0).held = buttons;
        Step();
        cameras->manager.DoAnalogInput();
        return cameras->group.analog;
    }

    Fixtures::LogicWorld world; // the memory level the blend cameras come from
    std::optional<GroupOnViewport> cameras;
    TestPlayers players;
    RequestCamera camera;
    CameraFixtures::LevelScene level;
};

TEST_F(zCamOnAPad, ABareRemotesDpadTurnsTheCameraWithUpLookingDown)
{
    const uint32_t up = PlayerInputTest::Bit(IO::PAD_BUTTON_INDEX_UP);
    const uint32_t right = PlayerInputTest::Bit(IO::PAD_BUTTON_INDEX_RIGHT);
    xVec2 analog = Frame(up);
    EXPECT_EQ(analog.x, 0.0f);
    EXPECT_EQ(analog.y, -1.0f) << "up looks down unless inverted";
    zViewportSetInvertCameraControlVertical(0, true);
    analog = Frame(up | right);
    EXPECT_NEAR(analog.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(analog.y, std::sqrt(0.5f), 1e-6f);
    analog = Frame(0);
    EXPECT_EQ(analog.x, 0.0f);
    EXPECT_EQ(analog.y, 0.0f);
}

TEST_F(zCamOnAPad, TheCentringButtonCentresOnATapAndLocksOnWhileHeld)
{
    const uint32_t centre = FindButtonMapRow(GAMEACTION_QX_CENTERCAMERA, IO::PL_WII)->buttons;
    ASSERT_NE(centre, 0u);
    Frame(centre);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"unlock"})) << "the press starts the measurement";
    AdvanceMilliseconds(100.0);
    camera.calls.clear();
    Frame(0);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"center", "unlock"})) << "released within half a second";

    Frame(centre);
    AdvanceMilliseconds(600.0);
    camera.calls.clear();
    Frame(centre);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"lock"})) << "held past half a second";
    camera.calls.clear();
    Frame(0);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"unlock"})) << "let go";
}

} // namespace zCamPadInputTest
