// The home-button menu module and the menu's loop.
#include "Engine/TRC/HomeMenu.h"

#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/RenderFrame.h"
#include "Engine/IO/ConsolePadDevice.h"
#include "Engine/IO/DVDWrap.h"
#include "Engine/IO/Pad.h"
#include "Engine/IO/PadNative.h"
#include "Engine/IO/SystemCache.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/System/Game.h"
#include "Engine/TRC/DiscError.h"
#include "Engine/TRC/DiscErrorScreen.h"
#include "Engine/TRC/Shutdown.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "Platform/Window/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace HomeMenu {

// Runs the home menu inside one call from the game's frame: SwapRender calls UpdateHomeMenu, which
// keeps its own loop going between CreateHomeMenu and ExitHomeMenu. Opening borrows two memory
// blocks, reads the menu's files into one and gives the library its work and sound memory from the
// other. Each pass polls the remotes into conData, draws, and lets HBMCalc say whether the menu
// has closed. Closing deletes the library's objects before the memory goes back. The render and
// disc-error locks are taken and dropped across several functions, so these balance only when
// called as a set.
HomeMenuModule homeMenuModule;
bool isHomeMenuActive = false;
IconCallback hbmDisabledCB = nullptr;
IconCallback hbmClearIconCB = nullptr;
HBMDataInfo hbmInfo;
HBMControllerData conData;
Memory::StackAllocator homeMenuDataAllocator;
Memory::StackAllocator homeMenuBufferAllocator;
GXCullMode oldCullMode = GX_CULL_BACK;

namespace {

System::ModuleRegistrator s_homeMenuRegistrator(&homeMenuModule, "HomeMenuModule");

constexpr const char* kHomeMenuDirectory = "hbm/HomeButton2";
constexpr int kHomeMenuDataSize = 0x100000;   // the files, bytes
constexpr int kHomeMenuBufferSize = 0x98B00;  // the library's work and sound memory, bytes
// Together with the work memory (525,312 bytes) this makes up the whole 625,408-byte buffer;
// enlarging either share needs a larger kHomeMenuBufferSize.
constexpr int kHomeMenuSoundSize = 100096;    // of which the sound's
// Pointer steps of the Classic controller: per frame for the direction pad
// (diagonals keep the straight step's length), and the left stick's divisor.
constexpr float kPointerStepDiagonal = 0.024858983f;
constexpr float kPointerStepStraight = 0.03515625f;
// The inverse of the straight step: a stick reading of 1.0 moves the pointer 0.03515625 a frame,
// as far as the direction pad does.
constexpr float kPointerStickDivisor = 28.444445f;

// Layout archives by console language; 8 has none of its own.
constexpr const char* kLayoutArchives[10] = {
    "/homeBtn.arc",     "/homeBtn_ENG.arc", "/homeBtn_GER.arc", "/homeBtn_FRA.arc", "/homeBtn_SPA.arc",
    "/homeBtn_ITA.arc", "/homeBtn_NED.arc", "/homeBtn_CHN.arc", "/homeBtn_ENG.arc", "/homeBtn_KOR.arc",
};

// Where the borrowed memory comes from. The menu's files go in the render
// build buffer's first vertex half; before the render has started (no build
// memory) they go in a block of the global heap. The library's memory is the
// update frame's scratch, which holds nothing between frames.
struct BorrowedBlock
{
    void* memory = nullptr;
    bool fromHeap = false;
    int cacheKey = 0; // the flash cache's slot while parked, 0 when not
};

BorrowedBlock s_dataBlock;
BorrowedBlock s_bufferBlock;
// The last good sample of each port outlives a poll, because conData points into this array.
KPADSample s_padStatus[WPAD_MAX_PORTS];
bool s_padStatusGood[WPAD_MAX_PORTS] = {};

// Uses the lent block when there is one and the global heap otherwise. Only a lent block is
// parked, since a heap block holds nothing of the game's. If the heap fails too, the allocator is
// set up with size 0.
void Borrow(BorrowedBlock& block, Memory::StackAllocator& allocator, void* lent, int size, eMemMgrTag tag)
{
    block = BorrowedBlock{};
    block.memory = lent;
    if (!block.memory)
    {
        block.memory = Memory::AllocGlobalHeap(size, Memory::GlobalHeapDefault, 32, tag, false);
        block.fromHeap = block.memory != nullptr;
    }
    else if (homeMenuModule.shouldPreserveMemory)
        block.cacheKey = IO::GetSystemCache().CacheMemory(block.memory, size);
    allocator.Create(block.memory, block.memory ? size : 0);
}

// Undoes Borrow by the way the memory was got: a heap block is freed, a parked one gets its old
// contents back, and a lent block that was not parked keeps what the menu wrote there. Clearing
// the block makes a second call free nothing.
void GiveBack(BorrowedBlock& block, Memory::StackAllocator& allocator)
{
    if (block.fromHeap)
        Memory::FreeGlobalHeap(block.memory, Memory::GlobalHeapDefault);
    else if (block.cacheKey)
        IO::GetSystemCache().RestoreMemory(block.cacheKey);
    block = BorrowedBlock{};
    allocator.Create(nullptr, 0);
}

int Used(const Memory::StackAllocator& allocator)
{
    return static_cast<int>(allocator.mark - allocator.buffer);
}

void* AllocFrom(Memory::StackAllocator& allocator, unsigned long size)
{
    // Start and size are both multiples of 32, which disc reads need; a request for 100 bytes
    // takes 128.
    allocator.PushAlign(32);
    return allocator.Alloc((size + 31) & ~31ul);
}

// The menu's files and work memory given back, as it was before the menu.
void ReleaseHomeMenuMemory()
{
    GiveBack(s_dataBlock, homeMenuDataAllocator);
    GiveBack(s_bufferBlock, homeMenuBufferAllocator);
}

// The Classic controller moves the pointer with its direction pad and left stick.
void MoveClassicPointer(HBMKPadData& pad, const KPADSample& sample)
{
    const uint32_t held = sample.classic.hold;
    // Opposite directions held together cancel out to 0.
    const int dx = ((held & CLASSIC_RIGHT) ? 1 : 0) - ((held & CLASSIC_LEFT) ? 1 : 0);
    const int dy = ((held & CLASSIC_DOWN) ? 1 : 0) - ((held & CLASSIC_UP) ? 1 : 0);
    const float step = dx && dy ? kPointerStepDiagonal : kPointerStepStraight;
    pad.posX += dx * step + sample.classic.leftStick.x / kPointerStickDivisor;
    // Pointer y grows downwards, so the stick's upward reading is subtracted. Positions add up
    // from frame to frame: holding right takes about 57 frames from edge to edge (2 / 0.03515625).
    pad.posY += dy * step - sample.classic.leftStick.y / kPointerStickDivisor;
    pad.posX = std::clamp(pad.posX, -1.0f, 1.0f);
    pad.posY = std::clamp(pad.posY, -1.0f, 1.0f);
    pad.pointing = true;
}

void SwapFrameBuffer()
{
    if (Graphics::WiiFirstFrame)
        VISetBlack(false);
    Graphics::Display::Flip();
}

} // namespace

