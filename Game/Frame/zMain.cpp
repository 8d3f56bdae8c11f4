// The older engine's module and the game's boot, front end and scene start.
#include "Game/Frame/zMain.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameInterface.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xIni.h"
#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModelUpdater.h"
#include "Core/x/xRand.h"
#include "Core/x/xST.h"
#include "Core/x/xSerial.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xUtil.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/Graphics/Display.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/Graphics/PostProcess.h"
#include "Engine/IO/File.h"
#include "Engine/IO/LFDevice.h"
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Engine/System/StandInReport.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/HomeMenu.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/World/World.h"
#include "Game/Anim/zAnimScene.h"
#include "Game/Cameras/zCameras.h"
#include "Game/Combat/zCombatSystem.h"
#include "Game/Effects/zEffectsInstall.h"
#include "Game/UI/zTextInstall.h"
#include "Game/Entities/zLightScene.h"
#include "Game/Entities/zMovePointScene.h"
#include "Game/Entities/zNeoDrivenLink.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Board/zBoardPlayer.h"
#include "Game/Hero/zQXPlayer.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Entities/zModelScene.h"
#include "Game/AI/zBTDepot.h"
#include "Game/Frame/zCheat.h"
#include "Game/Entities/zFFXScene.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGame.h"
#include "Game/Services/zGameServices.h"
#include "Game/Sound/xRumble.h"
#include "Game/Sound/zSoundModule.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMainLanguageScreen.h"
#include "Game/Frame/zModule.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/Services/zPlayerServices.h"
#include "Game/NPC/zNPCBTLeaves.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/UI/zUIInstall.h"
#include "Game/UI/zUIMgr.h"
#include "Game/WorldObjects/zWorldObjectsInstall.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zScenePack.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Nav/zSearchManager.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

// Runs the game as a state machine that the engine's module calls once per update: boot, front
// end, scene start, play and scene exit. Steps that take time return "not yet" and keep their
// place in gameInitState, s_menuStatus or s_sceneInitState, so the next call goes on from there.
// The scene to start travels in gameSceneID and gameScene, which the front end or
// zMainSetNextScene fills before zMainLoopSceneInit reads them. The module's Startup has to build
// the render scene and install the game's services before the first update, and Shutdown takes
// them down again.
eGameInitState gameInitState = eInit;
// The pair gameSceneID and gameScene names the scene being started or played. The newGame pair
// holds the front end's choice until zMainLoopBodyFirst copies it over.
uint32_t gameSceneID = 0;
char gameScene[128] = {};
uint32_t newGameSceneID = 0;
char newGameScene[128] = {};
// 0 skips the menu for one pass: zMainLoopBodyFirst sets it back to 1 as it passes through.
int sShowMenuOnBoot = 1;
bool gBackupBufferInitialized = false;
int loopMemBaseIdx = -1;
int noDTRMovies = 0;
bool enableDTRMovies = false;

const char* const SCENE_LAYER_MNUI = "/qx09/global_scenes/mnui";
const char* const SCENE_LAYER_WRST = "/qx09/global_scenes/wrst";
const char* const SCENE_LAYER_FONT = "/qx09/global_scenes/font";
const char* const SCENE_LAYER_MISH = "/qx09/global_scenes/mish";
const char* const SCENE_LAYER_BOOT = "/qx09/global_scenes/boot";
const char* const SCENE_LAYER_MNLS = "/qx09/global_scenes/mnls";
const char* const SCENE_LAYER_PLAT = "/qx09/global_scenes/plat";
const char* const SCENE_LAYER_BULK = "/qx09/global_scenes/bulk";
const char* const SCENE_LAYER_MNUS = "/qx09/global_scenes/mnus";

