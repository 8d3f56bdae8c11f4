// The level dispatcher: its events and their actions, and the level
// progression of "qx09.ini".
#include "Core/x/xCounter.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMath.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xTextDepot.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zCheat.h"
#include "Engine/UI/NGStrings.h"
#include "Game/Frame/zDispatcher.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zPlayerResources.h"
#include "Game/UI/zUI.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/Cameras/CameraFixtures.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/ParsedIni.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zDispatcherTest {

// The level progression of an ini text; the reports it gave.
std::string ParseLevels(const std::string& text)
{
    // The capture is opened before the text is parsed, so the returned text holds what the parse
    // and zDispatcherParseINI report. Tests that check only the stored rows ignore it.
    Fixtures::ReportCapture report;
    Fixtures::ParsedIni ini(text);
    zDispatcherParseINI(ini.get());
    return report.text;
}

// Walks up from index 0 to the first null path, so it relies on the rows having no gaps. An empty
// progression gives an empty vector.
std::vector<std::string> LevelPaths()
{
    std::vector<std::string> paths;
    for (int i = 0; zDispatcher_FindLevelStrByIndex(i); ++i)
        paths.push_back(zDispatcher_FindLevelStrByIndex(i));
    return paths;
}

class zDispatcherLevels : public ::testing::Test
{
protected:
    // The progression is global and outlives the test. A parse starts it afresh, so an empty text
    // leaves no rows behind for the next test.
    void TearDown() override { ParseLevels(""); }
};

TEST_F(zDispatcherLevels, EachLevelsSceneIsItsLastFourCharactersInUpperCase)
{
    // Four of the five lines add a row: "Other" is a different key and takes no index, while the
    // lower-case "levelprogression" counts, so keys are matched without regard to case. The
    // section header makes no difference either, as the other tests leave it out.
    ParseLevels("[Levels]\nLevelProgression = /qx09/levels/sl01\nOther = 4\nLevelProgression = scenes/mnus\n"
                "levelprogression = a/b/Ab1x\nLevelProgression = boss\n");
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{"/qx09/levels/sl01", "scenes/mnus", "a/b/Ab1x", "boss"}));
    // An id is the four characters packed as ASCII with the first in the highest byte: "sl01"
    // becomes "SL01", which is 53 4C 30 31. "Ab1x" becomes 41 42 31 58, so digits stay as they are
    // and letters are raised.
    const struct
    {
        int index;
        uint32_t id;
    } rows[] = {{0, 0x534C3031}, {1, 0x4D4E5553}, {2, 0x41423158}, {3, 0x424F5353}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(zDispatcher_FindLevelIDByIndex(row.index), row.id) << row.index;
        EXPECT_EQ(zDispatcher_FindLevelIndex(row.id), row.index) << row.index;
    }
    // maxLevel is the number of rows, one more than the highest valid index (here 3). "SL02" is in
    // no row, so the reverse look-up answers -1, not 0, which is a valid index.
    EXPECT_EQ(zDispatcherNS::maxLevel, 4);
    EXPECT_EQ(zDispatcher_FindLevelIndex(0x534C3032), -1);
    // Outside the rows: no path, no scene.
    for (int index : {-1, 4, 30, 1000})
    {
        EXPECT_EQ(zDispatcher_FindLevelStrByIndex(index), nullptr) << index;
        EXPECT_EQ(zDispatcher_FindLevelIDByIndex(index), 0u) << index;
    }
}

TEST_F(zDispatcherLevels, ShortValuesAreSkippedAndLongOnesCut)
{
    // 7 + 70 + 4 = 81 characters, of which 63 are kept. The kept part ends in x's, so the id for
    // "SL09" can only come from the whole value, read before the cut.
    const std::string longPath = "levels/" + std::string(70, 'x') + "sl09";
    const std::string reports =
        ParseLevels("LevelProgression = sl1\nLevelProgression = \nLevelProgression = " + longPath +
                    "\nLevelProgression = sl02\n");
    // The two refused values use up no index: the long path is row 0 and "sl02" row 1.
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{longPath.substr(0, 63), "sl02"}));
    // The cut row keeps the scene its whole value names.
    EXPECT_EQ(zDispatcher_FindLevelIDByIndex(0), 0x534C3039u);
    EXPECT_NE(reports.find("'sl1' names no scene"), std::string::npos) << reports;
    EXPECT_NE(reports.find("'' names no scene"), std::string::npos) << reports;
    EXPECT_NE(reports.find("it is cut"), std::string::npos) << reports;
}

