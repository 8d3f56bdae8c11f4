// The level dispatcher: its object, its table of events and their frame-level
// actions; and the level progression.
#include "Game/Frame/zDispatcher.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xIni.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xTextDepot.h"
#include "Core/x/xUtil.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/TRC/TRCModule.h"
#include "Core/x/xText.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Engine/Video/MoviePlayer.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/UI/zFMV.h"
#include "Game/UI/zUI.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/Scene.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zDispatcherNS {

zLevel levels[kMaxLevels];
short maxLevel = 0;

} // namespace zDispatcherNS

namespace {

// The last four characters of a level path, lower-case letters made upper
// case, packed big-endian.
uint32_t zDispatcherLevelID(const char* path, size_t length)
{
    uint32_t id = 0;
    for (size_t i = length - 4; i < length; ++i)
        id = (id << 8) | static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(path[i])));
    return id;
}

} // namespace

void zDispatcherParseINI(xIniFile* ini)
{
    using zDispatcherNS::levels;
    using zDispatcherNS::maxLevel;
    maxLevel = 0;
    std::memset(levels, 0, sizeof levels);
    int index = 0;
    for (const char* value = xIniGetString(ini, "LevelProgression", nullptr, index); value;
         value = xIniGetString(ini, "LevelProgression", nullptr, index))
    {
        const size_t length = std::strlen(value);
        if (length < 4)
        {
            OSReport("LevelProgression '%s' names no scene (fewer than four characters); it is skipped\n", value);
            continue;
        }
        if (maxLevel == zDispatcherNS::kMaxLevels)
        {
            OSReport("LevelProgression: more than %d levels; '%s' and those after it are left out\n",
                     zDispatcherNS::kMaxLevels, value);
            return;
        }
        zDispatcherNS::zLevel& level = levels[maxLevel++];
        if (length >= sizeof level.path)
            OSReport("LevelProgression '%s' is longer than %zu characters; it is cut\n", value, sizeof level.path - 1);
        std::snprintf(level.path, sizeof level.path, "%s", value);
        level.sceneID = zDispatcherLevelID(value, length);
    }
}

int zDispatcher_FindLevelIndex(uint32_t sceneID)
{
    for (int i = 0; i < zDispatcherNS::maxLevel; ++i)
    {
        if (zDispatcherNS::levels[i].sceneID == sceneID)
            return i;
    }
    return -1;
}

uint32_t zDispatcher_FindLevelIDByIndex(int index)
{
    return index >= 0 && index < zDispatcherNS::maxLevel ? zDispatcherNS::levels[index].sceneID : 0;
}

const char* zDispatcher_FindLevelStrByIndex(int index)
{
    return index >= 0 && index < zDispatcherNS::maxLevel ? zDispatcherNS::levels[index].path : nullptr;
}

// --- The dispatcher object --------------------------------------------------------

namespace {

Util::RTTID_CreateRegistration s_dispatcherCreate(
    "Dispatcher", &xBaseCreateEntry<Sext::zDispatcherAsset, &Sext::zDispatcherAsset::Create>);

} // namespace

World::Entity* Sext::zDispatcherAsset::Create(World::EntityHandleBase* handle, zDispatcherAsset* asset)
{
    zDispatcherData* data = xBaseNew<zDispatcherData>(handle);
    if (!data)
        return nullptr;
    ZDSP_instInit(data, asset);
    data->last_checkpoint_hit = nullptr;
    return data;
}

void ZDSP_instInit(zDispatcherData* data, Sext::zDispatcherAsset* asset)
{
    xBaseInit(data, &asset->base);
    data->rawass = asset;
    data->eventFunc = ZDSP_elcb_event;
    data->linkArray = &asset->EventLinksNew;
}

void ZDSP_instReset(zDispatcherData* data, zScene*)
{
    xBaseReset(data, &data->rawass->base);
    data->placeholder = 0;
    ZDSP_instInit(data, data->rawass);
}