namespace {

constexpr uint32_t kPackWRST = Util::FourCC("WRST");
constexpr uint32_t kPackMNLS = Util::FourCC("MNLS");
constexpr uint32_t kPackFONT = Util::FourCC("FONT");
constexpr uint32_t kPackBULK = Util::FourCC("BULK");
// A pack of the boot is a scene's main pack; its unload takes the main and the
// localised pack.
constexpr int kBootPackFlags = XST_KIND_MAIN;
constexpr int kBootPackUnload = 5;

// The render scene's capacities: views, 3D renderables, other renderables, lights.
constexpr int kSceneViews = 8;
constexpr int kSceneRenderables3D = 6656;
constexpr int kSceneRenderablesOther = 256;
constexpr int kSceneLights = 32;
constexpr int kMainScreenViewOrder = 100;

// Languages whose players get subtitles whatever the option says.
constexpr unsigned short kSubtitledLanguages[] = {0x12, 0x61, 0x11, 0x10, 0x13};

// The scene start's step (zMainLoopSceneInit).
int s_sceneInitState = 0;
// The front end's menu status and the scene it starts from (zMainLoopBodyFirst).
int s_menuStatus = 0;
// 0 until the first call of zMainLoopBodyFirst, which sets the menu's scene ID.
uint32_t s_menuModeID = 0;
// The block TheScene is carved from.
void* s_sceneBlock = nullptr;
bool s_frontEndPassReported = false;
bool s_noStartSceneReported = false;
// The boot has started the older engine's services (MainStartServices).
bool s_servicesStarted = false;

// Cuts a path longer than 127 characters to fit the buffer with its terminator, and turns null
// into an empty string. The source must not lie inside the target, because snprintf does not allow
// the two to overlap.
void MainCopyScenePath(char (&to)[128], const char* from)
{
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Steps 6 to 8 of the boot: "qx09.ini" read whole from the game root and its
// settings taken; a file that is missing or cannot be read leaves every
// setting at its default.
void MainReadIniFile()
{
    char path[256];
    const char delimiter = System::config ? System::config->io.mediaIO.pathDelim : '/';
    std::snprintf(path, sizeof path, "%s%c%s", System::ContentRoot(), delimiter, "qx09.ini");

    IO::FileError error;
    IO::File file;
    if (!file.Open(path, IO::FILE_OPEN_READ | IO::FILE_OPEN_TEXT, error))
    {
        // A file that is there but cannot be read is not reported as missing.
        const Host::FileFailure failure = error.openFailure;
        // Close is given the same error object, so the reason for the failed open is copied out
        // before this call.
        file.Close(error);
        if (failure == Host::FileFailure::NONE || failure == Host::FileFailure::NOT_FOUND)
            OSReport("qx09.ini: not found in the game root; every setting keeps its default\n");
        else
            OSReport("qx09.ini: cannot be read from the game root '%s': %s; every setting keeps its default\n",
                     System::ContentRoot(), Host::FileFailureText(failure));
        zMainReadIni(nullptr);
        return;
    }
    // The alignment is raised to at least 1 because it goes on to the allocator as an unsigned
    // value.
    const int align = std::max(1, file.stream->ReadAlign(error));
    const long long readSize = file.stream->ReadSize(error);
    const long long size = file.stream->Size(error);
    void* buffer = nullptr;
    int read = -1;
    // ReadSize is the length asked of the stream and Size is the file's own. The buffer has the
    // read length, which must fit the int that Read takes and must cover the whole file. If a
    // check fails, read stays -1 and the defaults apply.
    if (readSize > 0 && readSize <= INT_MAX && size >= 0 && size <= readSize)
    {
        buffer = Memory::AllocGlobalHeap(static_cast<unsigned long>(readSize), Memory::GlobalHeap,
                                         static_cast<unsigned long>(align), eMemMgrTag_System, false);
        if (buffer)
            read = file.stream->Read(buffer, static_cast<int>(readSize), error);
    }
    file.Close(error);
    xIniFile* ini = nullptr;
    // The parser gets the smaller of file size and bytes read, so padding past the file's end is
    // not parsed. With a size of 1000, a read of 1024 bytes gives 1000 and a short read of 600
    // gives 600.
    if (buffer && read >= 0)
        ini = xIniParse(static_cast<char*>(buffer), static_cast<int>(std::min<long long>(size, read)));
    else
        OSReport("qx09.ini: could not be read; every setting keeps its default\n");
    zMainReadIni(ini);
    if (ini)
        xIniFree(ini);
    // The parser worked on this buffer itself, so it is released after the parsed ini. This line
    // is also reached with a null buffer, when the size checks or the allocation failed.
    Memory::FreeGlobalHeap(buffer, Memory::GlobalHeap);
}

// The older engine's utilities, scene packs and save state: they start with
// the module, before anything of the game runs (the boot's step 9 finds them
// up), and stop with it.
void MainStartServices()
{
    // Marks that there is something to stop; MainStopServices does nothing until this is set.
    s_servicesStarted = true;
    xUtilStartup();
    xSTStartup();
    xSerialStartup(kSaveStateAreas, g_xser_sizeinfo);
}

// Steps 9 to 11 of the boot: the game modules, the pads and the language.
void MainStartGame()
{
    zModuleMgr_Lists_Startup();
    zSearchManager_Startup();
    zModuleMgr_Registry_Startup();

    // The pads are started and polled once before the loop below asks which of them are present.
    g_game.players->PadStartUp();
    g_game.players->InputUpdate();
    for (int i = 0; i < 4; ++i)
    {
        if (xTRCPadGetPadStateIdx(i) == TRC_PadStatePresent)
            xTRCPadSetState(i, TRC_PadActive);
        // The mapping is made for all four ports, present or not: port 2 belongs to player 2 even
        // if its pad is connected later.
        xTRCPadSetPortPlayerMap(i, i);
    }

    // Opens two memory levels. zMainInit calls xMemPopBase(-1) in its eDoneStrap step, once the
    // wrist-strap pack has been unloaded.
    xMemPushBase();
    xMemPushBase();
    // The result is not needed yet. zMainInit asks again after the strap screen and shows the
    // language screen if the answer is false.
    zMainSetLanguage();
    xSTSetLocalizationCode(gConsoleLanguage);
}

// Both zMainKill and the module's Shutdown come here. The flag is cleared first, so the second
// call returns at once. The game modules go down before the scene packs, the save state and the
// utilities.
void MainStopServices()
{
    if (!s_servicesStarted)
        return;
    s_servicesStarted = false;
    zModule::Mgr_Shutdown();
    xSTShutdown();
    xSerialShutdown();
    xUtilShutdown();
}

// The boot's and the front end's state as at power-on (each run of the program
// starts from it, also a second run in one process).
void MainResetState()
{
    // Startup calls this before any service starts. The scene block and the s_servicesStarted flag
    // are left out, since Shutdown and MainStopServices clear those themselves.
    gameInitState = eInit;
    gameSceneID = newGameSceneID = 0;
    gameScene[0] = newGameScene[0] = '\0';
    sShowMenuOnBoot = 1;
    gBackupBufferInitialized = false;
    loopMemBaseIdx = -1;
    enableDTRMovies = false;
    s_sceneInitState = 0;
    s_menuStatus = 0;
    s_menuModeID = 0;
    s_frontEndPassReported = false;
    s_noStartSceneReported = false;
    zGameResetState();
    zMainLanguageSelectionReset();
}

// Compares the low ten bits, which hold the primary language, so regional variants match too. For
// example 0x0411 is not in the list, but 0x0411 & 0x3FF is 0x11, which is.
bool MainLanguageIsSubtitled()
{
    const unsigned short language = xSTGetLocalizationEnum();
    for (const unsigned short subtitled : kSubtitledLanguages)
    {
        if (language == subtitled || (language & 0x3FF) == (subtitled & 0x3FF))
            return true;
    }
    return false;
}

// Starts loading a global scene pack. A root without it does without it, as a
// game on a disc that leaves it out would: the boot goes on, and what the
// pack would have brought is not there (its screen, its fonts, the objects it
// keeps across scenes). Loading it then would only be refused.
void MainLoadGlobalPack(uint32_t sceneID, const char* path, const char* what)
{
    // zMainInit enters the pack's loading state whether or not a load was started here, and polls
    // zSceneLoadPackFileStep there.
    const Loader::DomainDirMgr* directory = Loader::DomainDirectoryManager();
    if (!directory || !directory->PackFilePath(path))
    {
        OSReport("qx: the game root has no %s pack ('%s'); the game does without it\n", what, path);
        return;
    }
    // This starts the load; the pack can be used once zSceneLoadPackFileStep returns true for the
    // same ID and flags.
    zSceneLoadPackFile(sceneID, kBootPackFlags, false, path);
}

// The front end passes through to the start scene when its menu is skipped
// (once, with "ShowMenuOnBoot" 0) or cannot run.
void MainFrontEndPassThrough(uint32_t sceneID)
{
    // The menu's portal to the scene it starts tells the player resources that
    // scene, whose mapping then names the players to load (not the menu's own).
    zPlayerResourcesSetNextScene(sceneID);
    // The menu is where the player picks a save slot; without it the game
    // plays on slot 1.
    if (globals.autoSaveSlot == 0)
        globals.autoSaveSlot = 1;
    globals.firstStartPressed = true;
    // The first player's port is taken if there is one. A negative port changes nothing, and the
    // fallback below then picks port 0 if none was set before.
    if (globals.players.numPlayers > 0)
    {
        const int port = zPlayers().InputGamePort(0);
        if (port >= 0)
        {
            globals.playerPort = port;
            globals.player2Port = -1;
        }
    }
    if (globals.playerPort == -1)
        globals.playerPort = 0;
    // The mask has one bit per port, so port 2 gives 1 << 2 = 4. The shift needs a port that is
    // not negative, which is why the -1 case is settled first.
    zUIMgrSetActivePadMask(1u << globals.playerPort);
    zGameStateSwitch(eState_Game_FirstTime);
}

// One step of the front-end menu; true once a scene is chosen.
bool MainFrontEndMenu()
{
    // The status runs 0 (start the load), 1 (wait for it), 2 (set up), 3 (run the menu). From 1
    // on, a finished step falls into the next within the same call, while an unfinished one
    // returns false and is tried again on the next call.
    switch (s_menuStatus)
    {
    case 0:
        g_game.ui->MenuInitLoad(s_menuModeID, SCENE_LAYER_MNUS);
        s_menuStatus = 1;
        // The main save buffer is wiped only before the first start press. The flag is set once a
        // scene has been chosen, so coming back to the menu later keeps the player's data.
        if (!globals.firstStartPressed)
            xSerialWipeMainBuffer();
        return false;
    case 1:
        // The same call that started the load also polls it, so the arguments have to stay the
        // same.
        if (!g_game.ui->MenuInitLoad(s_menuModeID, SCENE_LAYER_MNUS))
            return false;
        if (globals.sceneCur)
            zViewportSceneEnter(*globals.sceneCur);
        zGameStateSwitch(eState_Title_Start);
        s_menuStatus = 2;
        [[fallthrough]];
    case 2:
        if (!g_game.ui->MenuSetup())
            return false;
        // The backup buffer is filled from the menu scene's state, once per run. Without a current
        // scene the flag stays false, and the next visit to the menu tries again.
        if (!gBackupBufferInitialized && globals.sceneCur)
        {
            zSceneSave(globals.sceneCur, false);
            xSerialSetBackUpBuffer();
            gBackupBufferInitialized = true;
        }
        s_menuStatus = 3;
        [[fallthrough]];
    default:
    {
        const char* path = nullptr;
        // This is written on each call, so newGameSceneID is 0 for as long as the player has not
        // chosen.
        newGameSceneID = g_game.ui->MenuLoop(path);
        if (newGameSceneID == 0)
            return false;
        globals.firstStartPressed = true;
        // The path is copied before MenuExit because the pointer came from the menu, which that
        // call closes.
        MainCopyScenePath(newGameScene, path);
        g_game.ui->MenuExit();
        // Back to the first step, so that the next visit loads the menu again.
        s_menuStatus = 0;
        return true;
    }
    }
}

// The state dump's "game" section: the module's step, the boot's, the game
// state and mode, the scene being played and the frames counted.
void MainDumpState(System::JsonWriter& json)
{
    // These three tables are indexed directly by the enum's value, so their order must follow the
    // enums, and a new value needs its name at the same position.
    static const char* const kModuleStates[] = {"NoState",        "MainInit",     "GameInit",
                                                "SceneInit",      "ScenePostInit", "SceneGameplay",
                                                "SceneExit",      "GameShutdown", "MainShutdown"};
    static const char* const kModes[] = {"Title", "Pause", "Game", "Count"};
    static const char* const kOstriches[] = {"Loading", "PlayingMovie", "InScene", "Total"};
    // The game state is looked up by value instead; a value without a name is written as an empty
    // string.
    const Fields::EnumName* state = EnumNamesOf(gGameState).Find(static_cast<int64_t>(gGameState));
    json.BeginObject();
    json.Key("moduleState");
    json.String(kModuleStates[EngineOG::zMainOGModuleInstance.gameState]);
    json.Key("bootStep");
    json.Int(gameInitState);
    json.Key("state");
    json.String(state ? std::string(state->name).c_str() : "");
    json.Key("mode");
    json.String(kModes[gGameMode]);
    json.Key("ostrich");
    json.String(kOstriches[gGameOstrich]);
    json.Key("paused");
    json.Bool(zGameIsPaused());
    json.Key("scene");
    json.String(gameScene);
    json.Key("sceneID");
    json.String(xUtil_idtag2string(gameSceneID, 0));
    json.Key("frames");
    json.Int(gFrameCount);
    json.Key("sceneFrames");
    json.Int(gSceneFrameCount);
    json.EndObject();
}

// Constructing this object registers MainDumpState under the name "game", so no call is needed
// during the boot.
const System::StateDumpSection s_gameDumpSection("game", MainDumpState);

} // namespace

namespace EngineOG {

Graphics::Scene TheScene;
Graphics::MaterialDepotSpace TheCameraSpace;
Graphics::ScreenRenderTargetWii TheScreenTarget;
Graphics::ScreenView MainScreenView;
Graphics::RenderSceneCollider TheRenderSceneCollider;
Graphics::ProjectFXLight TheProjectFXLight;
Graphics::ProjectShadowView* TheProjectShadowView = nullptr;
float MonitorAspectRatio = 4.0f / 3.0f;

// Selects which callbacks the module gets in each stage. The work is in stage 2; stage 0 asks for
// start-up only, and Startup returns at once there.
zMainOGModule::zMainOGModule()
{
    events.stage[0] = EB_STARTUP;
    events.stage[2] =
        EB_STARTUP | EB_SHUTDOWN | EB_STEP_END | EB_FIRST_UPDATE | EB_UPDATE | EB_RENDER_STARTUP | EB_RENDER_SHUTDOWN;
}

// Start-up comes after the memory module because Startup allocates from the global heap. The
// update runs after the TRC module's and before the cinematic module's.
const System::RelativePriority* zMainOGModule::GetPriority(int& count) const
{
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "TRCModule", EB_UPDATE},
        {System::PRIORITY_BEFORE, "CinematicModule", EB_UPDATE},
        {System::PRIORITY_AFTER, "Memory::AllocModule", EB_STARTUP},
    };
    return Relations(kRelations, count);
}

