// The display: the video mode chosen from the settings, the frame-rate lock from
// the boot configuration, and the flips that it paces (those that change
// nothing on the screen excepted).
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/INIFile.h"
#include "Engine/Graphics/Display.h"
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/GX/GXBackend.h"
#include "Platform/GX/GXState.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "Tests/fixtures/ContentRoot.h"
#include "Tests/fixtures/RegisteredModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

TEST(Display, TheVideoModeFollowsTheTelevisionFormatAndTheSettings)
{
    const uint8_t replaced[7] = {7, 7, 12, 12, 12, 7, 7};
    const struct
    {
        int format;
        bool progressive, wide;
        VITVMode mode;
        uint16_t xfbHeight, viXOrigin, viYOrigin, viWidth;
        bool filterReplaced;
    } cases[] = {
        {VI_NTSC, true, true, VI_TVMODE_NTSC_PROG, 456, 17, 12, 686, false},
        {VI_NTSC, false, false, VI_TVMODE_NTSC_INT, 456, 25, 12, 670, true},
        {VI_PAL, true, true, VI_TVMODE_PAL_INT, 542, 19, 16, 682, true},
        {VI_PAL, false, false, VI_TVMODE_PAL_INT, 542, 27, 16, 666, true},
        {VI_MPAL, true, false, VI_TVMODE_MPAL_PROG, 456, 25, 12, 670, false},
        {VI_MPAL, false, true, VI_TVMODE_MPAL_INT, 456, 17, 12, 686, true},
        {VI_EURGB60, true, true, VI_TVMODE_EURGB60_PROG, 456, 17, 12, 686, false},
        {VI_EURGB60, false, false, VI_TVMODE_EURGB60_INT, 456, 25, 12, 670, true},
    };
    for (const auto& c : cases)
    {
        const GXRenderModeObj mode = Graphics::ChooseRenderMode(c.format, c.progressive, c.wide, GXNtsc480IntDf);
        const std::string what = "format " + std::to_string(c.format) + (c.progressive ? " progressive" : "") +
                                 (c.wide ? " 16:9" : " 4:3");
        EXPECT_EQ(mode.viTVmode, c.mode) << what;
        EXPECT_EQ(mode.fbWidth, 640) << what;
        EXPECT_EQ(mode.efbHeight, 456) << what;
        EXPECT_EQ(mode.xfbHeight, c.xfbHeight) << what;
        EXPECT_EQ(mode.viHeight, c.xfbHeight) << what;
        EXPECT_EQ(mode.viXOrigin, c.viXOrigin) << what;
        EXPECT_EQ(mode.viYOrigin, c.viYOrigin) << what;
        EXPECT_EQ(mode.viWidth, c.viWidth) << what;
        EXPECT_EQ(std::memcmp(mode.vfilter, replaced, 7) == 0, c.filterReplaced) << what;
    }
    // A format without a standard mode keeps the record as it was.
    const GXRenderModeObj kept = Graphics::ChooseRenderMode(VI_DEBUG, true, true, GXPal528IntDf);
    EXPECT_EQ(std::memcmp(&kept, &GXPal528IntDf, sizeof kept), 0);
}