void ZDSP_injectCmd(zDispatcherData*, en_DISPATCH_COMMAND cmd, void*, void*, void* result)
{
    int* answer = static_cast<int*>(result);
    switch (cmd)
    {
    case ZDSP_CMD_CTRL_CFGGET:
    case ZDSP_CMD_CTRL_CFGSET:
        if (answer)
            *answer = 0;
        break;
    case ZDSP_CMD_GSTATE_GET:
        if (answer)
            *answer = static_cast<int>(zGameStateGet());
        break;
    case ZDSP_CMD_GMODE_GET:
        if (answer)
            *answer = static_cast<int>(zGameModeGet());
        break;
    default:
        break;
    }
}

// --- The event table --------------------------------------------------------------

namespace {

// The dispatcher's events that carry no display name, by what they do.
constexpr uint32_t kDspAutoSaveOn = 0x07349FCC;
constexpr uint32_t kDspAutoSaveOff = 0x499499F8;
constexpr uint32_t kDspControllerConfig = 0xEF2DDCD5;
constexpr uint32_t kDspSubtitlesOn = 0x494C672A;
constexpr uint32_t kDspSubtitlesOff = 0x8218C6AC;
constexpr uint32_t kDspPauseIfPossible = 0x6FE3EEDC;
constexpr uint32_t kDspPause = 0xDF0E4824;
constexpr uint32_t kDspCheckpoint = 0xF8F4DD6D;
constexpr uint32_t kDspScreenAdjustOn = 0x8D53030D;
constexpr uint32_t kDspScreenAdjustOff = 0x517A8BD5;
constexpr uint32_t kDspFogRange = 0x099EBE05;
constexpr uint32_t kDspSaveSlotTexts = 0xE974007D;
constexpr uint32_t kDspPlayerCharacter = 0xE70CFD2A;
constexpr uint32_t kDspNextScene = 0xE5DEC283;
constexpr uint32_t kDspSystemMessageOn = 0x63C79730;
constexpr uint32_t kDspSystemMessageOff = 0x8C5F6BF0;
constexpr uint32_t kDspLoadBackUp = 0xD750209D;
constexpr uint32_t kDspForgetPlayers = 0xF77B14E8;
constexpr uint32_t kDspAllowDeviceLost = 0x456E71D5;
constexpr uint32_t kDspLightKit = 0xD737947A;
constexpr uint32_t kDspDepthOfField = 0x526A0811;
constexpr uint32_t kDspEndOfLevelMute = 0x254DE070;
constexpr uint32_t kDspTether = 0xC657C159;
constexpr uint32_t kDspConstraints = 0xF68B0428;
constexpr uint32_t kDspToPlayerA = 0x4CCD7CE1;
constexpr uint32_t kDspToPlayerB = 0xD2783353;
constexpr uint32_t kDspToPlayerFlagged = 0x07C60BE0;
constexpr uint32_t kDspToPlayersNoParams = 0xE01C5AF5;
constexpr uint32_t kDspToPlayersHalved = 0x2A939BA6;
constexpr uint32_t kDspBlackWhiteSwitch = 0x58E531C8;
constexpr uint32_t kDspBlackWhiteReset = 0x8064251F;

constexpr uint32_t kDspTeleportPlayer = Util::EventId("Teleport Player");
// The portals' type (their records name the destination scene).
constexpr uint32_t kDspPortalType = 100;
// "End Of Level" awards this achievement unless the player died in the level.
constexpr int kDspEndOfLevelAchievement = 29;
constexpr int kDspAchievementCount = 50;
constexpr uint32_t kDspPauseTypeCount = 5;
// The viewport camera flag that "Camera Collision Off" sets.
constexpr int kDspCameraNoCollision = 0x40;

// One event of the table and its action.
struct zDspAction
{
    uint32_t event;
    void (*act)(zDispatcherData* data, uint32_t event, Sext::EventAny* params);
};

// A fault of the level data, named once per event id kind.
void zDspIgnore(uint32_t event, const char* why)
{
    static xReportOnce once;
    once("zDispatcher: event 0x%08X %s; it is ignored\n", event, why);
}

// Parameter `slot` (4 bytes each) as T; false, reported, when the event does
// not carry it.
template <class T>
bool zDspParam(uint32_t event, Sext::EventAny* params, int slot, T& value)
{
    if (zEntEventParam(params, static_cast<uint32_t>(slot * 4), value))
        return true;
    zDspIgnore(event, "lacks a parameter it needs");
    return false;
}

// The 64-bit id at byte offset `at`.
bool zDspID(uint32_t event, Sext::EventAny* params, uint32_t at, uint64_t& id)
{
    if (zEntEventParam(params, at, id))
        return true;
    zDspIgnore(event, "lacks the id it needs");
    return false;
}

// An integer parameter within [low, high]; false, reported, otherwise.
bool zDspIndex(uint32_t event, Sext::EventAny* params, int slot, int low, int high, int& value)
{
    if (!zDspParam(event, params, slot, value))
        return false;
    if (value >= low && value <= high)
        return true;
    zDspIgnore(event, "names a slot, viewport, player or state that does not exist");
    return false;
}

void zDspReset(zDispatcherData* data, uint32_t, Sext::EventAny*)
{
    ZDSP_instReset(data, globals.sceneCur);
}

void zDspAutoSave(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    globals.autoSaveFeature = event == kDspAutoSaveOn;
}

void zDspControllerConfig(zDispatcherData* data, uint32_t event, Sext::EventAny* params)
{
    int config = 0;
    if (zDspParam(event, params, 0, config))
        ZDSP_injectCmd(data, ZDSP_CMD_CTRL_CFGSET, &config, nullptr, nullptr);
}

void zDspSubtitles(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint64_t subtitles = 0;
    if (event == kDspSubtitlesOff || zDspID(event, params, 0, subtitles))
        g_game.ui->SubtitlesRender(subtitles);
}

void zDspGameState(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int state = 0;
    if (!zDspIndex(event, params, 0, int(eState_Title_Start), int(eState_Game_Exit), state))
        return;
    if (state >= int(eState_Pause_Pause) && state <= int(eState_Pause_Misc))
        return;
    if (state == int(eState_Game_FirstTime))
        globals.autoSaveFeature = false;
    zGameStateSwitchEvent(static_cast<Sext::eGameStateCombined>(state));
}

void zDspPauseType(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int type = 0;
    if (zDspIndex(event, params, 0, 0, kDspPauseTypeCount - 1, type))
        g_game.ui->SetPauseType(static_cast<uint32_t>(type));
}

void zDspPause(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    if (event == kDspPause || zGameOkToPause() != 0)
        zGamePause(eState_Pause_Pause);
}

void zDspCheckpoint(zDispatcherData* data, uint32_t event, Sext::EventAny* params)
{
    uint64_t id = 0;
    if (!zDspID(event, params, 0, id))
        return;
    xBase* checkpoint = zSceneFindObject(id);
    zPlayerCheckPoint points[4] = {};
    const int players = std::clamp(globals.players.numPlayers, 1, 4);
    if (!checkpoint || !g_game.world->CheckpointPlaces(checkpoint, players, points))
        return;
    data->last_checkpoint_hit = checkpoint;
    g_game.players->StoreCheckPoint(points, 0);
}

// The save system may keep a movie from starting while it writes.
bool zDspSaveSystemBusy()
{
    return TRC::trcModule.saveLoad.IsSaveSystemBusy();
}

void zDspPlayMovie(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int index = 0, mode = 1;
    if (!zDspParam(event, params, 0, index))
        return;
    zEntEventParam(params, 4, mode);
    char name[12];
    zFMVFileGetName(name, static_cast<unsigned int>(index));
    const auto skippable = static_cast<Graphics::movieSkippable>(mode >= 0 && mode <= 2 ? mode : 1);
    Graphics::RenderMovie(PlayMovieTemp, name, 0, true, skippable, nullptr, nullptr, 0, nullptr, zDspSaveSystemBusy);
}

void zDspScreenAdjust(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    zSceneEnableScreenAdj(event == kDspScreenAdjustOn ? 1 : 0);
    if (event == kDspScreenAdjustOn)
        zSceneSetOldScreenAdj();
}

void zDspForceSceneReset(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    zSceneReset();
}

void zDspCameraStartOrientation(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint64_t id = 0;
    if (zDspID(event, params, 0, id))
        zViewportGetCamera(0).zCamSetStartOrientation(id);
}

void zDspCameraYTracking(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    zViewportGetCamera(0).sYTrackingBelowFloorEnabled = event == Util::EventId("Camera Y Tracking On");
}

void zDspZPlanes(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    float nearZ = 0.0f, farZ = 0.0f;
    if (zDspParam(event, params, 0, nearZ) && zDspParam(event, params, 1, farZ) && nearZ >= 0.0f && nearZ <= farZ)
        zSceneSetZPlaneParams(nearZ, farZ);
}

void zDspFogRange(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    float start = 0.0f, end = 0.0f;
    int mode = 0;
    if (zDspParam(event, params, 0, start) && zDspParam(event, params, 1, end) && zDspParam(event, params, 2, mode) &&
        start <= end)
        zSceneSetFogStartEnd(start, end, static_cast<unsigned int>(mode), 0.0f, 0.0f, 0);
}

void zDspFogColor(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        if (!zDspParam(event, params, i, rgb[i]))
            return;
    }
    zSceneSetFogColor(float(rgb[0]) / 255.0f, float(rgb[1]) / 255.0f, float(rgb[2]) / 255.0f);
}