void zMainOGModule::Startup(int stage)
{
    if (stage != 2)
        return;
    gameState = eMainInit;
    // The state is reset before the services start, so that a second run in the same process
    // begins like the first.
    MainResetState();
    // The memory levels start empty before anything of the older engine runs
    // (the boot's system start-up, made here so that nothing allocated from a
    // level between start-up and the first frame is lost).
    xMemInit();
    MainStartServices();
    // The size is computed from the same four capacities that Create gets below. They must be
    // changed together, or the block no longer fits the scene.
    const int size = Graphics::Scene::GetCreateSize(kSceneViews, kSceneRenderables3D, kSceneRenderablesOther,
                                                    kSceneLights);
    s_sceneBlock = Memory::AllocGlobalHeap(static_cast<unsigned long>(size), Memory::GlobalHeap,
                                           eMemMgrTag_zMainOGMod);
    if (!s_sceneBlock || !TheScene.Create(s_sceneBlock, size, kSceneViews, kSceneRenderables3D,
                                          kSceneRenderablesOther, kSceneLights))
        OSReport("EngineOGModule: the game's render scene could not be made\n");
    World::WorldPrivate::primaryScene = &TheScene;
    TheCameraSpace.scene = &TheScene;
    TheCameraSpace.target = &TheScreenTarget;
    TheCameraSpace.spaceFilter = 1;

    MainScreenView.hackRenderOrder = kMainScreenViewOrder;
    MainScreenView.AddSpace(&TheCameraSpace);
    zViewportInit(MainScreenView);
    // Set last, when the view has its space and its viewports.
    MainScreenView.ready = true;
    // The movies' widescreen test reads the screen view's user-interface viewport.
    Scaleform::Coordinator::screenViewSource = &Graphics::HackGetScreenView;

    // The shadow view is made before the collider, which is given the pointer to it. Shutdown has
    // to clear that pointer when it deletes the view.
    TheProjectShadowView = Memory::New<Graphics::ProjectShadowView>(Memory::GlobalHeap, eMemMgrTag_Shadow);
    TheProjectShadowView->Create(&TheScene);
    TheProjectFXLight.Create(&TheScene);
    TheRenderSceneCollider.Create(&TheScene, TheProjectShadowView, &TheProjectFXLight);
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        zViewportAdd3DSceneCollider(TheRenderSceneCollider, i);

    zGameInstallSceneServices();
    zGamePhysicsInstallSceneServices();
    zAnimInstallSceneDuties();
    zModelInstallSceneDuties();
    zLightInstallSceneDuties();
    zMovePointInstallSceneDuties();
    zBTInstallSceneDuties();
    zFFXInstallSceneDuties();
    zCombatSystemInstall();
    zCamerasInstall();
    zSoundInstall();
    xRumbleInstall();
    xEntInstallLayer();
    zEntSimpleObjInstallSceneServices();
    zNeoDrivenLinkInstallSceneServices();
    zPlatformInstallSceneServices();
    zWorldObjectsInstall();
    zEffectsInstall();
    zTextInstall();
    zQXPlayerInstall(); // before the framework, which keeps the hero kinds it finds
    zBoardPlayerInstall();
    zPlayerFrameworkInstall();
    zNPCManagerInstall();
    zUIInstall();
    // The reports come after all the installs, so that they see everything the game modules have
    // put in place.
    zGameServicesReport();
    zPlayerServicesReport();
    zNPCBTLeavesReport();
    zSceneReportMissingSteps();
}