// The display module started over a boot configuration (or none), then frames
// flipped: the frame buffers, the screen size and the retraces each flip takes.
class DisplayStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_NE(Configs::Startup(), nullptr);
        ShowMode(GXNtsc480ProgSoft);
    }
    void TearDown() override
    {
        Configs::Shutdown();
        Domains::DynaMemMgr::Destroy();
        VIHostSetTvFormat(-1);
        SCHostSetAspectRatio(-1);
        SCHostSetProgressiveMode(-1);
    }

    // The video output as the console's menu left it.
    static void ShowMode(const GXRenderModeObj& mode)
    {
        VIConfigure(&mode);
        VIFlush();
        VIWaitForRetrace();
    }

    void LoadBootIni(const std::string& text)
    {
        Domains::MemHandle* block =
            Domains::DynaMem::Acquire(int(text.size()) + 1, -1, &Configs::memCB_INIData, Domains::MEMVOL_IDX_WORK);
        ASSERT_NE(block, nullptr);
        std::memcpy(block->Data(), text.data(), text.size());
        ASSERT_NE(Configs::Manager()->AddINIFile("boot.ini", block, int(text.size())), nullptr);
        block->Unlock();
        Domains::DynaMem::Release(block);
    }

    // Starts the module, flips three frames; the retraces of each flip.
    std::vector<uint32_t> StartAndFlip()
    {
        System::Module* module = Fixtures::RegisteredModule("Display");
        EXPECT_NE(module, nullptr);
        EXPECT_TRUE(System::ModuleManager::Create(&module, 1));
        System::ModuleManager::RenderStartup();
        std::vector<uint32_t> retraces;
        buffers.clear();
        for (int frame = 0; frame < 3; ++frame)
        {
            buffers.push_back(Graphics::WiiCurrentBuffer);
            const uint32_t before = VIGetRetraceCount();
            Graphics::Display::Flip();
            retraces.push_back(VIGetRetraceCount() - before);
            EXPECT_EQ(VIGetCurrentFrameBuffer(), buffers.back()) << "the flipped buffer is on show";
        }
        waits = Graphics::numVSyncWaitWii;
        System::ModuleManager::RenderShutdown();
        System::ModuleManager::Destroy();
        return retraces;
    }

    // The start-up configuration names the boot configuration file.
    Fixtures::ScopedContentRoot root{"."};
    std::vector<void*> buffers;
    int waits = -1;
};

TEST_F(DisplayStartup, LockFramerateThirtyFlipsEveryOtherRetrace)
{
    LoadBootIni("[Options]\nLockFramerate = 30\n");
    EXPECT_EQ(StartAndFlip(), (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_NE(buffers[0], buffers[1]) << "the two buffers take turns";
    EXPECT_EQ(buffers[0], buffers[2]);
    EXPECT_NE(buffers[0], nullptr);
}

TEST_F(DisplayStartup, LockFramerateTwentyFiveOrNoneFlipsEveryRetrace)
{
    for (const char* text : {"[Options]\nLockFramerate = 25\n", "[Options]\n", ""})
    {
        if (*text)
            LoadBootIni(text);
        EXPECT_EQ(StartAndFlip(), (std::vector<uint32_t>{1, 1, 1})) << "boot.ini: " << text;
        EXPECT_EQ(waits, 0) << text;
        Configs::Shutdown();
        ASSERT_NE(Configs::Startup(), nullptr);
    }
}

TEST_F(DisplayStartup, PalSixteenNineDrawsFourFiftySixLinesIntoFiveFortyTwo)
{
    VIHostSetTvFormat(VI_PAL);
    SCHostSetAspectRatio(SC_ASPECT_RATIO_16x9);
    System::Module* module = Fixtures::RegisteredModule("Display");
    ASSERT_TRUE(System::ModuleManager::Create(&module, 1));
    System::ModuleManager::RenderStartup();
    EXPECT_EQ(Graphics::Display::GetScreenWidth(), 640);
    EXPECT_EQ(Graphics::Display::GetScreenHeight(), 456);
    EXPECT_EQ(Graphics::Display::GetRenderModeObj()->xfbHeight, 542);
    EXPECT_EQ(Graphics::Display::GetRenderModeObj()->viTVmode, VI_TVMODE_PAL_INT);
    EXPECT_NE(Graphics::WiiFrameBuffer1, nullptr);
    EXPECT_EQ(Graphics::WiiCurrentBuffer, Graphics::WiiFrameBuffer2) << "drawing starts in buffer 2";
    EXPECT_EQ(VIGetCurrentFrameBuffer(), Graphics::WiiFrameBuffer1) << "buffer 1 on show";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Graphics::WiiFrameBuffer2) % 32, 0u);
    EXPECT_EQ(VIGetRetraceCount(), 1u) << "one retrace: the output stays progressive-capable";

    // The graphics processor draws 640 x 456 and its display copy scales to 542 lines.
    const GX::Pipe& gx = GX::State();
    const int drawn[4] = {gx.dispSrc[0], gx.dispSrc[1], gx.dispSrc[2], gx.dispSrc[3]};
    const int scissor[4] = {gx.scissor.left, gx.scissor.top, gx.scissor.width, gx.scissor.height};
    for (const int* rect : {drawn, scissor})
        EXPECT_THAT(std::vector<int>(rect, rect + 4), ::testing::ElementsAre(0, 0, 640, 456));
    EXPECT_EQ(gx.viewport.width, 640.0f);
    EXPECT_EQ(gx.viewport.height, 456.0f);
    EXPECT_EQ(gx.dispDst[0], 640);
    EXPECT_EQ(gx.dispDst[1], 542);
    EXPECT_FLOAT_EQ(gx.dispYScale, 542.0f / 456.0f);
    EXPECT_EQ(gx.config.pixelFmt, GX_PF_RGB8_Z24) << "no anti-aliasing: 24-bit colour and depth";
    // The default projection: 33.3 degrees high at 4:3, near 1, far 1000.
    const float cot = 1.0f / std::tan(33.3f * std::numbers::pi_v<float> / 360.0f);
    EXPECT_EQ(gx.projType, GX_PERSPECTIVE);
    EXPECT_NEAR(gx.proj[0][0], cot * 0.75f, 1e-5f);
    EXPECT_NEAR(gx.proj[1][1], cot, 1e-5f);
    EXPECT_NEAR(gx.proj[2][2], -1.0f / 999.0f, 1e-6f);
    EXPECT_NEAR(gx.proj[2][3], -1000.0f / 999.0f, 1e-5f);
    EXPECT_NE(Graphics::WiiFifoBuffer, nullptr);
    System::ModuleManager::RenderShutdown();
    System::ModuleManager::Destroy();
    EXPECT_EQ(Graphics::WiiFrameBuffer1, nullptr);
    EXPECT_EQ(Graphics::WiiFifoBuffer, nullptr);
}