void zDspAwardAchievement(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int achievement = 0;
    if (zDspIndex(event, params, 0, 1, kDspAchievementCount, achievement))
        g_game.ui->AwardAchievement(achievement);
}

// The text of the level's title for a slot: "UI_TXT_TITLE_" and the level's
// four characters, from the string tables or the key itself.
const char* zDspLevelTitle(int level, char (&key)[32])
{
    const uint32_t id = zDispatcher_FindLevelIDByIndex(level);
    char tag[5] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id), 0};
    std::snprintf(key, sizeof key, "UI_TXT_TITLE_%s", tag);
    const char* text = xTextFindString(xStrHash(key));
    return text ? text : key;
}

void zDspSaveSlotTexts(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int slot = 0;
    int depot[3] = {};
    if (!zDspParam(event, params, 0, slot))
        return;
    for (int i = 0; i < 3; ++i)
    {
        if (!zDspIndex(event, params, i + 1, 1, xTextDepot::kSlotCount, depot[i]))
            return;
    }
    const TRC::SaveDataHeader* header = TRC::trcModule.saveLoad.GetSaveDesc(slot);
    if (!header)
    {
        for (int i = 0; i < 3; ++i)
            gTextDepot.SetString(depot[i] - 1, "N/A");
        return;
    }
    char key[32];
    char percent[16];
    std::snprintf(percent, sizeof percent, "%u%%", static_cast<unsigned>(header->percentComplete));
    gTextDepot.SetString(depot[0] - 1, zDspLevelTitle(header->sceneIdx, key));
    gTextDepot.SetString(depot[1] - 1, percent);
    // The game's own text for the third string, which it never filled in.
    gTextDepot.SetString(depot[2] - 1, "Unknown (TODO)");
}