// Needs no stage test, because the constructor asks for EB_STEP_END in stage 2 alone. The NPC
// updater is optional and is skipped while its pointer is null.
void zMainOGModule::StepEnd(int)
{
    World::g_modelUpdateDefault.DoUpdate();
    if (g_npcEntityModelUpdaterPtr)
        g_npcEntityModelUpdaterPtr->DoUpdate();
}

// Undoes Startup: first the scene's leftovers and the game modules' hooks, then the services, and
// last the render objects. The screen target is not touched here; RenderShutdown destroys it.
void zMainOGModule::Shutdown(int stage)
{
    if (stage != 2)
        return;
    // The program ends without the scene's exit: the objects are gone by now
    // (their domains shut down first).
    zSceneForget();
    zGameRemoveSceneServices();
    zGamePhysicsRemoveSceneServices();
    zBTRemoveSceneDuties();
    zCombatSystemRemove();
    zPlayerFrameworkRemove();
    zCamerasRemove();
    zSoundRemove();
    xRumbleRemove();
    zNPCManagerRemove();
    zWorldObjectsRemove();
    zEffectsRemove();
    MainStopServices();
    // Nodes are attached in FirstUpdate, so a program that ends before that has unattached ones
    // here. The test skips those, and also a null shadow view.
    for (Graphics::Node* node : std::initializer_list<Graphics::Node*>{
             &TheRenderSceneCollider, &TheScene, &TheCameraSpace, &MainScreenView, TheProjectShadowView})
    {
        if (node && node->Attached())
            node->Detach();
    }
    // The screen view is a static object that outlives this shutdown. Its lists are emptied so
    // that a second run does not add the same space and viewports twice.
    MainScreenView.spaces.Clear();
    MainScreenView.viewports.Clear();
    Memory::Delete(Memory::GlobalHeap, TheProjectShadowView);
    TheProjectShadowView = nullptr;
    // The collider is static too and must not keep a pointer to the shadow view deleted above.
    TheRenderSceneCollider.psview = nullptr;
    TheProjectFXLight.parentScene = nullptr;
    TheProjectFXLight.cacheCount = 0;
    // The scene lives in s_sceneBlock, so it is destroyed before the block is freed.
    TheScene.Destroy();
    World::WorldPrivate::primaryScene = nullptr;
    Memory::FreeGlobalHeap(s_sceneBlock, Memory::GlobalHeap);
    s_sceneBlock = nullptr;
}