TEST_F(zDispatcherLevels, AtMostThirtyLevelsAreKept)
{
    std::string text;
    // The rows run from lv10 to lv42. Index 29, the last one kept, is lv39, so lv40 is the first
    // refused and the one the report names.
    for (int i = 0; i < 33; ++i)
        text += "LevelProgression = lv" + std::to_string(10 + i) + "\n";
    const std::string reports = ParseLevels(text);
    EXPECT_EQ(zDispatcherNS::maxLevel, 30);
    EXPECT_STREQ(zDispatcher_FindLevelStrByIndex(29), "lv39");
    EXPECT_EQ(zDispatcher_FindLevelStrByIndex(30), nullptr);
    EXPECT_NE(reports.find("more than 30 levels; 'lv40'"), std::string::npos) << reports;

    // A later ini starts the progression afresh.
    ParseLevels("LevelProgression = only\n");
    EXPECT_EQ(LevelPaths(), (std::vector<std::string>{"only"}));
}

// --- Events -----------------------------------------------------------------------

// An event's parameter record, written slot by slot (4 bytes each, big-endian).
class Params
{
public:
    Params& Int(int32_t v) { return Put(v); }
    Params& Float(float v) { return Put(v); }
    // The value sits in the first byte of its slot, because the slot is stored big-endian: Byte(7)
    // gives 07 00 00 00.
    Params& Byte(uint8_t v) { return Put(static_cast<uint32_t>(v) << 24); }
    // A short fills the first two bytes of its slot: Short(3) gives 00 03 00 00 and Short(-1)
    // gives FF FF 00 00.
    Params& Short(int16_t v) { return Put(static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16); }
    // Eight bytes.
    Params& Id(uint64_t v) { return Put(v); }

    std::vector<uint8_t> bytes;

private:
    // The width follows from the argument's type: four bytes for an int32_t, uint32_t or float,
    // eight for a uint64_t. No padding is added, so an Id after two Ints starts at byte 8.
    // Returning *this lets the calls be chained in record order.
    template <class T>
    Params& Put(T value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        Endian::StoreBig(bytes.data() + at, value);
        return *this;
    }
};

// The noting services below have no link to the fixture, so they write through this pointer. SetUp
// aims it at the fixture's log and TearDown clears it. Note does not check it, so a service may be
// called only between the two.
std::vector<std::string>* g_log = nullptr;

void Note(const std::string& text)
{
    g_log->push_back(text);
}

// The %g format drops trailing zeros, which keeps the expected texts short: 1.0f gives "1" and
// -9.5f gives "-9.5".
std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

class NotingPlayers : public zGamePlayersStandIn
{
public:
    void StoreCheckPoint(const zPlayerCheckPoint* points, uint64_t id) override
    {
        Note("checkpoint " + std::to_string(id) + " " + Num(points[0].position.x) + " " + Num(points[0].heading) + " " +
             Num(points[1].position.x));
    }
    void SetHeroPowerupState(int state) override { Note("powerup " + std::to_string(state)); }
    void DisconnectPad(int slot) override { Note("disconnect " + std::to_string(slot)); }
    void MountFloorsAtPlayerCenter() override { Note("floors"); }
};

class NotingUI : public zGameUIStandIn
{
public:
    void SubtitlesRender(uint64_t id) override { Note("subtitles " + std::to_string(id)); }
    void AwardAchievement(int id) override { Note("award " + std::to_string(id)); }
    void SetPauseType(uint32_t type) override { Note("pause-type " + std::to_string(type)); }
};

class NotingSound : public zGameSoundStandIn
{
public:
    void EndOfLevelMuteSound() override { Note("mute"); }
};

class NotingPhysics : public zGamePhysicsWorld
{
public:
    void SetGravity(const xVec3& g) override { Note("gravity " + Num(g.x) + " " + Num(g.y) + " " + Num(g.z)); }
};

class NotingEffects : public zGameEffectsStandIn
{
public:
    // The four flags are written as digits without spaces. The parameter word 0x01000100 is stored
    // as the bytes 1, 0, 1, 0 and so reads "1010".
    void SetNewLightkit(uint64_t id, const uint8_t (&flags)[4]) override
    {
        Note("lightkit " + std::to_string(id) + " " + std::to_string(flags[0]) + std::to_string(flags[1]) +
             std::to_string(flags[2]) + std::to_string(flags[3]));
    }
};