HomeMenuModule::HomeMenuModule()
{
    events.stage[0] = EB_SWAP_RENDER;
    // The pad code asks through this function whether the menu is open, so it needs no knowledge
    // of this module.
    IO::PadNative::homeMenuActive = [] { return isHomeMenuActive; };
}

void HomeMenuModule::SwapRender(int)
{
    UpdateHomeMenu();
}

bool HomeMenuModule::HomeButtonPressed()
{
    for (unsigned port = 0; port < 4; ++port)
    {
        const IO::Pad* pad = IO::GetPadFromPort(port);
        if (pad && pad->istate.Pressed(1 << IO::PAD_BUTTON_INDEX_HOME))
            return true;
    }
    return false;
}

void HomeMenuModule::SetDisabledIconCB(void (*show)(), void (*clear)())
{
    hbmDisabledCB = show;
    hbmClearIconCB = clear;
}

const char* LayoutArchive(int language, int* region)
{
    if (language < 0 || language > 9 || language == 8)
        language = 1;
    // Reports the language after the replacement, so layout and region agree: 8 gives the English
    // archive and region 1.
    if (region)
        *region = language;
    return kLayoutArchives[language];
}

void UpdateHomeMenu()
{
    if (TRC::IsShutdownInProgress())
        return;
    if (homeMenuModule.forceActivate || HomeMenuModule::HomeButtonPressed())
    {
        // Cleared before the permission check, so a request made while the menu is not allowed is
        // used up and does not open it later.
        homeMenuModule.forceActivate = false;
        if (homeMenuModule.isAllowed)
        {
            isHomeMenuActive = true;
            if (IO::PadNative::WiimoteSpeakerCB)
                IO::PadNative::WiimoteSpeakerCB(4, false);
            IO::ConsolePadDevice::StopAllRumble();
            CreateHomeMenu();
        }
        else
        {
            isHomeMenuActive = false;
            if (hbmDisabledCB)
                hbmDisabledCB();
        }
    }
    // Also catches a CreateHomeMenu that gave up because of a shutdown and cleared the flag.
    if (!isHomeMenuActive)
        return;
    if (hbmClearIconCB)
        hbmClearIconCB();
    for (;;)
    {
        System::BeginRunFrame();
        PollPad();
        HBMUpdateSound();
        DisplayHomeMenu();
        // A shutdown does not break the loop directly: it starts the library's fade to black, and
        // the loop still ends through HBMCalc, so ExitHomeMenu always does the cleaning up.
        if (TRC::IsShutdownInProgress())
            HBMStartBlackOut();
        if (HBMCalc(&conData) >= 0)
        {
            if (IO::PadNative::WiimoteSpeakerCB)
                IO::PadNative::WiimoteSpeakerCB(4, true);
            break;
        }
    }
    ExitHomeMenu();
}