// Attaches what Startup created. Each view is attached before it is added to the scene with
// AmendAddView.
void zMainOGModule::FirstUpdate(int stage)
{
    if (stage != 2)
        return;
    TheRenderSceneCollider.Attach();
    TheScene.AttachAll();
    TheCameraSpace.Attach();
    zViewportAttach();
    MainScreenView.Attach();
    TheScene.AmendAddView(&MainScreenView);
    if (TheProjectShadowView)
    {
        TheProjectShadowView->Attach();
        TheScene.AmendAddView(TheProjectShadowView);
    }
}

void zMainOGModule::Update(int stage)
{
    if (stage == 2)
        UpdateGameApp();
}

void zMainOGModule::RenderStartup(int stage)
{
    // The state test limits this to the boot: once zMainInit has finished, another render start-up
    // does not create the target again.
    if (stage != 2 || gameState != eMainInit)
        return;
    const int width = Graphics::Display::GetScreenWidth();
    const int height = Graphics::Display::GetScreenHeight();
    // With a height of 0 the ratio keeps its earlier value, at first 4:3. The casts matter: 1280
    // by 720 gives about 1.78, where an integer division would give 1.
    if (height > 0)
        MonitorAspectRatio = static_cast<float>(width) / static_cast<float>(height);
    TheScreenTarget.Create(width, height);
    TheScreenTarget.Attach();
    Graphics::g_PostProcess.Attach();
}