void zDspPlayerCharacter(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int player = 0;
    uint64_t id = 0;
    if (!zDspIndex(event, params, 0, 1, 4, player) || !zDspID(event, params, 8, id))
        return;
    if (xBase* character = zSceneFindObject(id))
        zPlayerResourcesSetPlayerCharacterAsset(static_cast<uint32_t>(player - 1), character);
}

void zDspNextScene(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint64_t id = 0;
    if (!zDspID(event, params, 0, id))
        return;
    World::EntityManager* entities = World::GetEntityManager();
    const World::EntityHandleBase* handle = entities ? entities->FindHandle(id) : nullptr;
    if (!handle || handle->typeID != kDspPortalType)
        return;
    const auto* portal = static_cast<const Sext::xPortalAsset*>(entities->FindAsset(id));
    if (portal)
        zPlayerResourcesSetNextScene(zScenePathToID(portal->sceneID.Get()));
}

void zDspAllowPadActiveOnStart(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint8_t on = 0;
    if (zDspParam(event, params, 0, on))
        globals.allowPadActiveOnStart = on != 0;
}

void zDspResetPadStatus(zDispatcherData*, uint32_t, Sext::EventAny* params)
{
    int slot = 0;
    zEntEventParam(params, 0, slot);
    if (slot < 1 || slot > 4)
    {
        xTRCResetAllPadStateToInserted();
        return;
    }
    const int port = xTRCPadGetPortWithPortPlayerMap(slot - 1);
    if (port >= 0)
        zUI::SetAllowPadActivationThisFrame(port, false);
    xTRCResetPadStateToInserted(slot - 1);
}