void CreateHomeMenu()
{
    if (TRC::pauseSoundCB)
        TRC::pauseSoundCB();
    // Has to come before InitHomeButtonInfo, whose file reads and work memory come from the two
    // allocators it sets up.
    InitHomeMenuMemory();
    InitHomeButtonInfo(&hbmInfo);
    // A shutdown may have begun during the wait for the disc-error lock or the file reads. Nothing
    // of the library exists yet, so giving back the memory and the locks is enough.
    if (TRC::IsShutdownInProgress())
    {
        // The program is ending: no menu; the locks as they were.
        ReleaseHomeMenuMemory();
        TRC::wiiDVDErrorCriticalSection.Exit();
        Graphics::RenderLoopEnterCS();
        isHomeMenuActive = false;
        return;
    }

    // Takes back the level InitHomeMenuMemory released. The disc-error lock is already held here,
    // so no disc-error screen can be holding it while waiting for this lock.
    Graphics::RenderLoopEnterCS();
    // ExitHomeMenu restores this mode, since drawing the menu needs culling off.
    GXGetCullMode(&oldCullMode);
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    // GXCopyDisp clears the frame buffer to these values after each copy: black, at the farthest
    // depth of 24 bits.
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0x00FFFFFF);
    const bool wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    const float halfWidth = wide ? 415.0f : 304.0f;
    Mtx44 projection;
    // Origin in the centre with y upwards, 456 units high and 608 wide, or 830 on a 16:9 screen.
    C_MTXOrtho(projection, 228.0f, -228.0f, -halfWidth, halfWidth, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    GXSetCullMode(GX_CULL_NONE);
    InitGX();
    conData = HBMControllerData{};

    hbmInfo.adjustX = wide ? 1.3684211f : 1.0f;
    // An external frame buffer of 456 lines gives 1.0, one of 528 lines about 1.158.
    hbmInfo.adjustY = float(Graphics::Display::GetRenderModeObj()->xfbHeight) / 456.0f;
    HBMCreate(&hbmInfo);
    HBMInit();
    HBMSetAdjustFlag(true);
    InitSound();
    IO::PadNative::DPDOn();
}

void InitHomeMenuMemory()
{
    // The render lock goes before the disc-error lock is taken: a disc-error
    // screen that holds the one waits for the other.
    Graphics::RenderLoopExitCS();
    TRC::wiiDVDErrorCriticalSection.Enter();
    // The game draws nothing while the menu runs.
    const Graphics::BuildBuffer& build = Graphics::g_renderBuildBuffer;
    Borrow(s_dataBlock, homeMenuDataAllocator,
           build.vertexMems[0] && build.vertexMaxSize >= kHomeMenuDataSize ? build.vertexMems[0] : nullptr,
           kHomeMenuDataSize, eMemMgrTag_Builders);
    // The frame scratch is lent only when it is large enough; otherwise Borrow turns to the heap.
    Memory::SingleBufferAllocator& frame = Memory::updateFrameAllocator;
    Borrow(s_bufferBlock, homeMenuBufferAllocator,
           frame.buffer && frame.bufferSize >= kHomeMenuBufferSize ? frame.buffer : nullptr, kHomeMenuBufferSize,
           eMemMgrTag_BufferAllocation);
}