void zMainOGModule::RenderShutdown(int stage)
{
    if (stage != 2)
        return;
    Graphics::g_PostProcess.Detach();
    TheScreenTarget.Destroy();
}

// Handles one state per call, and a new state normally takes effect on the next call.
// eScenePostInit is the exception, as it runs straight on into the first frame of play.
void zMainOGModule::UpdateGameApp()
{
    switch (gameState)
    {
    case eMainInit:
        g_game.ui->LoadingScreenStep();
        FB_XRES = Graphics::Display::GetScreenWidth();
        FB_YRES = Graphics::Display::GetScreenHeight();
        if (zMainInit())
            gameState = eGameInit;
        break;
    case eGameInit:
        g_game.ui->LoadingScreenStep();
        if (zMainLoopBodyFirst())
        {
            gameState = eSceneInit;
            // Split screens stay off while a scene loads and the mode goes back to a single view.
            // They are enabled again once the scene is ready.
            zViewportDisableSplitScreens();
            zViewportSetSplitScreenMode(1, HORIZONTAL);
        }
        break;
    case eSceneInit:
    {
        g_game.ui->LoadingScreenStep();
        const int ready = zMainLoopSceneInit();
        // Above 0 the scene is ready, below 0 it cannot start, and 0 keeps this state for another
        // call.
        if (ready > 0)
        {
            gameState = eScenePostInit;
            zGameLoopStartup();
            zViewportEnableSplitScreens();
        }
        else if (ready < 0)
        {
            // The scene cannot start. Back to the front end, unless it was the
            // start scene, which the front end would only start again.
            if (gameSceneID == globals.sceneStartID)
            {
                OSReport("qx: the start scene '%s' cannot be started; the game stops\n", OSQuoted(gameScene).c_str());
                gameState = eNoState;
            }
            else
            {
                OSReport("qx: the scene '%s' cannot be started; back to the front end\n", OSQuoted(gameScene).c_str());
                gameState = eGameInit;
            }
        }
        break;
    }
    // The loading screen stays up until the call after the scene became ready. It is then stopped
    // just before the first game step, in the same call.
    case eScenePostInit:
        gameState = eSceneGameplay;
        g_game.ui->LoadingScreenStop();
        g_game.ui->LoadingScreenCleanup();
        [[fallthrough]];
    case eSceneGameplay:
    {
        // A next scene leads through eSceneExit to eSceneInit, which starts whatever gameSceneID
        // names by then. A return to the menu leads through eGameShutdown to eGameInit and so to
        // the front end. Any other answer stays in play.
        const int result = zGameLoopBody();
        if (result == GAME_LOOP_NEXT_SCENE)
            gameState = eSceneExit;
        else if (result == GAME_LOOP_TO_MENU)
            gameState = eGameShutdown;
        break;
    }
    case eSceneExit:
        zGameExit();
        zViewportDisableSplitScreens();
        gameState = eSceneInit;
        break;
    // Split screens are not disabled here, because eGameInit does so before it moves on to the
    // next scene start.
    case eGameShutdown:
        zGameExit();
        gameState = eGameInit;
        break;
    case eMainShutdown:
        zMainKill();
        gameState = eNoState;
        break;
    // A resting state: no case here leads out of it, and a new run begins with Startup setting
    // eMainInit.
    case eNoState:
        break;
    }
    // Worked out after the switch, so it follows the new state: on the call that ends a scene it
    // is already false.
    enableDTRMovies = gameState == eSceneGameplay && !zGameIsPaused();
}

zMainOGModule zMainOGModuleInstance;
System::ModuleRegistrator s_zMainOGRegistrator(&zMainOGModuleInstance, "EngineOGModule");

} // namespace EngineOG

namespace Graphics {

// Also handed to the Scaleform coordinator as a function pointer. The view is a static object, so
// the result is not null.
ScreenView* HackGetScreenView()
{
    return &EngineOG::MainScreenView;
}

float HackGetMonitorAspectRatio()
{
    return EngineOG::MonitorAspectRatio;
}

} // namespace Graphics