// Start-up waits for the television: 100 retraces when the output changes between
// interlaced and progressive, else one (the standard modes chosen are never
// double-strike, which would wait two).
TEST_F(DisplayStartup, StartUpWaitsForTheTelevision)
{
    const struct
    {
        const GXRenderModeObj* before;
        int progressiveSetting;
        uint32_t retraces;
    } cases[] = {
        {&GXNtsc480IntDf, SC_PROGRESSIVE_MODE_ON, 100},
        {&GXNtsc480ProgSoft, SC_PROGRESSIVE_MODE_OFF, 100},
        {&GXNtsc480IntDf, SC_PROGRESSIVE_MODE_OFF, 1},
        {&GXNtsc480ProgSoft, SC_PROGRESSIVE_MODE_ON, 1},
    };
    VIHostSetTvFormat(VI_NTSC);
    for (const auto& c : cases)
    {
        ShowMode(*c.before);
        SCHostSetProgressiveMode(c.progressiveSetting);
        System::Module* module = Fixtures::RegisteredModule("Display");
        ASSERT_TRUE(System::ModuleManager::Create(&module, 1));
        System::ModuleManager::RenderStartup();
        EXPECT_EQ(VIGetRetraceCount(), c.retraces) << c.before->viTVmode << " setting " << c.progressiveSetting;
        System::ModuleManager::RenderShutdown();
        System::ModuleManager::Destroy();
    }
}