void CleanUpHomeMenuMemory()
{
    // Must come before the release, which sets both allocators up again on no memory.
    OSDebugReport("Total Memory Used by HomeMenu: %d bytes\n",
             Used(homeMenuDataAllocator) + Used(homeMenuBufferAllocator));
    ReleaseHomeMenuMemory();
    VISetBlack(true);
    VIFlush();
    // The picture swapped in is black, not an older frame of the menu: the
    // game's next frame replaces it, and a frame that draws nothing keeps it.
    if (Graphics::WiiCurrentBuffer)
        GXCopyDisp(Graphics::WiiCurrentBuffer, true);
    SwapFrameBuffer();
    VISetBlack(false);
    VIFlush();
    // If the test read finds the disc unreadable, the disc-error screen draws from its own thread
    // while this one waits, so the render lock must be free during the read.
    Graphics::RenderLoopExitCS();
    // A disc taken out while the menu was open is noticed now.
    IO::DVDWrap::ForceTestRead(System::config ? System::config->loader.bootINIFile : "boot.ini");
    // Entered twice: once for the exit just above, once for the exit at the end of ExitHomeMenu.
    // Over the whole menu the count returns to what the caller had.
    Graphics::RenderLoopEnterCS();
    Graphics::RenderLoopEnterCS();
    TRC::wiiDVDErrorCriticalSection.Exit();
}

void InitHomeButtonInfo(HBMDataInfo* info)
{
    *info = HBMDataInfo{};
    const std::string directory = kHomeMenuDirectory;
    int region = 1;
    const char* layout = LayoutArchive(SCGetLanguage(), &region);
    unsigned long size = 0;
    info->layoutBuf = ReadDvdFile((directory + layout).c_str(), &size);
    info->layoutSize = static_cast<uint32_t>(size);
    info->region = region;
    info->spkSeBuf = ReadDvdFile((directory + "/SpeakerSe.arc").c_str(), nullptr);
    info->msgBuf = ReadDvdFile((directory + "/home.csv").c_str(), nullptr);
    // ReadDvdFile writes the size only on success; without this reset a failed config read would
    // report the layout's length.
    size = 0;
    info->configBuf = ReadDvdFile((directory + "/config.txt").c_str(), &size);
    info->configBufSize = static_cast<uint32_t>(size);
    info->memSize = kHomeMenuBufferSize - kHomeMenuSoundSize;
    info->mem = AllocFrom(homeMenuBufferAllocator, info->memSize);
    if (!info->mem)
        info->memSize = 0;
    info->sound_callback = SoundCallback;
    // A disc-error screen leaves the sound muted when it ends. Putting the volume back after these
    // reads keeps the menu's own sounds audible.
    TRC::RestorePreviousMasterVolume();
}

// The vertex descriptor is cleared first because GX keeps earlier entries, and a leftover
// attribute would make it expect data these vertices do not carry.
void InitGX()
{
    // Positions and colours, one stage passing the colour through.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumChans(1);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
}

void InitSound()
{
    char path[128];
    std::snprintf(path, sizeof path, "%s/HomeButtonSe.arc", kHomeMenuDirectory);
    void* data = ReadDvdFile(path, nullptr);
    void* buffer = AllocFrom(homeMenuBufferAllocator, kHomeMenuSoundSize);
    HBMCreateSound(data, buffer, buffer ? kHomeMenuSoundSize : 0);
}

void PollPad()
{
    // The host's remote library samples when told, and the window's events
    // carry the keyboard and the mouse: once per frame of the menu.
    Platform::WindowPumpEvents();
    KPADHostStep();
    for (int port = 0; port < WPAD_MAX_PORTS; ++port)
    {
        HBMKPadData& pad = conData.wiiCon[port];
        uint8_t attachment = WPAD_ATTACH_NONE;
        const int32_t probe = WPADProbe(port, &attachment);
        if (probe == WPAD_RESULT_OK)
        {
            KPADSample samples[KPAD_MAX_SAMPLES];
            const int32_t count = KPADRead(port, samples, KPAD_MAX_SAMPLES);
            for (int32_t i = 0; i < count; ++i)
            {
                // Newest first: the first good one is the latest good status.
                if (samples[i].error == WPAD_RESULT_OK)
                {
                    s_padStatus[port] = samples[i];
                    s_padStatusGood[port] = true;
                    break;
                }
            }
        }
        // With these results the last good sample stands in, so a brief failure does not make the
        // remote vanish from the menu.
        const bool reuse = probe == -7 || probe == -4 || probe == WPAD_RESULT_TRANSFER || probe == WPAD_RESULT_BUSY;
        // A port that answers but has not yet given a good sample counts as absent too. Clearing
        // the flag keeps an old sample from returning after a disconnection.
        if ((probe != WPAD_RESULT_OK && !reuse) || !s_padStatusGood[port])
        {
            pad = HBMKPadData{};
            s_padStatusGood[port] = false;
            continue;
        }
        const KPADSample& status = s_padStatus[port];
        pad.kpad = &status;
        pad.use_devtype = status.attachment;
        if (status.attachment == WPAD_ATTACH_CLASSIC || status.attachment == WPAD_ATTACH_MOTIONPLUS_CLASSIC)
            MoveClassicPointer(pad, status);
        else
        {
            // When the remote points away from the screen, the last position stays in place.
            pad.pointing = status.dpdValid > 0;
            if (pad.pointing)
            {
                pad.posX = status.pos.x;
                pad.posY = status.pos.y;
            }
        }
    }
}