// Returns true when the boot is over. A step that finishes may fall through to the next in the
// same call, while return false waits for the next update. Each pack has a step that starts its
// load and one that polls it, and anything that uses the pack comes after the poll succeeds.
bool zMainInit()
{
    switch (gameInitState)
    {
    case eInit:
        // Must come first, so that it does not undo what a later boot step writes to these fields.
        zGlobalsResetRunTime();
        zCheatInit();
        TRC::trcModule.RegisterGameInterface(&g_gameInterface);
        xrand_RandomInit();
        xMathInit();
        xMath3Init();
        // The settings are read before the game modules start and before showMenuOnBoot is tested
        // below.
        MainReadIniFile();
        MainStartGame();
        if (!globals.showMenuOnBoot)
        {
            // No strap pack has been loaded on this path, so it goes directly to the step after
            // the unload.
            gameInitState = eDoneStrap;
            return false;
        }
        MainLoadGlobalPack(kPackWRST, SCENE_LAYER_WRST, "wrist-strap screen's");
        gameInitState = eLoadingStrap;
        [[fallthrough]];
    case eLoadingStrap:
        if (!zSceneLoadPackFileStep(kPackWRST, kBootPackFlags))
            return false;
        // If the screen cannot start, its pack is unloaded and the boot goes on without it. The
        // pause type has not been changed yet, so there is nothing to restore.
        if (!g_game.ui->StrapScreenStart(zGameAssetUID("WristStrap_reference")))
        {
            xSTUnLoadSceneMany(kPackWRST, kBootPackUnload);
            gameInitState = eDoneStrap;
            return false;
        }
        // Pause type 4 holds while the strap screen shows; it goes back to 0 when the screen
        // stops.
        g_game.ui->SetPauseType(4);
        gameInitState = eShowingStrapScreen;
        [[fallthrough]];
    case eShowingStrapScreen:
        g_game.players->InputUpdate();
        if (!g_game.ui->StrapScreenStep())
            return false;
        g_game.ui->StrapScreenStop();
        g_game.ui->SetPauseType(0);
        xSTUnLoadSceneMany(kPackWRST, kBootPackUnload);
        gameInitState = eDoneStrap;
        [[fallthrough]];
    case eDoneStrap:
        // The unload may still be running. The screen is deleted and the memory level popped only
        // when it is over, so the level is not taken away under a pack that still uses it.
        if (Domains::IsDomainUnloading())
            return false;
        g_game.ui->StrapScreenDelete();
        xMemPopBase(-1);
        // True means the language is settled and the language screen is left out. That path pushes
        // no memory level, so it also skips the pop in eLanguageUnload.
        if (zMainSetLanguage())
        {
            gameInitState = eLanguageDone;
            return false;
        }
        xMemPushBase();
        MainLoadGlobalPack(kPackMNLS, SCENE_LAYER_MNLS, "language screen's");
        gameInitState = eLoadingMnls;
        return false;
    case eLoadingMnls:
        if (!zSceneLoadPackFileStep(kPackMNLS, kBootPackFlags))
            return false;
        // If the language screen cannot be set up, the default language is used and the pack is
        // unloaded. Both outcomes meet in eLanguageUnload, which cleans up and pops the level
        // pushed in eDoneStrap.
        if (zMainLanguageSelectionSetup())
        {
            gameInitState = eLanguageSelect;
            return false;
        }
        xSTSetLocalizationCode(gDefaultLanguage);
        xSTUnLoadSceneMany(kPackMNLS, kBootPackUnload);
        gameInitState = eLanguageUnload;
        return false;
    case eLanguageSelect:
        if (!zMainLanguageSelectionStep())
            return false;
        g_game.ui->LanguageScreenStop();
        g_game.ui->SetPauseType(0);
        xSTUnLoadSceneMany(kPackMNLS, kBootPackUnload);
        gameInitState = eLanguageUnload;
        [[fallthrough]];
    case eLanguageUnload:
        if (Domains::IsDomainUnloading())
            return false;
        zMainLanguageSelectionCleanup();
        xMemPopBase(-1);
        gameInitState = eLanguageDone;
        [[fallthrough]];
    // Reached directly from eDoneStrap or after the language screen. Subtitles are only ever
    // switched on here, so a player's own choice of subtitles is kept for other languages.
    case eLanguageDone:
        if (MainLanguageIsSubtitled())
            globals.option_subtitles = 1;
        MainLoadGlobalPack(kPackFONT, SCENE_LAYER_FONT, "fonts'");
        gameInitState = eLoadingFont;
        [[fallthrough]];
    case eLoadingFont:
        if (!zSceneLoadPackFileStep(kPackFONT, kBootPackFlags))
            return false;
        // Started as soon as the font step is over; UpdateGameApp then steps the loading screen on
        // each call during the remaining loads.
        zSceneStartLoadingScreen(0, 0);
        HomeMenu::homeMenuModule.SetDisabledIconCB(DisplayHBMDisallowedIcon, ClearHBMDisallowedIcon);
        g_game.ui->SetFontPrototype(zGameAssetUID("ProgrammaticUIImmediateModel_reference"));
        g_game.ui->SubtitlesInit();
        g_game.cameras->TweakGlobalInit();
        g_game.combat->Init();
        // This level is not popped again by the boot, so the persistent pack stays below
        // everything loaded later.
        xMemPushBase();
        MainLoadGlobalPack(kPackBULK, SCENE_LAYER_BULK, "persistent objects' (bulk)");
        gameInitState = eLoadingBulk;
        [[fallthrough]];
    case eLoadingBulk:
        if (!zSceneLoadPackFileStep(kPackBULK, kBootPackFlags))
            return false;
        [[fallthrough]];
    // From here to eLoadingMnui the states load no pack; they fall through in one call and push
    // memory levels.
    case eLoadingBoot:
    case eLoadingPlat:
        gameInitState = eLoadingMish;
        [[fallthrough]];
    case eLoadingMish:
        xMemPushBase();
        gameInitState = eLoadingMnui;
        [[fallthrough]];
    case eLoadingMnui:
        gameSceneID = globals.sceneStartID;
        MainCopyScenePath(gameScene, globals.sceneStart);
        xMemPushBase();
        xTRCInitMessages();
        // Presets the front end's choice with the start scene, so a boot that passes the menu by
        // has a scene to start.
        newGameSceneID = gameSceneID;
        MainCopyScenePath(newGameScene, gameScene);
        loopMemBaseIdx = xMemPushBase();
        gameInitState = eFinishingMovies;
        // Without a movie the boot ends in this very call. Otherwise eFinishingMovies repeats the
        // test until the queue is empty.
        return !Graphics::HasMovie();
    case eFinishingMovies:
        return !Graphics::HasMovie();
    default:
        return false;
    }
}

