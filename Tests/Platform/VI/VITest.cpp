// The video interface: settings take effect at the retrace after a flush, the
// picture can be blacked out, and a windowed run hands each retrace's frame
// buffer to the presenter.
#include "Platform/VI/VI.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class VITest : public ::testing::Test
{
protected:
    void SetUp() override { VIInit(); }
    void TearDown() override
    {
        VIHostSetPresenter(nullptr);
        VIInit();
    }

    static std::vector<void*> presented;
};

std::vector<void*> VITest::presented;

TEST_F(VITest, SettingsTakeEffectAtTheRetraceAfterAFlush)
{
    int a = 0, b = 0;
    EXPECT_EQ(VIGetRetraceCount(), 0u);
    VISetNextFrameBuffer(&a);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr) << "not flushed";
    VIFlush();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr) << "flushed, no retrace yet";
    EXPECT_EQ(VIHostSettledFrameBuffer(), &a) << "on show from the next retrace";
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), &a);
    EXPECT_EQ(VIHostSettledFrameBuffer(), &a) << "nothing flushed: the one on show";

    VISetNextFrameBuffer(&b);
    VISetBlack(true);
    VIFlush();
    EXPECT_FALSE(VIIsBlack());
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), &b);
    EXPECT_TRUE(VIIsBlack());
    EXPECT_EQ(VIGetRetraceCount(), 3u) << "a headless wait is one retrace";
}

TEST_F(VITest, TheScanFollowsTheConfiguredMode)
{
    const struct
    {
        const GXRenderModeObj* mode;
        VIScanMode scan;
    } cases[] = {
        {&GXNtsc480IntDf, VI_INTERLACE},        {&GXPal528IntDf, VI_INTERLACE},
        {&GXEurgb60Hz480ProgSoft, VI_PROGRESSIVE}, {&GXMpal480ProgSoft, VI_PROGRESSIVE},
    };
    for (const auto& c : cases)
    {
        VIConfigure(c.mode);
        VIFlush();
        VIWaitForRetrace();
        EXPECT_EQ(VIGetScanMode(), uint32_t(c.scan)) << c.mode->viTVmode;
    }
}

TEST_F(VITest, AWindowedRunPresentsTheFrameBufferAtRetracesUnlessBlack)
{
    VIHostSetRealTimeRetraces(true);
    VIHostSetPresenter([](void* xfb) { presented.push_back(xfb); });
    presented.clear();
    int frame = 0;
    VIWaitForRetrace();
    EXPECT_TRUE(presented.empty()) << "no frame buffer yet";
    VISetNextFrameBuffer(&frame);
    VIFlush();
    const uint32_t before = VIGetRetraceCount();
    VIWaitForRetrace();
    VIWaitForRetrace();
    EXPECT_GE(VIGetRetraceCount(), before + 2) << "each wait passes a retrace";
    EXPECT_EQ(presented, (std::vector<void*>{&frame, &frame}));

    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    EXPECT_EQ(presented.size(), 2u) << "a black picture presents nothing";
}

// A flip that changes nothing on the screen counts its retrace at once: the
// setting flushed takes effect, nothing is presented, and the retraces count
// on from then.
TEST_F(VITest, ACountedRetraceTakesTheFlushedSettingsWithoutPresenting)
{
    for (const bool realTime : {false, true})
    {
        VIInit();
        VIHostSetRealTimeRetraces(realTime);
        VIHostSetPresenter([](void* xfb) { presented.push_back(xfb); });
        presented.clear();
        int a = 0, b = 0;
        VISetNextFrameBuffer(&a);
        VIFlush();
        const uint32_t before = VIGetRetraceCount();
        for (int i = 0; i < 100; ++i)
            VIHostCountRetrace();
        EXPECT_GE(VIGetRetraceCount(), before + 100) << realTime;
        EXPECT_EQ(VIGetCurrentFrameBuffer(), &a) << realTime;
        EXPECT_TRUE(presented.empty()) << realTime;

        VISetNextFrameBuffer(&b);
        VIFlush();
        const uint32_t counted = VIGetRetraceCount();
        VIWaitForRetrace();
        // The wait goes on from the counted retraces: one more (real time may
        // pass a few of its own meanwhile on a busy machine).
        if (realTime)
            EXPECT_LT(VIGetRetraceCount() - counted, 50u);
        else
            EXPECT_EQ(VIGetRetraceCount() - counted, 1u);
        EXPECT_EQ(VIGetCurrentFrameBuffer(), &b) << realTime;
        EXPECT_EQ(presented, realTime ? std::vector<void*>{&b} : std::vector<void*>{}) << realTime;
        VIHostSetPresenter(nullptr);
    }
}

TEST_F(VITest, AHeadlessRunPresentsNothing)
{
    VIHostSetPresenter([](void* xfb) { presented.push_back(xfb); });
    presented.clear();
    int frame = 0;
    VISetNextFrameBuffer(&frame);
    VIFlush();
    VIWaitForRetrace();
    EXPECT_TRUE(presented.empty());
}

} // namespace