TEST(Display, OnlyAFlipBetweenTwoPlainPicturesOfOneColourGoesWithoutWaiting)
{
    const GX::DisplayPicture black{true, {0, 0, 0, 255}};
    const GX::DisplayPicture clearBlack{true, {0, 0, 0, 0}};
    const GX::DisplayPicture blue{true, {0, 0, 255, 255}};
    const GX::DisplayPicture drawn{false, {0, 0, 0, 255}};
    const struct
    {
        const char* what;
        GX::DisplayPicture next, shown;
        bool waits;
    } cases[] = {
        {"black over black", black, black, false},
        {"black over black of another alpha (not shown)", black, clearBlack, false},
        {"black over blue", black, blue, true},
        {"blue over black", blue, black, true},
        {"a drawn picture over black", drawn, black, true},
        {"black over a drawn picture", black, drawn, true},
        {"a drawn picture over another", drawn, drawn, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graphics::FlipWaitsForRetrace(c.next, c.shown), c.waits) << c.what;
}

// A windowed run's frames: each one's picture copied out and flipped, as the
// render frame does. Frames that draw nothing over a black screen (a game
// loading) count their retraces at once and present nothing; the first frame
// that draws waits for its retrace, where its picture is presented.
TEST_F(DisplayStartup, WhatIsAlreadyOnTheScreenIsFlippedWithoutWaitingOrPresenting)
{
    LoadBootIni("[Options]\nLockFramerate = 30\n");
    System::Module* module = Fixtures::RegisteredModule("Display");
    ASSERT_TRUE(System::ModuleManager::Create(&module, 1));
    System::ModuleManager::RenderStartup();
    static std::vector<void*> presented;
    presented.clear();
    VIHostSetRealTimeRetraces(true);
    VIHostSetPresenter([](void* xfb) { presented.push_back(xfb); });
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0x00FFFFFF);

    // One frame: its picture (a triangle drawn, or nothing) copied out, then
    // flipped; the retraces the flip took and what was presented meanwhile.
    struct Frame
    {
        uint32_t retraces;
        size_t presents;
        void* buffer;
    };
    auto frame = [](bool draw) {
        if (draw)
        {
            GXClearVtxDesc();
            GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
            GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
            GXPosition3f32(0, 0, 0);
            GXPosition3f32(1, 0, 0);
            GXPosition3f32(0, 1, 0);
            GXEnd();
        }
        void* buffer = Graphics::WiiCurrentBuffer;
        GXCopyDisp(buffer, true);
        const size_t before = presented.size();
        const uint32_t retraces = VIGetRetraceCount();
        Graphics::Display::Flip();
        return Frame{VIGetRetraceCount() - retraces, presented.size() - before, buffer};
    };

    // The start-up's copy left the embedded frame buffer plain black; the screen
    // shows a frame buffer no copy reached, of which nothing is known.
    // (Retraces come at real time: a slow frame may see more pass.)
    const Frame first = frame(false);
    EXPECT_GE(first.retraces, 2u);
    EXPECT_GE(first.presents, 1u) << "the first flip waits, and presents its plain picture";
    for (int i = 0; i < 20; ++i)
    {
        const Frame loading = frame(false);
        EXPECT_GE(loading.retraces, 2u) << "the retraces of a paced flip, counted";
        EXPECT_EQ(loading.presents, 0u) << "frame " << i << " changes nothing on the screen";
        EXPECT_EQ(VIGetCurrentFrameBuffer(), loading.buffer) << "and its buffer is shown as any";
    }
    const Frame drawn = frame(true);
    EXPECT_GE(drawn.retraces, 2u);
    ASSERT_GE(drawn.presents, 1u) << "a picture that drew waits for its retrace";
    EXPECT_EQ(presented.back(), drawn.buffer);
    const Frame blackAgain = frame(false);
    EXPECT_GE(blackAgain.presents, 1u) << "black over a drawn picture changes the screen";
    EXPECT_EQ(presented.back(), blackAgain.buffer);
    EXPECT_EQ(frame(false).presents, 0u);

    // A plain picture of another colour changes the screen too.
    GXSetCopyClear(GXColor{0, 0, 200, 0}, 0x00FFFFFF);
    frame(false); // cleared to blue after its copy
    EXPECT_GE(frame(false).presents, 1u) << "blue over black";
    EXPECT_EQ(frame(false).presents, 0u) << "blue over blue";

    VIHostSetPresenter(nullptr);
    VIInit();
    System::ModuleManager::RenderShutdown();
    System::ModuleManager::Destroy();
}

} // namespace