// Returns true once gameSceneID and gameScene name the scene to start. It serves the boot and also
// each return from play to the front end.
bool zMainLoopBodyFirst()
{
    if (s_menuModeID == 0)
        s_menuModeID = SCENE_ID_MNU_START;
    // The scene the front end starts: the menu's choice, else the start scene.
    const uint32_t nextID = newGameSceneID ? newGameSceneID : globals.sceneStartID;
    // The menu is passed by either on request or because it cannot run; only the second case is
    // reported, once per run.
    if (sShowMenuOnBoot == 0 || !g_game.ui->MenuAvailable())
    {
        if (nextID == 0)
        {
            // Without a menu there is nothing to choose from.
            if (!s_noStartSceneReported)
                OSReport("qx: qx09.ini names no start scene (\"BOOT\") and there is no front-end menu: nothing "
                         "to play\n");
            s_noStartSceneReported = true;
            // The module stays in eGameInit and comes back here on every update, which is why the
            // message has its own flag.
            return false;
        }
        if (sShowMenuOnBoot != 0 && !s_frontEndPassReported)
        {
            System::ReportStandIn("Flash player",
                                  "qx: the front-end menu, the wrist-strap and language screens are Flash movies, "
                                  "which are not built yet: the game passes through them to its start scene and "
                                  "saves to slot 1\n");
            s_frontEndPassReported = true;
        }
        sShowMenuOnBoot = 1;
        MainFrontEndPassThrough(nextID);
    }
    else if (!MainFrontEndMenu())
        return false;

    // Makes the same choice as nextID above, so the player resources were told of the scene that
    // really starts.
    if (newGameSceneID != 0)
    {
        gameSceneID = newGameSceneID;
        MainCopyScenePath(gameScene, newGameScene);
    }
    else
    {
        gameSceneID = globals.sceneStartID;
        MainCopyScenePath(gameScene, globals.sceneStart);
    }
    // The game clock restarts only on the way through the front end. A switch from scene to scene
    // goes from eSceneExit to eSceneInit and does not pass here.
    iTimeSetGame(0.0f);
    return true;
}

// A scene start takes at least three calls: step 0 loads, step 1 sets up, and step 3, handled by
// the default case, answers 1 and rewinds to 0. A failed load returns -1 with the step still at 0,
// so the next scene starts from the beginning.
int zMainLoopSceneInit()
{
    switch (s_sceneInitState)
    {
    case 0:
    {
        const int ready = zGameInit(gameSceneID, gameScene);
        if (ready < 0)
            return -1;
        if (ready > 0)
            s_sceneInitState = 1;
        return 0;
    }
    case 1:
        if (zGameSetup())
            s_sceneInitState = 3;
        return 0;
    default:
        s_sceneInitState = 0;
        return 1;
    }
}

void zMainKill()
{
    xMemPopBase(-1);
    MainStopServices();
}

// Writes the pair that eSceneInit reads and leaves the newGame pair alone. For a portal it must be
// called before the module reaches eSceneInit, where zGameInit gets the ID and path.
void zMainSetNextScene(uint32_t sceneID, const char* path)
{
    gameSceneID = sceneID;
    MainCopyScenePath(gameScene, path);
}

// Registered with the home menu module during the boot, together with its counterpart below. The
// icon is looked up by name on each call, and the ID is 0 while no asset of that name is loaded.
void DisplayHBMDisallowedIcon()
{
    g_game.ui->ShowHBMDisallowedIcon(zGameAssetUID("HBM_Disallowed_reference"));
}

void ClearHBMDisallowedIcon()
{
    g_game.ui->HideHBMDisallowedIcon();
}
