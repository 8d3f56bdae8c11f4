// The host's home-button menu: what the remotes choose in it, and its picture
// drawn headless on GL beside the CPU reference.
#include "Platform/HBM/HBM.h"
#include "Tests/Platform/GX/GXTestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The menu's work memory and a frame's remotes.
class HBMMenu : public GXTest::PipeTest
{
protected:
    void SetUp() override
    {
        PipeTest::SetUp();
        work.assign(0x20000, 0);
        HBMDataInfo info;
        info.mem = work.data();
        info.memSize = static_cast<uint32_t>(work.size());
        HBMCreate(&info);
        HBMInit();
        HBMSetAdjustFlag(true);
    }
    void TearDown() override
    {
        HBMDelete();
        PipeTest::TearDown();
    }

    // Remote 0 pointing at (x, y) of the menu's 4:3 space, or not pointing,
    // with `pressed` going down this frame.
    HBMSelectBtnNum Frame(uint32_t pressed, bool pointing = false, float x = 0, float y = 0)
    {
        sample = KPADSample{};
        sample.trigger = pressed;
        sample.hold = pressed;
        HBMControllerData data;
        data.wiiCon[0].kpad = &sample;
        data.wiiCon[0].pointing = pointing;
        data.wiiCon[0].posX = x / HBM::kLayoutHalfWidth;
        data.wiiCon[0].posY = -y / HBM::kLayoutHalfHeight;
        return HBMCalc(&data);
    }

    std::vector<uint8_t> work;
    KPADSample sample;
};

TEST_F(HBMMenu, TheRemotesChooseAButton)
{
    const HBM::Layout& layout = HBMGetLayout();
    const HBM::LayoutBox& reset = layout.buttons[HBM::LAYOUT_RESET];
    const HBM::LayoutBox& menu = layout.buttons[HBM::LAYOUT_MENU];
    const struct
    {
        std::vector<uint32_t> presses; // one a frame
        bool pointAtReset;
        HBMSelectBtnNum chosen;
    } cases[] = {
        {{0, 0}, true, HBM_SELECT_NULL},                       // pointing alone chooses nothing
        {{0, REMOTE_A}, true, HBM_SELECT_BTN2},                // the pointer's button
        {{REMOTE_A}, false, HBM_SELECT_HOMEBTN},               // the focus starts on close
        {{REMOTE_RIGHT, REMOTE_A}, false, HBM_SELECT_BTN2},    // the d-pad moves the focus: reset lies right
        {{REMOTE_LEFT, REMOTE_A}, false, HBM_SELECT_BTN1},     // the console's menu left
        {{REMOTE_RIGHT, REMOTE_RIGHT, REMOTE_A}, false, HBM_SELECT_BTN2}, // nothing beyond reset: it stays
        {{REMOTE_RIGHT, REMOTE_DOWN, REMOTE_A}, false, HBM_SELECT_HOMEBTN}, // close lies below reset
        {{REMOTE_HOME}, true, HBM_SELECT_HOMEBTN},             // home closes
        {{REMOTE_B}, true, HBM_SELECT_HOMEBTN},                // so does B
    };
    for (const auto& c : cases)
    {
        HBMInit();
        HBMSelectBtnNum chosen = HBM_SELECT_NULL;
        for (uint32_t pressed : c.presses)
            chosen = Frame(pressed, c.pointAtReset, float(reset.x), float(reset.y));
        EXPECT_EQ(chosen, c.chosen) << "presses " << c.presses.size() << (c.pointAtReset ? " at reset" : "");
        EXPECT_EQ(HBMGetSelectBtnNum(), c.chosen);
    }
    // A pointer beside every button chooses what has the focus.
    HBMInit();
    EXPECT_EQ(Frame(REMOTE_A, true, float(menu.x), float(menu.y - menu.h)), HBM_SELECT_HOMEBTN);

    // The black-out closes the menu once the picture is black.
    HBMInit();
    HBMStartBlackOut();
    int frames = 1;
    while (Frame(REMOTE_A) == HBM_SELECT_NULL && frames < 100)
        ++frames;
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(HBMGetSelectBtnNum(), HBM_SELECT_HOMEBTN) << "input is not read during the black-out";
}

TEST_F(HBMMenu, ThePictureShowsTheButtonsTheFocusAndThePointer)
{
    // The menu's space on the 640 x 456 embedded frame buffer, 4:3.
    Mtx44 projection;
    C_MTXOrtho(projection, 228.0f, -228.0f, -304.0f, 304.0f, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    GXSetViewport(0, 0, 640, 456, 0, 1);
    GXSetScissor(0, 0, 640, 456);
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    const HBM::LayoutBox& reset = HBMGetLayout().buttons[HBM::LAYOUT_RESET];
    const HBM::LayoutBox& close = HBMGetLayout().buttons[HBM::LAYOUT_CLOSE];
    // The pointer's tip on the reset button's lower left quarter.
    const float tipX = float(reset.x - reset.w / 4), tipY = float(reset.y - reset.h / 4);
    Frame(0, true, tipX, tipY);
    HBMDraw();

    std::vector<uint8_t> gl(640 * 456 * 4), reference(640 * 456 * 4);
    GX::HostGL()->ReadEfb(0, 0, 640, 456, gl.data(), nullptr);
    GX::HostReference()->ReadEfb(0, 0, 640, 456, reference.data(), nullptr);
    const std::vector<uint8_t>& ties = GX::HostReference()->EdgeTies(); // centres on an edge: either side
    int differ = 0;
    for (size_t i = 0; i < gl.size(); ++i)
        differ += !ties[(i / 4 / 640) * GX::kEfbWidth + (i / 4) % 640] && std::abs(int(gl[i]) - int(reference[i])) > 1;
    EXPECT_EQ(differ, 0) << "GL agrees with the CPU reference";

    // Pixels of the menu's space: x right, y up from the centre.
    const auto at = [&](float x, float y) {
        const int px = int((x + 304.0f) * 640.0f / 608.0f), py = int(228.0f - y);
        const uint8_t* p = &gl[(size_t(py) * 640 + px) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    using RGB = std::vector<int>;
    const struct
    {
        float x, y;
        RGB colour;
        const char* what;
    } pixels[] = {
        {-300, -220, RGB{16, 24, 40}, "the backdrop"},
        {-300, 220, RGB{40, 56, 88}, "the title band"},
        {float(close.x - close.w / 2 + 2), float(close.y), RGB{56, 72, 104}, "the close button"},
        {float(reset.x + reset.w / 2 - 2), float(reset.y + reset.h / 2 - 2), RGB{72, 120, 200}, "the focused button"},
        {float(reset.x + reset.w / 2 + 2), float(reset.y), RGB{255, 255, 255}, "the focused button's frame"},
        {tipX + 3, tipY - 14, RGB{255, 255, 255}, "the pointer"},
        {tipX - 2, tipY - 30, RGB{0, 0, 0}, "the pointer's outline"},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
    // The close button's label: white strokes on its middle row.
    int lit = 0;
    for (float x = float(close.x - close.w / 2); x < float(close.x + close.w / 2); x += 1.0f)
        lit += at(x, float(close.y))[0] > 200;
    EXPECT_GT(lit, 4) << "the label \"Close\" is drawn";
}

} // namespace