void zDspSystemMessage(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    globals.inSystemMessage = event == kDspSystemMessageOn;
}

void zDspLoadBackUp(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    xSerialLoadBackUpBuffer();
    zSceneLoad(globals.sceneCur, false);
    globals.clearXSerializer = true;
}

void zDspForgetPlayers(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    globals.firstStartPressed = false;
    globals.playerPort = -1;
    globals.player2Port = -1;
    for (int slot = 0; slot < 4; ++slot)
    {
        if (zPlayers().Player(slot))
            g_game.players->DisconnectPad(slot);
    }
}

void zDspCheat(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    float index = 0.0f;
    if (!zDspParam(event, params, 0, index))
        return;
    // Not a cheat: above 7, negative or not a number (which no comparison holds for).
    if (!(index >= 0.0f && index < float(eCheat_Count)))
    {
        zDspIgnore(event, "names no cheat");
        return;
    }
    zCheatProcess(static_cast<int>(index), true);
}

void zDspAllowDeviceLost(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint8_t on = 0;
    if (zDspParam(event, params, 0, on))
        globals.allowDeviceLostTRC = on != 0;
}

void zDspGravity(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    xVec3 gravity = {};
    if (zDspParam(event, params, 0, gravity.x) && zDspParam(event, params, 1, gravity.y) &&
        zDspParam(event, params, 2, gravity.z))
        g_game.physics->SetGravity(gravity);
}

void zDspSplitScreen(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int count = 0, orientation = 0;
    if (zDspIndex(event, params, 0, 0, zViewportNS::kViewportCount, count) &&
        zDspIndex(event, params, 1, HORIZONTAL, VERTICAL, orientation))
        zViewportSetSplitScreenMode(count, static_cast<eSplitScreenOrientation>(orientation));
}

void zDspLightKit(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint64_t id = 0;
    uint8_t flags[4] = {};
    if (!zDspID(event, params, 0, id) || id == 0)
        return;
    for (int i = 0; i < 4; ++i)
    {
        if (!zEntEventParam(params, static_cast<uint32_t>(8 + i), flags[i]))
            return zDspIgnore(event, "lacks a parameter it needs");
    }
    g_game.effects->SetNewLightkit(id, flags);
}

void zDspDepthOfField(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint8_t enabled = 0;
    float values[5] = {};
    if (!zDspParam(event, params, 0, enabled))
        return;
    for (int i = 0; i < 5; ++i)
    {
        if (!zDspParam(event, params, i + 1, values[i]))
            return;
    }
    const zCamDepthOfField dof = {enabled != 0, values[0], values[1], values[2], values[3], values[4]};
    for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        zViewportGetCamera(i).SetDepthOfField(dof);
}

void zDspGameFinished(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    // Every level is unlocked: the front end's "Start" takes the unlocked level
    // one past the last row as the finished game.
    if (zDispatcherNS::maxLevel > 0)
        globals.maxLevelUnlocked = zDispatcherNS::maxLevel;
}

void zDspEndOfLevelMute(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    g_game.sound->EndOfLevelMuteSound();
}

void zDspEndOfLevel(zDispatcherData*, uint32_t, Sext::EventAny* params)
{
    if (!globals.EverDieInStoryLevel)
        g_game.ui->AwardAchievement(kDspEndOfLevelAchievement);
    uint64_t id = 0;
    if (zEntEventParam(params, 0, id))
    {
        if (xBase* target = zSceneFindObject(id))
            zEntEvent(nullptr, 0, target, kDspTeleportPlayer, nullptr, FE_YES);
    }
}

void zDspFloorMount(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    g_game.players->MountFloorsAtPlayerCenter();
}

void zDspTether(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    float tether = 0.0f;
    if (zDspParam(event, params, 0, tether))
        g_game.cameras->SetConstrainerTether(tether);
}

void zDspConstraints(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint8_t setNear = 0, setFar = 0;
    float nearWall = 0.0f, farWall = 0.0f;
    if (!zDspParam(event, params, 0, setNear) || !zDspParam(event, params, 1, nearWall) ||
        !zDspParam(event, params, 2, setFar) || !zDspParam(event, params, 3, farWall))
        return;
    if (setNear)
        g_game.cameras->SetConstrainerNear(nearWall);
    if (setFar)
        g_game.cameras->SetConstrainerFar(farWall);
}