class NotingCameras : public zGameCamerasStandIn
{
public:
    void SetConstrainerTether(float v) override { Note("tether " + Num(v)); }
    void SetConstrainerNear(float v) override { Note("near " + Num(v)); }
    void SetConstrainerFar(float v) override { Note("far " + Num(v)); }
};

constexpr uint64_t kCheckpoint = 0x70;

class NotingWorld : public zGameWorldStandIn
{
public:
    // Stands in for the look-up of checkpoint places. Player i gets x = 10 + i and heading 0.5,
    // which is why the log line reads "checkpoint 0 10 0.5 11". For any other object it returns
    // false and leaves the points untouched, and the dispatcher must then store nothing.
    bool CheckpointPlaces(xBase* object, int players, zPlayerCheckPoint* points) override
    {
        if (object->id != kCheckpoint)
            return false;
        for (int i = 0; i < players; ++i)
            points[i] = {{float(10 + i), 0, 0}, 0.5f};
        return true;
    }
};

class NotingResources : public zPlayerResourcesNone
{
public:
    void SetNextScene(uint32_t sceneID) override { Note("next-scene " + std::to_string(sceneID)); }
    void SetPlayerCharacterAsset(uint32_t player, xBase* character) override
    {
        Note("character " + std::to_string(player) + " " + std::to_string(character->id));
    }
};

// Players 0 and 1 are two objects of the world that keep what they receive.
class TwoPlayers : public zPlayerQueriesNone
{
public:
    // The table has two entries, so an index above 1 answers null. This agrees with the numPlayers
    // of 2 that the fixture sets.
    xBase* Player(int index) const override { return index < 2 ? players[index] : nullptr; }

    xBase* players[2] = {};
};

constexpr uint64_t kDispatcher = 0x60;
// kPlayer0 and kPlayer1 must stay consecutive, because SetUp finds a player's slot as uid -
// kPlayer0. The log shows ids in decimal, so kCharacter appears as 99.
constexpr uint64_t kPlayer0 = 0x61, kPlayer1 = 0x62, kCharacter = 0x63, kTeleporter = 0x64, kPortal = 0x65;
constexpr uint64_t kStartDirection = 0x88;
constexpr float kStartYaw = 0.5f;

