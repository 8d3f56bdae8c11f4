// Screen fades: a placed object ("FX Screen Fade", type ScreenFade) that covers
// the whole screen with a colour. It fades the colour in, holds it and fades it
// out, announcing the end of each half by an event to itself ("Fade Down Done",
// "Fade Up Done") for its links to route. While any fade runs the interface
// refuses menu selection (xScreenFade_FadeInProgress). Fades are updated and
// drawn by the scene every frame, through the immediate model named
// "ScreenFade_Imm2sModelRef"; without it they time and announce but draw nothing.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xColor.h"

#include <cstdint>

struct zScene;
namespace Sext {
struct ScreenFade;
}
namespace World {
class ImmediatePrototypeEntity;
}

enum eScreenFadeState : int32_t
{
    eScreenFadeStateOff = 0,
    eScreenFadeStateFadeDown = 1,
    eScreenFadeStateWait = 2,
    eScreenFadeStateFadeUp = 3,
};

class xScreenFade : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 227;

    explicit xScreenFade(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    // The fade of a record: loaded, off.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::ScreenFade* asset);
    // The base object, callback and links from the record; off with no owner;
    // a negative fade-down or wait time is replaced by 2 s in the record itself.
    void load(Sext::ScreenFade* record);
    // Starts the phases its times give (nothing while the game returns to its
    // title): down, else wait, else up; with no time at all nothing runs.
    void StartFade();
    void update(float dt);
    void render();
    // Off, no owner, and no fade counted as running.
    void reset();
    int HandleEvent(xBase* from, uint32_t event);
    void DumpState(System::JsonWriter& json) const override;

    // The fades' drawing model of the scene.
    static void SceneInit();
    static void update_all(zScene* scene, float dt);
    static void render_all(zScene* scene);
    // A quad of the colour over the screen's user-interface view for this
    // frame; false when it cannot be drawn (no model, or no geometry this frame).
    static bool DrawBox(float x0, float y0, float x1, float y1, xColor colour);

    Sext::ScreenFade* asset = nullptr;
    eScreenFadeState state = eScreenFadeStateOff;
    xColor current_color{};
    float time_passed = 0.0f; // seconds in the phase
    xBase* owner = nullptr;   // the sender of the last "Start Fade"
    bool enableRenderingOnPause = false;
};

// A fade runs: the interface then refuses menu selection.
bool xScreenFade_FadeInProgress();
// The fades counted as running.
int xScreenFade_InProgressCount();
