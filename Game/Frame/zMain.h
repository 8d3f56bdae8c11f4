// The game's start-up and the older engine as one module of the newer engine:
// EngineOG::zMainOGModule ("EngineOGModule") owns the render scene, view and
// targets the game draws through, and each frame runs one step of its state
// machine (UpdateGameApp): the boot (zMainInit, which reads "qx09.ini" and
// loads the boot packs one step per frame), the front end
// (zMainLoopBodyFirst), the start of a scene (zMainLoopSceneInit) and the game
// loop, back to the next scene or to the front end.
#pragma once

#include "Core/x/xGameServices.h"
#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/View.h"
#include "Engine/System/Module.h"

#include <cstdint>

struct xIniFile;

enum eModGameState
{
    eNoState = 0,
    eMainInit = 1,
    eGameInit = 2,       // the front end
    eSceneInit = 3,      // a scene starts
    eScenePostInit = 4,
    eSceneGameplay = 5,
    eSceneExit = 6,      // on to the next scene
    eGameShutdown = 7,   // back to the front end
    eMainShutdown = 8,
};

enum eGameInitState
{
    eInit = 0,
    eLoadingMnls = 1,
    eLanguageSelect = 2,
    eLanguageUnload = 3,
    eLanguageDone = 4,
    eLoadingFont = 5,
    eShowingLegalScreen = 6,
    eLoadingStrap = 7,
    eShowingStrapScreen = 8,
    eDoneStrap = 9,
    eShowingNoHDDSpaceScreen = 10,
    eDoneHDDCheck = 11,
    eLoadingBulk = 12,
    eLoadingBoot = 13,
    eLoadingPlat = 14,
    eLoadingMish = 15,
    eLoadingMnui = 16,
    eFinishingMovies = 17,
};

namespace EngineOG {

class zMainOGModule : public System::Module
{
public:
    zMainOGModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;
    // The models' updaters: the default one, then the NPC entities'.
    void StepEnd(int stage) override;
    void FirstUpdate(int stage) override;
    void Update(int stage) override;
    void RenderStartup(int stage) override;
    void RenderShutdown(int stage) override;

    // One step of the module's state machine.
    void UpdateGameApp();

    eModGameState gameState = eMainInit;
};

extern zMainOGModule zMainOGModuleInstance;

// The render objects the older engine draws through.
extern Graphics::Scene TheScene;
extern Graphics::MaterialDepotSpace TheCameraSpace;
extern Graphics::ScreenRenderTargetWii TheScreenTarget;
extern Graphics::ScreenView MainScreenView;
extern Graphics::RenderSceneCollider TheRenderSceneCollider;
extern Graphics::ProjectFXLight TheProjectFXLight;
extern Graphics::ProjectShadowView* TheProjectShadowView;
// Screen width / height, set at render start-up.
extern float MonitorAspectRatio;

} // namespace EngineOG

namespace Graphics {
ScreenView* HackGetScreenView();
float HackGetMonitorAspectRatio();
} // namespace Graphics

// True once booting is complete.
bool zMainInit();
// True once a scene to play is chosen.
bool zMainLoopBodyFirst();
// 1 once the chosen scene is initialised and set up, 0 while it loads, -1 when
// it cannot start (its packs cannot be loaded; reported).
int zMainLoopSceneInit();
void zMainKill();
// The scene to start next (a portal's): its id and at most 127 characters of its path.
void zMainSetNextScene(uint32_t sceneID, const char* path);
// Reads the game's settings from the parsed "qx09.ini" (every key with its
// default when the key is missing; ini null: every default).
void zMainReadIni(xIniFile* ini);

// The home-button menu's icon of "not available now".
void DisplayHBMDisallowedIcon();
void ClearHBMDisallowedIcon();

// The boot's state.
extern eGameInitState gameInitState;
extern uint32_t gameSceneID;
extern char gameScene[128];
extern uint32_t newGameSceneID;
extern char newGameScene[128];
extern int sShowMenuOnBoot;
extern bool gBackupBufferInitialized;
extern int loopMemBaseIdx;

// Settings of "qx09.ini" kept outside globals.
extern uint32_t SCENE_ID_MNU_INGAME;
extern uint32_t SCENE_ID_MNU_START;
extern int gVidMode; // 1: 50 Hz video, 0: 60 Hz
extern float VBLANKS_PER_SEC;
extern float SECS_PER_VBLANK;
extern int FB_DEPTH;
extern int FB_XRES;
extern int FB_YRES;
extern int OXM_DEMO_PARAM;
extern float ShortbreadCookieJar;
extern int gSoak;
extern int enableSuperSoaker;
extern int enableSoakStatisticsMode;
extern int enableAudioAnnihilator;
extern int enableMenuMasher;
extern char** soaklevels; // scene names of a soak run, null-terminated
extern int noDTRMovies;
extern bool enableDTRMovies; // movies may play now: a scene is played and the game is not paused

// The scene packs of the boot, by their paths.
extern const char* const SCENE_LAYER_MNUI;
extern const char* const SCENE_LAYER_WRST;
extern const char* const SCENE_LAYER_FONT;
extern const char* const SCENE_LAYER_MISH;
extern const char* const SCENE_LAYER_BOOT;
extern const char* const SCENE_LAYER_MNLS;
extern const char* const SCENE_LAYER_PLAT;
extern const char* const SCENE_LAYER_BULK;