// Runs a real dispatcher object in a small world whose services are replaced by noting ones. An
// event sent with Send shows its effect in one of three places: the log for service calls,
// world.received for events passed on to watched objects, or the globals. SetUp and TearDown
// bracket those globals so that tests do not affect each other.
class zDispatcherEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_log = &log;
        // The reset comes before the noting services are installed. TearDown resets again, so that
        // g_game does not keep pointers to members of a fixture that is about to be destroyed.
        zGameServicesReset();
        g_game.players = &players;
        g_game.ui = &ui;
        g_game.sound = &sound;
        g_game.physics = &physics;
        g_game.effects = &effects;
        g_game.cameras = &constrainer;
        g_game.world = &levelObjects;
        zSetPlayerResources(&resources);
        // Copied before the test values below are written, since TearDown assigns the whole copy
        // back.
        saved = globals;
        dispatcher = world.Add<zDispatcherData>(kDispatcher, "Dispatcher");
        ASSERT_NE(dispatcher, nullptr);
        // The players go into twoPlayers and are not watched here. The other objects are watched,
        // so events sent to them appear in world.received.
        for (uint64_t uid : {kPlayer0, kPlayer1, kCharacter, kTeleporter, kCheckpoint})
        {
            xBase* object = world.Add(uid, "Counter");
            ASSERT_NE(object, nullptr);
            if (uid == kPlayer0 || uid == kPlayer1)
                twoPlayers.players[uid - kPlayer0] = object;
            else
                LogicWorld::Watch(object);
        }
        // The portal's path ends in "sl07", so the scene expected from it is 0x534C3037, the same
        // packing of four characters as in the level progression.
        world.Register(kPortal, "Portal", {{"sceneID", "/qx09/levels/sl07"}})->Activate();
        ASSERT_NE(world.Add(kStartDirection, "Direction", {{"direction", {{"yaw", kStartYaw}, {"pitch", 0}, {"roll", 0}}}}),
                  nullptr);
        // The default camera is global. A reset bit left by an earlier test would let the
        // start-orientation check pass without the event having done anything.
        zCamNS::defaultCam[0].resetComponents = 0;
        zSetPlayerQueries(&twoPlayers);
        gGameState = eState_Game_Playing;
        gGameMode = eGameMode_Game;
        gGameOstrich = eGameOstrich_InScene;
        globals.players.numPlayers = 2;
        globals.EverDieInStoryLevel = false;
    }
    void TearDown() override
    {
        zSetPlayerQueries(nullptr);
        zSetPlayerResources(nullptr);
        zGameServicesReset();
        zGameResetState();
        zCheatInit();
        globals = saved;
        g_log = nullptr;
    }

    // Sends the event to the dispatcher, forced, with the parameters (none when
    // empty); the reports it gave.
    std::string Send(uint32_t event, const Params& params = Params())
    {
        Fixtures::ReportCapture report;
        // Reports that are given once would stay silent on a second send. Tests that send the same
        // bad event repeatedly look for the text each time, so the memory of past reports is
        // cleared first.
        xReportOnce::ResetAll();
        // zEntEvent takes a pointer to non-const data, so the record is a local copy exactly as
        // long as the parameters. An empty record becomes a null pointer with length 0, which
        // stands for an event without parameters.
        std::vector<uint8_t> bytes = params.bytes;
        auto* record = bytes.empty() ? nullptr : reinterpret_cast<Sext::EventAny*>(bytes.data());
        zEntEvent(nullptr, 0, dispatcher, event, record, static_cast<uint32_t>(bytes.size()), FE_YES);
        return report.text;
    }

    // What the players received, as "uid:event" (and the first parameter word).
    std::vector<std::string> PlayersReceived()
    {
        // Lists what any watched object received, in order of arrival and without parameters. An
        // event to the teleporter reads "100:" and the event's number.
        std::vector<std::string> out;
        for (const auto& r : world.received)
            out.push_back(std::to_string(r.to) + ":" + std::to_string(r.event));
        return out;
    }

    using LogicWorld = Fixtures::LogicWorld;
    LogicWorld world;
    zDispatcherData* dispatcher = nullptr;
    std::vector<std::string> log;
    NotingPlayers players;
    NotingUI ui;
    NotingSound sound;
    NotingPhysics physics;
    NotingEffects effects;
    NotingCameras constrainer;
    NotingWorld levelObjects;
    NotingResources resources;
    TwoPlayers twoPlayers;
    zGlobals saved;
};

