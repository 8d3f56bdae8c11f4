// The villain's reticle object: made from its record, it finds its widget at
// set-up, shows only with a loaded movie while the villain shows its reticle,
// calls the movie's eye and rim functions only on a change, and passes
// "Visible" and "Invisible" on to the widget.
#include "Game/Players/zGrumwickReticle.h"

#include "Core/x/xGameServices.h"
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zGrumwickReticleTest {

using namespace PlayerTests;

// Play and InvokeASFunc append to one list, so a test can compare the order of calls across both.
// Only the function's name is kept, without its arguments. SetCurrentPads and SetASVariable leave
// no trace in the list.
class RecordingMovie : public zScaleform
{
public:
    void SetCurrentPads(int) override {}
    void Play() override { calls.push_back("play"); }
    bool IsStopped() const override { return false; }
    void SetASVariable(const char*, int) override {}
    void InvokeASFunc(const char* name, unsigned, const char* const*) override { calls.push_back(name); }
    std::vector<std::string> calls;
};

class FakeWidgets : public zPointerFlashWidgetsStandIn
{
public:
    // The match is by pointer, so the movie is found only through the exact object set here as the
    // widget. While that field is null, a null query would match as well.
    zScaleform* MovieOf(xBase* w) override { return w == widget ? &movie : nullptr; }
    bool Loaded(zScaleform*) override { return loaded; }
    xBase* widget = nullptr;
    RecordingMovie movie;
    bool loaded = true;
};

class Reticle : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        g_pointerFlashWidgets.Install(&widgets);
        widgets.widget = Direction(0x8100, {});
        // scaleformReticle holds 0x8100, the id of the object created as the widget, so the set-up
        // event can find that same object.
        assets.Record(0x8200, "GrumwickReticle",
                      {{"base", {{"id", 0x8200}, {"baseFlags", 1}}}, {"scaleformReticle", 0x8100}});
        reticle = dynamic_cast<zGrumwickReticle*>(assets.Activate<World::Entity>(0x8200));
        ASSERT_NE(reticle, nullptr) << assets.reports;
    }
    // The global was given a pointer to a member of this fixture, so it is cleared here before the
    // fixture is destroyed; a later test would otherwise reach a dead object.
    void TearDown() override
    {
        g_pointerFlashWidgets.Install(nullptr);
        CommonPlayerWorld::TearDown();
    }
    void Send(uint32_t event) { zEntEvent(nullptr, 0, reticle, event, nullptr, FE_NO); }
    std::vector<std::string>& Calls() { return widgets.movie.calls; }

    FakeWidgets widgets;
    zGrumwickReticle* reticle = nullptr;
};

TEST_F(Reticle, ShowsOnlyWithALoadedMovieWhileTheVillainShowsItsReticle)
{
    EXPECT_EQ(reticle->baseType, zGrumwickReticle::kType);
    Send(zGrumwickReticle::kEventSetup);
    EXPECT_EQ(reticle->widget, widgets.widget);
    EXPECT_EQ(Calls(), std::vector<std::string>{"play"});
    // Dropping the play call lets the last comparison cover everything from here on: the three
    // refused shows must leave no call, and two shows and two kinds of hide leave one Show and one
    // Hide.
    Calls().clear();

    Send(zGrumwickReticle::kEventShowReticle);
    EXPECT_FALSE(reticle->reticleShown) << "no villain";
    zGrumwickPlayer* villain = BindPlayer<zGrumwickPlayer>(1);
    villain->shakeHelper.hideReticle = true;
    Send(zGrumwickReticle::kEventShowReticle);
    EXPECT_FALSE(reticle->reticleShown) << "the villain hides its reticle";
    villain->shakeHelper.hideReticle = false;
    widgets.loaded = false;
    Send(zGrumwickReticle::kEventShowReticle);
    EXPECT_FALSE(reticle->reticleShown) << "the movie is not loaded";
    widgets.loaded = true;
    Send(zGrumwickReticle::kEventShowReticle);
    Send(zGrumwickReticle::kEventShowReticle);
    EXPECT_TRUE(reticle->reticleShown);
    Send(zGrumwickReticle::kEventHide);
    Send(zGrumwickReticle::kEventHideReticle);
    EXPECT_FALSE(reticle->reticleShown);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Show", "Hide"})) << "once each";
}

TEST_F(Reticle, EyeAndRimCallTheMovieOnlyOnAChange)
{
    Send(zGrumwickReticle::kEventSetup);
    Calls().clear();
    // Eight events give four calls: the second Hurtable, the second Neutral and the second
    // Grabbable repeat the current state, and RimNeutral comes while the rim is still not
    // grabbable, so none of these four reaches the movie.
    const uint32_t events[] = {zGrumwickReticle::kEventSetReticleEyeHurtable,
                               zGrumwickReticle::kEventSetReticleEyeHurtable,
                               zGrumwickReticle::kEventSetReticleEyeStunnable,
                               zGrumwickReticle::kEventSetReticleEyeNeutral,
                               zGrumwickReticle::kEventSetReticleEyeNeutral,
                               zGrumwickReticle::kEventSetReticleRimNeutral,
                               zGrumwickReticle::kEventSetReticleRimGrabbable,
                               zGrumwickReticle::kEventSetReticleRimGrabbable};
    for (uint32_t e : events)
        Send(e);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetEyeHurtable", "SetEyeStunnable", "SetEyeNeutral",
                                                 "SetRimGrabbable"}));
    EXPECT_TRUE(reticle->rimGrabbable);
    // The events above left the eye neutral already, so only the rim flag shows that the reset
    // changed a value. Only the last call is compared, so Init has to be the final one.
    Send(zGrumwickReticle::kEventSceneReset);
    EXPECT_FALSE(reticle->rimGrabbable);
    EXPECT_EQ(reticle->eyeState, ezGrumwickReticleEyeStates_Neutral);
    EXPECT_EQ(Calls().back(), "Init");
}

TEST_F(Reticle, VisibleAndInvisibleGoOnToTheWidget)
{
    // The widget here is a test object that records what it hears.
    xBase* recorder = Object(0x4242, 0x8300);
    // The field is set by hand and no set-up event is sent, so the events go to the recorder and
    // not to a widget looked up from the record.
    reticle->widget = recorder;
    Send(zGrumwickReticle::kEventVisible);
    Send(zGrumwickReticle::kEventInvisible);
    EXPECT_EQ(EventsTo(recorder),
              (std::vector<uint32_t>{zGrumwickReticle::kEventVisible, zGrumwickReticle::kEventInvisible}));
}

} // namespace zGrumwickReticleTest
