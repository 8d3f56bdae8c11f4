// The work-in-progress banner: its fade over its 1.55-second cycle, and its
// text looked up in the string table each frame until it is there.
#include "Core/x/xTopText.h"

#include "Core/x/xGlobals.h"
#include "Tests/fixtures/TextWorld.h"

#include <gtest/gtest.h>

namespace xTopTextTest {

using Fixtures::TextWorld;

TEST(xTopText, TheBannerFadesInHoldsStepsDownAndHides)
{
    const struct
    {
        float t, fade;
    } cases[] = {{0, 0}, {0.25f, 0.5f}, {0.75f, 1}, {1.0f, 1}, {1.25f, 0.25f}, {1.49f, 0.01f}};
    for (const auto& c : cases)
        EXPECT_NEAR(xFontWIPFade(c.t), c.fade, 1e-5f) << c.t;
    for (float hidden : {1.5f, 1.52f, 1.549f})
        EXPECT_LT(xFontWIPFade(hidden), 0) << hidden;
}

TEST(xTopText, WithoutItsTextTheBannerLooksAgainEachFrameAndItsTimerWraps)
{
    TextWorld world(TextWorld::Texts{{"OTHER", "other"}});
    xFontResetTopText();
    xglobals->FlashWIP = true;
    xFontPrintTopText(0.1f);
    EXPECT_FALSE(xFontWIPTextFound());
    xFontPrintTopText(0.1f);
    EXPECT_FALSE(xFontWIPTextFound()) << "looked up again, still missing";

    World::GetEntityManager()->FindHandle(TextWorld::kTable)->Deactivate();
    world.Table(TextWorld::kTable + 1, {{"TXT_WIP", "Work in progress"}});
    xFontPrintTopText(1.5f);
    EXPECT_TRUE(xFontWIPTextFound());
    EXPECT_NEAR(xFontWIPTimer(), 1.7f - 1.55f, 1e-5f) << "the timer wraps at 1.55";
    xglobals->FlashWIP = false;
    xFontResetTopText();
}

} // namespace xTopTextTest