TEST_F(zDispatcherEvents, EventsReachTheServicesOfLaterSubsystems)
{
    // Rows come in pairs where a limit matters. Award ids 1 to 50 are the accepted range, so 0 and
    // 51 log nothing. The character event counts players from 1, so 2 reaches player index 1 and 5
    // reaches none. In the tether-limit event each byte says whether the float after it is
    // applied, so 1, 2, 0, 30 sets near and leaves far alone.
    const struct
    {
        const char* name; // display name, or null for the number
        uint32_t id;
        Params params;
        // The service calls expected, in order. An empty list means that no noting service was
        // called; the event may still have acted elsewhere, as the camera orientation does.
        std::vector<std::string> log;
    } rows[] = {
        {nullptr, 0x494C672A, Params().Id(0x1234), {"subtitles 4660"}},
        {nullptr, 0x8218C6AC, Params(), {"subtitles 0"}},
        {nullptr, xStrHash("Dispatcher_SetPauseType"), Params().Int(2), {"pause-type 2"}},
        {nullptr, 0xF8F4DD6D, Params().Id(kCheckpoint), {"checkpoint 0 10 0.5 11"}},
        {nullptr, 0xF8F4DD6D, Params().Id(kCharacter), {}}, // not a checkpoint
        {"Award Achievement", 0xF49A9936, Params().Int(50), {"award 50"}},
        {"Award Achievement", 0xF49A9936, Params().Int(0), {}},
        {"Award Achievement", 0xF49A9936, Params().Int(51), {}},
        {nullptr, 0xE70CFD2A, Params().Int(2).Int(0).Id(kCharacter), {"character 1 99"}},
        {nullptr, 0xE70CFD2A, Params().Int(5).Int(0).Id(kCharacter), {}},
        {nullptr, 0xE5DEC283, Params().Id(kPortal), {"next-scene " + std::to_string(0x534C3037u)}},
        {nullptr, 0xE5DEC283, Params().Id(kCharacter), {}}, // not a portal
        {nullptr, 0xF77B14E8, Params(), {"disconnect 0", "disconnect 1"}},
        {"UI Send Cheat Index", 0x6DE27E1F, Params().Float(4.0f), {"powerup 1"}},
        {"Set Gravity", 0xCC1F24A8, Params().Float(0).Float(-9.5f).Float(1), {"gravity 0 -9.5 1"}},
        {nullptr, 0xD737947A, Params().Id(0x77), {}}, // no flags
        {nullptr, 0xD737947A, Params().Id(0x77).Int(0x01000100), {"lightkit 119 1010"}},
        {nullptr, 0xD737947A, Params().Id(0).Int(0), {}},
        {nullptr, 0x254DE070, Params(), {"mute"}},
        {"End Of Level", 0x3BD62686, Params().Id(kTeleporter), {"award 29"}},
        {"Reset Player Camera Floor Mount", 0x1ED5DD3A, Params(), {"floors"}},
        {nullptr, 0xC657C159, Params().Float(0.25f), {"tether 0.25"}},
        {nullptr, 0xF68B0428, Params().Byte(1).Float(2).Byte(0).Float(30), {"near 2"}},
        {nullptr, 0xF68B0428, Params().Byte(0).Float(2).Byte(1).Float(30), {"far 30"}},
        {"Reset Pad Status", 0x14316532, Params().Int(9), {}},
        {"Set Camera Start Orientation", 0x7B0657E1, Params().Id(kStartDirection), {}},
    };
    // This family's name keeps its underscore.
    EXPECT_EQ(xStrHash("Dispatcher_SetPauseType"), 0x6FE94B46u);
    // Port 3 now belongs to player index 1. The pad event below counts players from 1, so its
    // parameter 2 must find port 3 through this map.
    xTRCPadSetPortPlayerMap(3, 1);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name ? row.name : std::to_string(row.id));
        if (row.name)
        {
            EXPECT_EQ(Util::EventId(row.name), row.id);
        }
        // Only the log is cleared between rows. world.received keeps growing, so the check after
        // the loop also proves that no other row sent an event to a watched object.
        log.clear();
        Send(row.id, row.params);
        EXPECT_EQ(log, row.log);
    }
    // "Reset Pad Status" of player 2 (port 3) keeps Start from activating that
    // port this frame.
    zUI::ResetAllowPadActivationThisFrame();
    Send(0x14316532, Params().Int(2));
    // Port 3 is blocked and port 2 is not, which shows that the parameter 2 was turned into a port
    // through the map and not used as a port number itself.
    EXPECT_EQ(zUI::gAllowPortActivationThisFrame[3], 0);
    EXPECT_EQ(zUI::gAllowPortActivationThisFrame[2], 1);
    zUI::ResetAllowPadActivationThisFrame();
    xTRCPadSetPortPlayerMap(-1, 1);
    // The teleporter heard "Teleport Player"; the camera took the orientation.
    EXPECT_EQ(PlayersReceived(), (std::vector<std::string>{std::to_string(kTeleporter) + ":" +
                                                           std::to_string(Util::EventId("Teleport Player"))}));
    // Viewport 0's default camera faces the direction's yaw turned round.
    EXPECT_TRUE(zCamNS::defaultCam[0].resetComponents & zCamDriver::kResetTheta);
    EXPECT_FLOAT_EQ(zCamNS::defaultCam[0].resetBasis.theta, PI + kStartYaw);
}

