// The user-interface manager's list, update, drawing and switches.
#include "Game/UI/zUIMgr.h"

#include "Core/x/xQuickSort.h"
#include "Core/x/xST.h"
#include "Core/x/xUtil.h"
#include "Engine/Util/Language.h"
#include "Game/Effects/xScreenFade.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/UI/zUI.h"

uint8_t uiAnyActive = 1;
uint8_t zSystemUIShowingChanged = 0;

bool UIMgr::uiDisabledWhenPadMissing = false;
bool UIMgr::alreadyPaused = false;
bool UIMgr::returningToTitle = false;
uint32_t UIMgr::activeUIPads = 0xFFFFFFFFu;
float UIMgr::padDisabledTimer[4] = {};
bool UIMgr::pauseEnabled = true;
bool UIMgr::noPressStart = false;

namespace {

zUI* s_uiElements[kUIMaxElements] = {};
int s_uiElementCount = 0;
bool s_uiHDREnabled = false;
bool s_screenLetterBoxActive = false;
// Seconds; counted down by the update, started by nothing.
float s_afterTimer = 0.0f;
// Seconds a reset pointer stays disabled.
constexpr float kUIPointerDisabledSeconds = 2.0f;
// The scene id of the front-end menu scene.
constexpr uint32_t kUIMenuSceneID = 0x4D4E5553; // "MNUS"

// The widget types in the order the manager collects them: text, image,
// model, box, user string, controller, Flash player.
constexpr uint32_t kUIWidgetTypes[] = {209, 211, 212, 213, 210, 214, 215};

// The Korean interface shows one blue as grey: in each colour command, a
// start or end colour of red 0x5F or 0x61, green 0xC5 and blue 0xFF.
void UIPatchMotionColoursForKorean()
{
    auto patch = [](be<uint8_t>& r, be<uint8_t>& g, be<uint8_t>& b) {
        if ((r.get() == 0x5F || r.get() == 0x61) && g.get() == 0xC5 && b.get() == 0xFF)
        {
            r = 0xDF;
            g = 0xDF;
            b = 0xDF;
        }
    };
    uint32_t size = 0;
    for (int n = 0; auto* motion = static_cast<Sext::UI_Motion*>(xSTFindAssetByType(kUIMotionType, n, &size)); ++n)
    {
        for (Sext::UI_MotionCommand& cmd : motion->Commands())
        {
            if (cmd.type.get() != Sext::UIMotionCommandType::UIMotionColor)
                continue;
            patch(cmd.color.startR, cmd.color.startG, cmd.color.startB);
            patch(cmd.color.endR, cmd.color.endG, cmd.color.endB);
        }
    }
}

int UIElementCompare(const zUI* a, const zUI* b)
{
    if (!a || !b)
        return a == b ? 0 : a ? 1 : -1;
    const float za = a->current.position.z();
    const float zb = b->current.position.z();
    if (za != zb)
        return za < zb ? -1 : 1;
    const uint64_t ka = a->GetSortKey();
    const uint64_t kb = b->GetSortKey();
    if (ka == kb)
        return 0;
    return ka > kb ? -1 : 1;
}

} // namespace

void zUIMgrSortList(zUI** list, int count)
{
    if (count <= 1)
        return;
    quicksort(list, static_cast<unsigned long>(count), sizeof(zUI*), [](const void* a, const void* b) {
        return UIElementCompare(*static_cast<zUI* const*>(a), *static_cast<zUI* const*>(b));
    });
}

void zUIMgrClearList()
{
    s_uiElementCount = 0;
}

bool zUIMgrAppend(zUI* widget)
{
    if (s_uiElementCount >= kUIMaxElements)
    {
        static xReportOnce once;
        once("zUIMgrInit: the scene has more than %d widgets; widget 0x%016llX and those after it are left out\n",
             kUIMaxElements, static_cast<unsigned long long>(widget ? widget->id : 0));
        return false;
    }
    s_uiElements[s_uiElementCount++] = widget;
    return true;
}

int zUIMgrCount()
{
    return s_uiElementCount;
}

zUI* zUIMgrAt(int i)
{
    return i >= 0 && i < s_uiElementCount ? s_uiElements[i] : nullptr;
}