void DisplayHomeMenu()
{
    // Repeated every frame, so sound resumed in the meantime is paused again.
    if (TRC::pauseSoundCB)
        TRC::pauseSoundCB();
    const GXRenderModeObj& mode = *Graphics::Display::GetRenderModeObj();
    const float w = float(mode.fbWidth), h = float(mode.efbHeight);
    if (mode.field_rendering)
        GXSetViewportJitter(0.0f, 0.0f, w, h, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(0.0f, 0.0f, w, h, 0.0f, 1.0f);
    GXSetScissor(0, 0, mode.fbWidth, mode.efbHeight);
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
    HBMDraw();
    // The clear in GXCopyDisp obeys the depth and colour write settings, so both are turned on
    // whatever HBMDraw left behind.
    GXSetZMode(true, GX_LEQUAL, true);
    GXSetColorUpdate(true);
    if (Graphics::WiiCurrentBuffer)
    {
        GXCopyDisp(Graphics::WiiCurrentBuffer, true);
        // Waits until the GPU has finished the copy, so the flip does not show a partial picture.
        GXDrawDone();
        SwapFrameBuffer();
    }
    else
        VIWaitForRetrace(); // no display: keep the menu's pace
}

void ExitHomeMenu()
{
    // Read before HBMDelete ends the library's menu.
    const HBMSelectBtnNum chosen = HBMGetSelectBtnNum();
    OSDebugReport("Select Btn:%d\n", chosen);
    OSDebugReport("Reassigned:%d\n", HBMIsReassignedControllers() ? 1 : 0);
    IO::PadNative::DPDOff();
    if (chosen == HBM_SELECT_BTN1)
    {
        OSDebugReport("Return to WiiMenu.\n");
        TRC::WiiMenuCallback();
    }
    else if (chosen == HBM_SELECT_BTN2)
    {
        OSDebugReport("Reset.\n");
        TRC::ResetCallback();
    }
    // The library works in the borrowed memory, so it is deleted before CleanUpHomeMenuMemory
    // gives that memory back.
    HBMDelete();
    HBMDeleteSound();
    CleanUpHomeMenuMemory();
    // During a shutdown the sound stays paused.
    if (!TRC::IsShutdownInProgress() && TRC::unpauseSoundCB)
        TRC::unpauseSoundCB();
    GXSetCullMode(oldCullMode);
    Graphics::RenderLoopExitCS();
    isHomeMenuActive = false;
}

void* ReadDvdFile(const char* path, unsigned long* size)
{
    if (TRC::IsShutdownInProgress())
        return nullptr;
    IO::FileHandleData file;
    if (!IO::DVDWrap::Open(path, &file))
        return nullptr;
    const unsigned long length = file.length;
    void* buffer = AllocFrom(homeMenuDataAllocator, length);
    const long rounded = static_cast<long>((length + 31) & ~31ul);
    const long read = buffer ? IO::DVDWrap::Read(&file, buffer, rounded, 0) : -1;
    IO::DVDWrap::Close(&file);
    // Covers a missing buffer (-1), a read error and a short read alike.
    if (read < rounded)
    {
        // The size must be the rounded one, the amount AllocFrom took.
        if (buffer)
            homeMenuDataAllocator.Free(static_cast<size_t>(rounded));
        OSReport("HomeMenu: %s could not be read\n", path);
        return nullptr;
    }
    if (size)
        *size = length;
    return buffer;
}

int SoundCallback(int event, int id)
{
    OSDebugReport("SoundCallback: %d, %d\n", event, id);
    return 0;
}

} // namespace HomeMenu