// The event with (a copy of) its parameters to the players of the first
// `players` slots, forced.
void zDspToPlayers(uint32_t event, Sext::EventAny* params, uint32_t bytes, int players)
{
    for (int slot = 0; slot < players; ++slot)
    {
        if (xBase* player = zPlayers().Player(slot))
            zEntEvent(nullptr, 0, player, event, params, bytes, FE_YES);
    }
}

// A copy of the event's parameters that can be changed; false when they are
// missing or longer than the copy holds.
struct zDspParamCopy
{
    bool Take(Sext::EventAny* params)
    {
        bytes = zEntEventParamBytes();
        if (!params || bytes > sizeof data)
            return false;
        std::memcpy(data, params, bytes);
        return true;
    }
    Sext::EventAny* Params() { return reinterpret_cast<Sext::EventAny*>(data); }

    alignas(8) unsigned char data[64];
    uint32_t bytes = 0;
};

void zDspToPlayer(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    zDspToPlayers(event, params, zEntEventParamBytes(), 1);
}

void zDspToPlayerFlagged(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    zDspParamCopy copy;
    if (!copy.Take(params) || copy.bytes < 9)
        return zDspIgnore(event, "lacks a parameter it needs");
    copy.data[8] = 1;
    zDspToPlayers(event, copy.Params(), copy.bytes, 1);
}

void zDspToPlayersNoParams(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    zDspToPlayers(event, nullptr, 0, 2);
}

void zDspToPlayersHalved(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    zDspParamCopy copy;
    float value = 0.0f;
    if (!copy.Take(params) || !zDspParam(event, params, 0, value))
        return zDspIgnore(event, "lacks a parameter it needs");
    Endian::StoreBig(copy.data, value * 0.5f);
    zDspToPlayers(event, copy.Params(), copy.bytes, 2);
}

void zDspSubGameType(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int16_t type = 0;
    if (zDspParam(event, params, 0, type))
        globals.subGameType = static_cast<uint32_t>(type);
}

void zDspBlackWhite(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    if (event == kDspBlackWhiteReset)
    {
        zSceneResetBWSwitch();
        return;
    }
    float seconds = 0.0f;
    uint8_t reverse = 0;
    if (zDspParam(event, params, 0, seconds) && zDspParam(event, params, 1, reverse))
        zSceneSetBWSwitchParams(seconds, reverse != 0);
}

void zDspFadeIn(zDispatcherData*, uint32_t, Sext::EventAny*)
{
    zSceneFadeIn();
}

void zDspFadeOut(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    uint8_t withSound = 0;
    if (zDspParam(event, params, 0, withSound))
        zSceneFadeOut(nullptr, withSound != 0);
}

void zDspCameraControl(zDispatcherData*, uint32_t event, Sext::EventAny*)
{
    globals.cameraControlOff = event == Util::EventId("Camera Control Off");
}

void zDspCameraCollision(zDispatcherData*, uint32_t event, Sext::EventAny* params)
{
    int16_t viewport = 0;
    if (!zDspParam(event, params, 0, viewport))
        return;
    if (viewport < 0 || viewport >= zViewportNS::kViewportCount)
        return zDspIgnore(event, "names a slot, viewport, player or state that does not exist");
    zViewportGetCamera(viewport).SetPrimaryFlags(kDspCameraNoCollision,
                                                 event == Util::EventId("Camera Collision Off"));
}