TEST_F(zDispatcherEvents, EventsSetTheGamesFlags)
{
    // The rows depend on their order, because a refused value is seen by the earlier one
    // surviving. The split-screen count of 2 outlasts a count of 5 and an orientation of 2, and
    // the dead state outlasts 3, 11 and -1. A byte parameter of 7 reads back as 1, so any non-zero
    // byte means true.
    const struct
    {
        uint32_t id;
        Params params;
        // Reads the global after the event has been sent. The cast to int lets flags, counts and
        // states share one table.
        std::function<int()> read;
        int value;
    } rows[] = {
        {0x07349FCC, Params(), [] { return int(globals.autoSaveFeature); }, 1},
        {0x499499F8, Params(), [] { return int(globals.autoSaveFeature); }, 0},
        {0x63C79730, Params(), [] { return int(globals.inSystemMessage); }, 1},
        {0x8C5F6BF0, Params(), [] { return int(globals.inSystemMessage); }, 0},
        {0x3DC6330B, Params().Byte(0), [] { return int(globals.allowPadActiveOnStart); }, 0},
        {0x456E71D5, Params().Byte(7), [] { return int(globals.allowDeviceLostTRC); }, 1},
        {0xA01BB72A, Params().Short(12), [] { return int(globals.subGameType); }, 12},
        {0x3C2B3553, Params(), [] { return int(globals.cameraControlOff); }, 1},
        {0x6613DF37, Params(), [] { return int(globals.cameraControlOff); }, 0},
        {0x91F6AA82, Params(), [] { return int(zViewportGetCamera(0).sYTrackingBelowFloorEnabled); }, 1},
        {0x6A709EC4, Params(), [] { return int(zViewportGetCamera(0).sYTrackingBelowFloorEnabled); }, 0},
        {0x9BDDABFB, Params().Int(2).Int(VERTICAL), [] { return zViewportGetActiveCount(); }, 2},
        {0x9BDDABFB, Params().Int(5).Int(HORIZONTAL), [] { return zViewportGetActiveCount(); }, 2},
        {0x9BDDABFB, Params().Int(1).Int(2), [] { return zViewportGetActiveCount(); }, 2},
        {0xB32A134C, Params().Int(int(eState_Game_Dead)), [] { return int(zGameStateGet()); }, int(eState_Game_Dead)},
        {0xB32A134C, Params().Int(3), [] { return int(zGameStateGet()); }, int(eState_Game_Dead)},
        {0xB32A134C, Params().Int(11), [] { return int(zGameStateGet()); }, int(eState_Game_Dead)},
        {0xB32A134C, Params().Int(-1), [] { return int(zGameStateGet()); }, int(eState_Game_Dead)},
        {0xB32A134C, Params().Int(int(eState_Game_FirstTime)), [] { return int(zGameStateGet()); },
         int(eState_Game_FirstTime)},
        {0xDF0E4824, Params(), [] { return int(zGameStateGet()); }, int(eState_Pause_Pause)},
    };
    zViewportSetSplitScreenMode(0, HORIZONTAL);
    globals.autoSaveFeature = true;
    for (const auto& row : rows)
    {
        Send(row.id, row.params);
        EXPECT_EQ(row.read(), row.value) << std::hex << row.id;
    }
    EXPECT_FALSE(globals.autoSaveFeature) << "entering the first-time state switches autosave off";
    // The accepted row asked for VERTICAL. The refused row with five viewports carried HORIZONTAL,
    // so a refused event must leave the orientation alone too.
    EXPECT_EQ(zViewportNS::splitscreenOrientation, VERTICAL);
    zViewportSetSplitScreenMode(0, HORIZONTAL);
}

TEST_F(zDispatcherEvents, ACheatIndexThatNamesNoCheatIsIgnored)
{
    // The index arrives as a float, and the limits are tested on that float. Cut to an integer,
    // -0.5 would become 0 and name a real cheat, and converting NaN, infinity or 1e30 to int is
    // undefined in C++. Valid indices end at 7.
    for (const float index : {8.0f, 8.5f, -1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 1e30f})
    {
        const std::string reports = Send(Util::EventId("UI Send Cheat Index"), Params().Float(index));
        EXPECT_EQ(gGameCheats, 0) << index;
        EXPECT_NE(reports.find("names no cheat"), std::string::npos) << index;
    }
    Send(Util::EventId("UI Send Cheat Index"), Params().Float(7.0f));
    // Equality, not a bit test: index 7 sets its own bit and the refused values before it have
    // left none.
    EXPECT_EQ(gGameCheats, zCheatBit_unlockBonusMaterials);
}