void zUIMgrSetupList()
{
    if (IsSubSetOfLanguage(xSTGetLocalizationEnum(), 0x12))
        UIPatchMotionColoursForKorean();
    zUIMgrSortList(s_uiElements, s_uiElementCount);
    for (int i = 0; i < s_uiElementCount; ++i)
        s_uiElements[i]->DoSetup();
    zUIMgrReset();
}

void zUIMgrInit(zScene* /*scene*/)
{
    zUIMgrClearList();
    if (zScene* scene = globals.sceneCur)
    {
        for (const uint32_t type : kUIWidgetTypes)
        {
            scene->ForEach(type, [](xBase* object) {
                if (zUI* widget = zUIFromBase(object))
                    zUIMgrAppend(widget);
            });
        }
    }
    zUIMgrSetupList();
}

void zUIMgrReset()
{
    for (int i = 0; i < s_uiElementCount; ++i)
        s_uiElements[i]->DoReset();
    uiAnyActive = 1;
    UIMgr::pauseEnabled = true;
}

void zUIMgrUpdate(float dt)
{
    for (float& timer : UIMgr::padDisabledTimer)
    {
        if (timer > 0.0f)
            timer -= dt;
    }
    zSystemUIShowingChanged = 0;
    if (globals.sceneCur && globals.sceneCur->sceneID == kUIMenuSceneID)
        UIMgr::returningToTitle = false;
    // An idle interface costs nothing until a widget is shown or the manager is reset.
    if (!uiAnyActive)
        return;
    for (int i = 0; i < s_uiElementCount; ++i)
        s_uiElements[i]->lastFocus = s_uiElements[i]->focus;
    if (s_afterTimer != 0.0f)
    {
        s_afterTimer -= dt;
        if (s_afterTimer < 0.0f)
            s_afterTimer = 0.0f;
    }
    zUI::ResetAllowPadActivationThisFrame();
    zUI::bAllowSelectInput = !globals.runningCinematic && !xScreenFade_FadeInProgress();
    uiAnyActive = 0;
    for (int i = 0; i < s_uiElementCount; ++i)
    {
        zUI* widget = s_uiElements[i];
        if (xBaseIsEnabled(widget) && (widget->focus || widget->visible || widget->motion))
        {
            widget->DoUpdate(dt);
            uiAnyActive = 1;
        }
    }
}

void zUIMgrRender()
{
    if (s_uiHDREnabled)
        return;
    const bool cinematic = globals.runningCinematic != nullptr;
    // From the last to the first: the smallest z (and at equal z the largest
    // sort key) is drawn last, on top.
    for (int i = s_uiElementCount - 1; i >= 0; --i)
    {
        const zUI* widget = s_uiElements[i];
        if (!widget->visible || (widget->current.color & 0xFF) == 0 || widget->IsForceHDR())
            continue;
        if (cinematic && !(widget->baseFlags & 0x8))
            continue;
        widget->DoRender();
    }
}

void zUIMgrExit(zScene* /*scene*/)
{
    for (int i = 0; i < s_uiElementCount; ++i)
        s_uiElements[i]->DoExit();
    // The widgets go with the scene: nothing may update or draw them after.
    s_uiElementCount = 0;
}

void zUIMgrEnableHDR(bool on)
{
    s_uiHDREnabled = on;
}

void zUIMgrEnablePause(bool on)
{
    UIMgr::pauseEnabled = on;
}

void zUIMgrSetScreenLetterBox(bool on)
{
    s_screenLetterBoxActive = on;
}

bool zUIMgrGetScreenLetterBox()
{
    return s_screenLetterBoxActive;
}

void zUIMgrSetActivePadMask(uint32_t mask)
{
    UIMgr::activeUIPads = mask;
}

uint32_t zUIMgrGetActivePadMask()
{
    return UIMgr::activeUIPads;
}

void zUIMgrResetDisabledPointerTimer(int port)
{
    if (port >= 0 && port < 4)
        UIMgr::padDisabledTimer[port] = kUIPointerDisabledSeconds;
}

bool zUIMgrIsPointerDisabled(int mask)
{
    return (zUIMgrGetPointerDisabled() & static_cast<uint32_t>(mask)) != 0;
}

uint32_t zUIMgrGetPointerDisabled()
{
    uint32_t disabled = 0;
    for (int port = 0; port < 4; ++port)
    {
        if (UIMgr::padDisabledTimer[port] > 0.0f)
            disabled |= 1u << port;
    }
    return disabled;
}

float zUIGetTimer()
{
    return s_afterTimer;
}
