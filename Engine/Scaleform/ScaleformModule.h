// The Flash module: the engine module that runs the user-interface movies.
// Every frame its update steps each view of the movie coordinator (finishes
// stopped views, refreshes viewports, performs the calls queued since the last
// update, advances the movie by the frame time); the renderer asks it to draw
// one user-interface layer per viewport. It listens to the player's state.
#pragma once

#include "Engine/Scaleform/CustomTextRenderer.h"
#include "Engine/Scaleform/FlashDisplay.h"
#include "Engine/Scaleform/ScaleformTypes.h"
#include "Engine/System/Module.h"

namespace Scaleform {

class Coordinator;
struct ViewNode;

class ScaleformModule : public System::Module, public ScaleformListener, public FlashDisplay
{
public:
    ScaleformModule();

    void Startup(int stage) override;
    void Update(int stage) override;
    void SwapUpdate(int stage) override;
    void sfPlayerStateChanged(eSFPlayerState state) override;

    // Performs the view's queued calls in queue order.
    void applyEvents(ViewNode* view);
    // Draws the views of one layer (0x10, 0x20, 0x40, 0x80: viewports 0-3; any
    // other mask: the full-screen layer 4, with the custom texts on top).
    void display(unsigned visibleMask) override;
    // Runs the view cursor to its end without drawing.
    void skipDisplay() override;
    void displayCustomTextsOnly();
    void SetCustomText(const char* text, float x, float y, float x2, float y2, CustomTextRendererFontParams& font,
                       CustomTextHAlignment hAlign, CustomTextVAlignment vAlign, float pixelOffsetX,
                       float pixelOffsetY);
    void ClearCustomText();

    // The layer a visibility mask draws.
    static unsigned LayerOf(unsigned visibleMask);

    Coordinator* coordinator = nullptr;
    GFxFSCommandHandler* fsHandler = nullptr;
    GFxExternalInterface* eiHandler = nullptr;
    eSFPlayerState curState = eState_Stopped;
    void* target = nullptr;
    bool firstFrame = true;
    bool stopped = false;
    char levelName[5] = {};
};

// The module, registered at static initialisation.
extern ScaleformModule scaleformModule;

} // namespace Scaleform