TEST_F(zDispatcherEvents, ViewportsAndSlotsOutsideTheirRangeAreReportedAndIgnored)
{
    // Each row has one number out of range: viewports 4 and -1, a split-screen count of 7, text
    // numbers 33 and 0, player 0 and pause type 5. One bad text number among three good parameters
    // is enough for the report.
    const struct
    {
        uint32_t id;
        Params params;
    } rows[] = {
        {Util::EventId("Camera Collision Off"), Params().Short(4)},
        {Util::EventId("Camera Collision On"), Params().Short(-1)},
        {Util::EventId("Set Split Screen Mode"), Params().Int(7).Int(0)},
        {0xE974007D, Params().Int(1).Int(1).Int(33).Int(3)},
        {0xE974007D, Params().Int(1).Int(0).Int(2).Int(3)},
        {0xE70CFD2A, Params().Int(0).Int(0).Id(kCharacter)},
        {xStrHash("Dispatcher_SetPauseType"), Params().Int(5)},
    };
    for (const auto& row : rows)
    {
        log.clear();
        const std::string reports = Send(row.id, row.params);
        EXPECT_NE(reports.find("does not exist"), std::string::npos) << std::hex << row.id << ": " << reports;
        EXPECT_TRUE(log.empty()) << std::hex << row.id;
    }
    // In range: viewport 3's primary camera loses and regains its collision.
    CameraFixtures::TestCamera camera;
    // The viewport is global and the camera is local to this test, so the pointer is set back to
    // null below before the camera goes out of scope.
    zViewportGetCamera(3).camGroup.primary = &camera;
    Send(Util::EventId("Camera Collision Off"), Params().Short(3));
    EXPECT_EQ(camera.flags, XCAM_NO_COLLISION);
    Send(Util::EventId("Camera Collision On"), Params().Short(3));
    EXPECT_EQ(camera.flags, 0);
    zViewportGetCamera(3).camGroup.primary = nullptr;
    // An event without the parameters it needs does nothing either.
    const std::string reports = Send(Util::EventId("Set Gravity"), Params().Float(1));
    // Gravity needs three floats, 12 bytes, and the record holds 4. The event is refused as a
    // whole, and no vector with made-up components reaches the physics.
    EXPECT_NE(reports.find("lacks a parameter"), std::string::npos) << reports;
    EXPECT_TRUE(log.empty());
}

TEST_F(zDispatcherEvents, SaveSlotTextsNameTheLevelAndItsPercentage)
{
    ParseLevels("LevelProgression = levels/sl01\nLevelProgression = levels/sl02\n");
    TRC::SaveDataHeader* header = TRC::trcModule.saveLoad.GetSaveDesc(2);
    ASSERT_NE(header, nullptr);
    // The header belongs to the global save module. The whole of it is copied here and put back at
    // the end, whatever fields the test changes.
    const TRC::SaveDataHeader before = *header;
    header->empty = 0;
    header->sceneIdx = 1;
    header->percentComplete = 42;
    // The first number is the save slot, the same 2 as in GetSaveDesc. The other three are text
    // numbers counted from 1, so 1, 2, 3 fill the strings at 0, 1, 2. sceneIdx 1 is the second
    // level row.
    Send(0xE974007D, Params().Int(2).Int(1).Int(2).Int(3));
    // No string table is loaded: the look-up answers the text system's fallback
    // text, which the title takes (only a key a loaded table lacks falls back to
    // the key itself).
    EXPECT_STREQ(gTextDepot.GetString(0), NGStrings::wrongLangagePacked);
    EXPECT_STREQ(gTextDepot.GetString(1), "42%");
    EXPECT_STREQ(gTextDepot.GetString(2), "Unknown (TODO)");
    // A slot the save service does not have: "N/A" three times.
    Send(0xE974007D, Params().Int(4).Int(3).Int(4).Int(5));
    for (int i = 2; i <= 4; ++i)
        EXPECT_STREQ(gTextDepot.GetString(i), "N/A") << i;
    *header = before;
    ParseLevels("");
}

TEST_F(zDispatcherEvents, GameFinishedUnlocksEveryLevel)
{
    // The unlocked level is one past the last row, which names no level: the
    // slot text of such a save shows its number.
    ParseLevels("LevelProgression = levels/sl01\nLevelProgression = levels/sl02\nLevelProgression = boss\n");
    Send(Util::EventId("GameFinished"));
    EXPECT_EQ(globals.maxLevelUnlocked, 3);
    EXPECT_EQ(zDispatcher_FindLevelStrByIndex(globals.maxLevelUnlocked), nullptr);
    // Without levels nothing changes.
    ParseLevels("");
    // The first half left 3 here. Setting 0 makes a change by the second event visible.
    globals.maxLevelUnlocked = 0;
    Send(Util::EventId("GameFinished"));
    EXPECT_EQ(globals.maxLevelUnlocked, 0);
}