// The table, sorted by event id when the program is built.
constexpr auto kDspActions = [] {
    std::array table = std::to_array<zDspAction>({
    {kDspAutoSaveOn, zDspAutoSave},
    {kDspFogRange, zDspFogRange},
    {kDspToPlayerFlagged, zDspToPlayerFlagged},
    {Util::EventId("Camera Collision On"), zDspCameraCollision},
    {Util::EventId("Camera Control Off"), zDspCameraControl},
    {Util::EventId("AllowAllPadActiveOnPressStart"), zDspAllowPadActiveOnStart},
    {Util::EventId("Reset Pad Status"), zDspResetPadStatus},
    {Util::EventId("Reset Player Camera Floor Mount"), zDspFloorMount},
    {kDspEndOfLevelMute, zDspEndOfLevelMute},
    {kDspToPlayersHalved, zDspToPlayersHalved},
    {eEventDebugReset, zDspReset},
    {Util::EventId("End Of Level"), zDspEndOfLevel},
    {kDspAllowDeviceLost, zDspAllowDeviceLost},
    {kDspSubtitlesOn, zDspSubtitles},
    {kDspAutoSaveOff, zDspAutoSave},
    {kDspToPlayerA, zDspToPlayer},
    {kDspDepthOfField, zDspDepthOfField},
    {kDspScreenAdjustOff, zDspScreenAdjust},
    {kDspSystemMessageOn, zDspSystemMessage},
    {Util::EventId("Camera Control On"), zDspCameraControl},
    {Util::EventId("Camera Y Tracking Reset"), zDspCameraYTracking},
    {Util::EventId("UI Send Cheat Index"), zDspCheat},
    {kDspPauseIfPossible, zDspPause},
    {xStrHash("Dispatcher_SetPauseType"), zDspPauseType},
    {Util::EventId("Set Fog Color"), zDspFogColor},
    {Util::EventId("GameFinished"), zDspGameFinished},
    {Util::EventId("Set Camera Start Orientation"), zDspCameraStartOrientation},
    {kDspBlackWhiteReset, zDspBlackWhite},
    {Util::EventId("Scaleform Fade Out"), zDspFadeOut},
    {kDspSystemMessageOff, zDspSystemMessage},
    {kDspScreenAdjustOn, zDspScreenAdjust},
    {Util::EventId("Camera Y Tracking On"), zDspCameraYTracking},
    {Util::EventId("Set Split Screen Mode"), zDspSplitScreen},
    {Util::EventId("SetSubGameType"), zDspSubGameType},
    {Util::EventId("Reset"), zDspReset},
    {Util::EventId("Camera Collision Off"), zDspCameraCollision},
    {kDspPlayerCharacter, zDspPlayerCharacter},
    {kDspSaveSlotTexts, zDspSaveSlotTexts},
    {Util::EventId("Force Scene Reset"), zDspForceSceneReset},
    {kEventGameStateChanged, zDspGameState},
    {kDspLoadBackUp, zDspLoadBackUp},
    {Util::EventId("Set Gravity"), zDspGravity},
    {kDspToPlayerB, zDspToPlayer},
    {kDspLightKit, zDspLightKit},
    {kDspToPlayersNoParams, zDspToPlayersNoParams},
    {kDspNextScene, zDspNextScene},
    {Util::EventId("Scaleform Fade In"), zDspFadeIn},
    {Util::EventId("Set Z Plane Params"), zDspZPlanes},
    {kDspPause, zDspPause},
    {Util::EventId("Play Movie"), zDspPlayMovie},
    {kDspControllerConfig, zDspControllerConfig},
    {Util::EventId("Award Achievement"), zDspAwardAchievement},
    {kDspForgetPlayers, zDspForgetPlayers},
    {kDspCheckpoint, zDspCheckpoint},
    {kDspConstraints, zDspConstraints},
    {kDspSubtitlesOff, zDspSubtitles},
    {kDspTether, zDspTether},
    {kDspBlackWhiteSwitch, zDspBlackWhite},
    });
    std::sort(table.begin(), table.end(), [](const zDspAction& a, const zDspAction& b) { return a.event < b.event; });
    return table;
}();

constexpr bool zDspActionsUnique()
{
    for (size_t i = 1; i < kDspActions.size(); ++i)
    {
        if (kDspActions[i - 1].event == kDspActions[i].event)
            return false;
    }
    return true;
}
static_assert(zDspActionsUnique(), "each event id once in the dispatcher's table");

} // namespace

int ZDSP_elcb_event(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    const auto end = kDspActions.end();
    const auto action = std::lower_bound(kDspActions.begin(), end, event,
                                         [](const zDspAction& a, uint32_t id) { return a.event < id; });
    if (action != end && action->event == event)
        action->act(static_cast<zDispatcherData*>(to), event, params);
    return 1;
}