TEST_F(zDispatcherEvents, PlayerEventsGoToTheFirstPlayersForced)
{
    // Four kinds of forwarding: a goes unchanged to the first player, flagged goes there with a
    // byte changed, noParams goes to both without its parameters, and halved goes to both with its
    // first float divided by two.
    const uint32_t a = 0x4CCD7CE1, flagged = 0x07C60BE0, noParams = 0xE01C5AF5, halved = 0x2A939BA6;
    for (xBase* player : twoPlayers.players)
        world.Spy(player);
    Send(a, Params().Int(5));
    Send(flagged, Params().Int(1).Int(2).Int(0));
    Send(noParams, Params().Int(9));
    Send(halved, Params().Float(3.0f).Int(4));
    const auto& got = world.received;
    // One event each for a and flagged and two each for noParams and halved, so six in all.
    ASSERT_EQ(got.size(), 6u);
    // Player 0 comes before player 1 for each event. Both receive 1.5 from the 3.0 sent, so the
    // halving happens once and is not repeated for the second player. The Int(9) sent with
    // noParams must not arrive.
    const struct
    {
        uint64_t to;
        uint32_t event;
        std::vector<uint8_t> bytes;
    } expected[] = {
        {kPlayer0, a, Params().Int(5).bytes},
        {kPlayer0, flagged, Params().Int(1).Int(2).Int(0x01000000).bytes}, // byte 8 set
        {kPlayer0, noParams, {}},
        {kPlayer1, noParams, {}},
        {kPlayer0, halved, Params().Float(1.5f).Int(4).bytes},
        {kPlayer1, halved, Params().Float(1.5f).Int(4).bytes},
    };
    for (size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].to, expected[i].to) << i;
        EXPECT_EQ(got[i].event, expected[i].event) << i;
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
    }
}

TEST_F(zDispatcherEvents, StateCommandsAnswerTheGamesStateAndMode)
{
    const struct
    {
        en_DISPATCH_COMMAND cmd;
        int answer;
    } rows[] = {{ZDSP_CMD_CTRL_CFGGET, 0},
                {ZDSP_CMD_CTRL_CFGSET, 0},
                {ZDSP_CMD_GSTATE_GET, int(eState_Game_Playing)},
                {ZDSP_CMD_GMODE_GET, int(eGameMode_Game)},
                {ZDSP_CMD_GSTATE_SET, -5}};
    for (const auto& row : rows)
    {
        // -5 is a value that none of the commands answers, so the last row shows that the
        // state-set command leaves the result untouched, while the two configuration commands
        // write 0.
        int result = -5;
        ZDSP_injectCmd(dispatcher, row.cmd, nullptr, nullptr, &result);
        EXPECT_EQ(result, row.answer) << row.cmd;
    }
}

TEST_F(zDispatcherEvents, ResetBringsBackTheStoredFlags)
{
    // The fields are spoiled first, so each check below can pass only if the reset restores it
    // from the stored record.
    dispatcher->baseFlags = 0;
    dispatcher->placeholder = 3;
    dispatcher->eventFunc = nullptr;
    // The callback is called directly, because eventFunc was just set to null and a delivery
    // through the object would have no callback to run.
    ZDSP_elcb_event(nullptr, dispatcher, Util::EventId("Reset"), nullptr);
    EXPECT_EQ(dispatcher->baseFlags & XBASE_ENABLED, XBASE_ENABLED);
    EXPECT_EQ(dispatcher->placeholder, 0);
    EXPECT_EQ(dispatcher->eventFunc, &ZDSP_elcb_event);
    // The links are not copied: the pointer leads back into the record that rawass points to.
    EXPECT_EQ(dispatcher->linkArray, &dispatcher->rawass->EventLinksNew);
}

TEST_F(zDispatcherEvents, PlayMovieQueuesMovieVOfItsNumber)
{
    // The queue is global, so it is emptied first for the checks below to speak of this event's
    // movie alone.
    Graphics::ClearMovieQueue();
    Send(Util::EventId("Play Movie"), Params().Int(12).Int(7));
    ASSERT_TRUE(Graphics::HasMovie());
    // The first parameter gives the name, 12 becoming "V12". The second, 7, has no part in it.
    EXPECT_STREQ(Graphics::GetMovie()->movie, "V12");
    EXPECT_TRUE(Graphics::IsMovieFullScreen());
    Graphics::ClearMovieQueue();
}

} // namespace zDispatcherTest
