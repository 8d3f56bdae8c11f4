// The numbered game variables and the named text variables.
#include "Game/Frame/zVar.h"

#include "Core/x/xMath.h"

#include "Core/x/xCounter.h"
#include "Core/x/xEntLayer.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xST.h"
#include "Core/x/xTRCPad.h"
#include "Core/x/xTimer.h"
#include "Core/x/xUtil.h"
#include "Engine/IO/PadAccessoryChecks.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/Language.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zMain.h"
#include "Game/Frame/zReference.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

// Answers reads of game state by number or by name. For a number, zVarEntryFind scans
// zVarEntryTable and returns the row whose callback yields an unsigned value, given an object that
// many callbacks ignore. For a name, var_text searches vars and runs the row's function to get a
// string. The functions take their values from globals, the player services, the pads or the
// object passed in. Several text functions return a static buffer that their next call overwrites,
// so a caller that keeps the text must copy it. The rows of vars must stay sorted for the search,
// while the numbered rows may stand in any order.
constexpr uint32_t kVarSceneWorldMenu = Util::FourCC("WMNS");

// The object a variable reads, as its class T; null (reported once per class)
// when the conditional named an object of another type.
template <class T>
const T* VarObject(void* object, uint32_t number)
{
    // The pointer must have been an xBase* when it became a void*, since the cast back adjusts
    // nothing.
    auto* base = static_cast<xBase*>(object);
    if (!base)
        return nullptr;
    if (const T* typed = xBaseCast<T>(base))
        return typed;
    // Each class T has its own static, so variables that read the same class share one report.
    // After variable 5 complains about a counter, variable 38 stays silent.
    static xReportOnce once;
    once("zVar: variable %u reads a %s, but object 0x%016llX is a %s; it reads 0\n", number,
         Util::g_rttidDataTable[T::kType].tidName, static_cast<unsigned long long>(base->id),
         Util::g_rttidDataTable[base->typeID].tidName);
    return nullptr;
}

// The object as a player, or null.
const xBase* VarPlayer(void* object)
{
    auto* base = static_cast<xBase*>(object);
    // Unlike VarObject, this gives null for an object of another type without reporting it.
    return base && base->typeID == kPlayerOGType ? base : nullptr;
}

uint32_t VarSceneID()
{
    return globals.sceneCur ? globals.sceneCur->sceneID : 0;
}

// The letter number of the scene's first character ("A" 1, "Z" 26).
uint32_t VarSceneLetter()
{
    // The id packs four characters with the first in the top byte. Callers check that a scene
    // exists first, because an id of 0 would give 0 - 64, which wraps to 4294967232.
    uint32_t c = VarSceneID() >> 24;
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';
    // 64 is one less than 'A', so 'A' (65) gives 1 and 'Z' (90) gives 26. A lowercase letter was
    // raised to uppercase just above.
    return c - 64;
}

// Seconds as an unsigned number, truncated; 0 for negative or unreadable values.
uint32_t VarTruncatedSeconds(float seconds)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0.0f))
        return 0;
    // As a float the limit rounds up to 4294967296, the first value that does not fit. Converting
    // it or anything larger would be undefined, so such values give the largest unsigned number.
    return seconds >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
}

uint32_t zVarEntryCB_VibrationOnP1(void*)
{
    // Only the lowest bit counts, so the result is 0 or 1 whatever the other bits hold.
    return globals.option_vibration[0] & 1;
}

uint32_t zVarEntryCB_SubtitlesOn(void*)
{
    return globals.option_subtitles & 1;
}

uint32_t zVarEntryCB_CurrentSceneLetter(void*)
{
    return globals.sceneCur ? VarSceneLetter() : 0;
}

uint32_t zVarEntryCB_CurrentRoom(void*)
{
    if (!globals.sceneCur)
        return 0;
    const uint32_t id = VarSceneID();
    // The letter makes the hundreds and the third and fourth characters the tens and units; the
    // second is ignored. "BX07" gives 100 * 2 + 10 * 0 + 7 = 207. The last two characters are
    // taken to be digits without a check.
    return 100 * VarSceneLetter() + 10 * ((id >> 8 & 0xFF) - '0') + ((id & 0xFF) - '0');
}

uint32_t zVarEntryCB_CounterValue(void* object)
{
    const xCounter* counter = VarObject<xCounter>(object, 5);
    // The count passes through a signed type first, so a negative one wraps: -1 reads as
    // 4294967295.
    return counter ? static_cast<uint32_t>(static_cast<int32_t>(counter->count)) : 0;
}

uint32_t zVarEntryCB_IsEnabled(void* object)
{
    return object && xBaseIsEnabled(static_cast<xBase*>(object)) ? 1 : 0;
}

// The visible flag of an entity; other objects have none.
uint32_t zVarEntryCB_IsVisible(void* object)
{
    return xEntIsVisible(static_cast<const xBase*>(object)) ? 1 : 0;
}

uint32_t zVarEntryCB_TimerSecondsLeftValue(void* object)
{
    const xTimer* timer = VarObject<xTimer>(object, 8);
    // A timer in any state but 1 reads 0, whatever secondsLeft holds. The fraction is dropped, so
    // 5.9 reads 5 and the last second before expiry reads 0.
    return timer && timer->state == 1 ? VarTruncatedSeconds(timer->secondsLeft) : 0;
}

uint32_t zVarEntryCB_TimerMilliSecondsLeftValue(void* object)
{
    const xTimer* timer = VarObject<xTimer>(object, 9);
    // Scaling comes before truncation, which keeps the fraction: 1.25 seconds reads 1250.
    return timer && timer->state == 1 ? VarTruncatedSeconds(1000.0f * timer->secondsLeft) : 0;
}

uint32_t zVarEntryCB_IsMNUS(void*)
{
    return globals.sceneCur && (VarSceneID() == SCENE_ID_MNU_START || VarSceneID() == kVarSceneWorldMenu) ? 1 : 0;
}

uint32_t zVarEntryCB_DemoType(void*)
{
    return globals.demoType;
}

uint32_t zVarEntryCB_IsReferenceNULL(void* object)
{
    const zReference* reference = VarObject<zReference>(object, 12);
    // Only a real reference whose current is null reads 1. A null object, or one of another type,
    // reads 0 just as a filled reference does.
    return reference && !reference->current ? 1 : 0;
}

uint32_t zVarEntryCB_PauseType(void*)
{
    return zUIGetPauseType();
}

uint32_t zVarEntryCB_PlayerType(void*)
{
    return static_cast<uint32_t>(zPlayers().PlayerTagIndex(globals.playerTag[0]));
}

uint32_t zVarEntryCB_StriaghtToMainMenuOnXbox(void*)
{
    return globals.demoType == zDT_NONE && globals.sceneFirst == 0 ? 1 : 0;
}

template <LanguageID Language>
uint32_t zVarEntryCB_IsLanguage(void*)
{
    // This is a subset test, not an equality. The language is a template argument because a table
    // row holds a plain function pointer with no room for a parameter.
    return IsSubSetOfLanguage(xSTGetLocalizationEnum(), Language) ? 1 : 0;
}

template <uint32_t Value>
uint32_t zVarEntryCB_Constant(void*)
{
    return Value;
}

uint32_t zVarEntryCB_ShowHints(void*)
{
    return globals.enableHUD ? 1 : 0;
}

uint32_t zVarEntryCB_IsPlayersHealthLow(void* object)
{
    const xBase* player = VarPlayer(object);
    // The limit is inclusive, so exactly 2 hit points, and also 0, count as low. Without a player
    // the answer is 0.
    return player && zPlayers().CurrentHitPoints(player) <= 2.0f ? 1 : 0;
}

template <uint32_t... Actions>
uint32_t zVarEntryCB_PlayerInAction(void* object)
{
    // The action ids come from the template arguments, giving each table row its own fixed list.
    // The list must not be empty, since an array can't have zero elements.
    static constexpr uint32_t actions[] = {Actions...};
    return _PlayerInActionTest(object, actions, static_cast<int>(std::size(actions)));
}

uint32_t zVarEntryCB_IsPlayerTumbelBuff(void* object)
{
    const xBase* player = VarPlayer(object);
    return player && zPlayers().PowerupState(player) == 1 ? 1 : 0;
}

uint32_t zVarEntryCB_CheatMinigamesUnlocked(void* object)
{
    const xCounter* counter = VarObject<xCounter>(object, 38);
    // Variable 38 reads the object passed in, which must be a counter. A null object, another
    // type, or a count of zero or less all read 0.
    return counter && counter->count > 0 ? 1 : 0;
}

uint32_t zVarEntryCB_SubGameType(void*)
{
    return globals.subGameType;
}

// Shared by the numbers that always read 0. Their rows still matter: zVarEntryFind returns a row
// for 33, but null for a number that is not listed, such as 20.
constexpr auto kVarZero = &zVarEntryCB_Constant<0>;

// --- Text variables ----------------------------------------------------------------

const char* var_text_ActivePad()
{
    static char text[12] = "P?";
    return text;
}

const char* var_text_CurrentScene()
{
    static char text[32];
    // The tag is copied into this function's own buffer, which holds an empty string when there is
    // no scene.
    snprintf(text, sizeof text, "%s", globals.sceneCur ? xUtil_idtag2string(VarSceneID(), 0) : "");
    return text;
}

// Player N's hit points; nothing without the player's combat record.
template <int N>
const char* var_text_HealthP()
{
    // Each N has its own buffer, so the texts of several players can be held at the same time.
    static char text[32];
    float current = 0.0f;
    float maximum = 0.0f;
    // Players are named from 1 but asked for from 0, so HealthP1 asks for index 0.
    if (!zPlayers().CombatHitPoints(N - 1, current, maximum))
        return "";
    // Player 2 with 3.5 of 8 hit points gives "P2: 3.50/8.00".
    snprintf(text, sizeof text, "P%d: %.2f/%.2f", N, static_cast<double>(current), static_cast<double>(maximum));
    return text;
}

const char* var_text_MCMaxSpace()
{
    return "24";
}

const char* var_text_MCMinSpace()
{
    return "6";
}

// The port of the first record missing during gameplay, counted from 1; nothing
// when no controller is missing.
const char* var_text_MissingPad()
{
    static char text[12];
    int record = 0;
    if (!xTRCPadFindFirstPadState(record, TRC_PadStateMissingDuringGameplay))
        return "";
    // The search yields a record index, not a port, so the port is looked up from it. Port 0 is
    // shown as "1".
    snprintf(text, sizeof text, "%d", 1 + xTRCPadGetPadPort(record));
    return text;
}


// The first player's model position; nothing without a first player.
const char* var_text_PlayerPosition()
{
    static char text[48];
    xVec3 position{};
    if (!zPlayers().ModelPosition(0, position))
        return "";
    // Three whole numbers without spaces, such as "12,0,-7". The longest case is three numbers of
    // 11 characters, two commas and the terminator, 36 in all, which fits the buffer.
    snprintf(text, sizeof text, "%d,%d,%d", xTruncToInt(position.x), xTruncToInt(position.y),
             xTruncToInt(position.z));
    return text;
}

const char* var_text_TrophyError()
{
    return "18";
}

const char* var_text_UIAcceptImage()
{
    // The result is a tag that names an image, not text to be shown as it stands.
    return globals.acceptButtonFlipped ? "{i:UI_ACCEPT_IMAGE_FLIPPED}" : "{i:UI_ACCEPT_IMAGE_DEFAULT}";
}

const char* var_text_UICancelImage()
{
    return globals.acceptButtonFlipped ? "{i:UI_CANCEL_IMAGE_FLIPPED}" : "{i:UI_CANCEL_IMAGE_DEFAULT}";
}

// The picture of a button for the controller in use: the GameCube one when the
// GameCube controller is active on the first port tested, the Classic one when
// the Classic controller is active on the second, else the remote's. A port of
// -1 stands for player 1's port.
struct ControllerChoice
{
    bool previous; // test the remembered activity rather than the present one
    int firstPort;
    int secondPort;
    const char* gameCube;
    const char* classic;
    const char* remote;
};

constexpr int kPlayerPortChoice = -1;

// Rows are addressed by position through var_text_Controller<Row>, so inserting or moving one
// changes the picture behind the names in vars. Row 8 serves two names, UIWiiCurrentLeftStick and
// UIWiiLeftStickText. Rows 1 to 4 pair differently named buttons across controllers, for example A
// on the GameCube controller with B on the Classic one, so the three columns can't be derived from
// each other.
constexpr ControllerChoice kControllerChoices[] = {
    {false, 0, 0, "{i:MNU_NAVHELP_SUBTITLES_BINK_GC}", "{i:MNU_NAVHELP_SUBTITLES_BINK_CC}",
     "{i:MNU_NAVHELP_SUBTITLES_BINK_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_A_GC}", "{i:IMG_BUTTON_B_C}", "{i:IMG_BUTTON_A_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_B_GC}", "{i:IMG_BUTTON_X_C}", "{i:IMG_BUTTON_B_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_Y_GC}", "{i:IMG_BUTTON_Y_C}", "{i:IMG_BUTTON_X_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_X_GC}", "{i:IMG_BUTTON_A_C}", "{i:IMG_BUTTON_Y_R}"},
    {false, kPlayerPortChoice, kPlayerPortChoice, "{i:IMG_BUTTON_A_GC}", "{i:IMG_BUTTON_A_C}", "{i:IMG_BUTTON_A_R}"},
    {false, kPlayerPortChoice, kPlayerPortChoice, "{i:IMG_BUTTON_B_GC}", "{i:IMG_BUTTON_B_C}", "{i:IMG_BUTTON_B_R}"},
    {false, kPlayerPortChoice, kPlayerPortChoice, "{i:IMG_BUTTON_A_BIG_GC}", "{i:IMG_BUTTON_A_BIG_C}",
     "{i:IMG_BUTTON_A_BIG_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_LS_GC}", "{i:IMG_BUTTON_LS_C}", "{i:IMG_BUTTON_LS_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_MINUS_GC}", "{i:IMG_BUTTON_MINUS_C}", "{i:IMG_BUTTON_MINUS_R}"},
    {false, 0, kPlayerPortChoice, "{i:IMG_BUTTON_Y_GC}", "{i:IMG_BUTTON_Y_C}", "{i:IMG_BUTTON_Y_R}"},
    {false, kPlayerPortChoice, kPlayerPortChoice, "{i:IMG_BUTTON_X_GC}", "{i:IMG_BUTTON_X_C}", "{i:IMG_BUTTON_X_R}"},
    {false, kPlayerPortChoice, kPlayerPortChoice, "{i:IMG_BUTTON_Y_GC}", "{i:IMG_BUTTON_Y_C}", "{i:IMG_BUTTON_Y_R}"},
    {true, 0, 0, "{i:IMG_BUTTON_A_GC}", "{i:IMG_BUTTON_A_C}", "{i:IMG_BUTTON_A_R}"},
    {true, 0, 0, "{i:IMG_BUTTON_B_GC}", "{i:IMG_BUTTON_B_C}", "{i:IMG_BUTTON_B_R}"},
    {true, 0, 0, "{i:IMG_BUTTON_LS_GC}", "{i:IMG_BUTTON_LS_C}", "{i:IMG_BUTTON_LS_R}"},
    {true, 0, 0, "{i:IMG_BUTTON_X_GC}", "{i:IMG_BUTTON_X_C}", "{i:IMG_BUTTON_X_R}"},
    {true, 0, 0, "{i:IMG_BUTTON_Y_GC}", "{i:IMG_BUTTON_Y_C}", "{i:IMG_BUTTON_Y_R}"},
};

template <int Row>
const char* var_text_Controller()
{
    const ControllerChoice& choice = kControllerChoices[Row];
    const IO::PadAccessoryChecks& pads = TRC::trcModule.trcPadManager;
    const auto active = [&](int port, int type) {
        // The player's port is read on every call, so the picture follows a change of
        // globals.playerPort.
        const int p = port == kPlayerPortChoice ? globals.playerPort : port;
        return choice.previous ? pads.CheckPreviousAccessoryActivity(p, type) : pads.CheckAccessoryActivity(p, type);
    };
    // The GameCube test comes first and wins when both controllers are active. For row 1 with
    // player 1 on port 2, it looks for a GameCube controller on port 0, then for a Classic one on
    // port 2.
    if (active(choice.firstPort, TRC::AccessoryType_GameCube))
        return choice.gameCube;
    if (active(choice.secondPort, TRC::AccessoryType_Classic))
        return choice.classic;
    return choice.remote;
}

constexpr substr VarName(const char* name)
{
    // The length leaves out the terminator, and the name is not copied, so it must outlive the
    // table. String literals do.
    return {name, static_cast<uint32_t>(std::char_traits<char>::length(name))};
}

} // namespace

// The last row, with its null callback, ends the scan in zVarEntryFind and must stay last. Each
// row carries its own number because position means nothing here: numbers are missing from the
// sequence, and 32 stands before 29.
const zVarEntry zVarEntryTable[66] = {
    {1, &zVarEntryCB_VibrationOnP1},
    {2, &zVarEntryCB_SubtitlesOn},
    {3, &zVarEntryCB_CurrentSceneLetter},
    {4, &zVarEntryCB_CurrentRoom},
    {5, &zVarEntryCB_CounterValue},
    {6, &zVarEntryCB_IsEnabled},
    {7, &zVarEntryCB_IsVisible},
    {8, &zVarEntryCB_TimerSecondsLeftValue},
    {9, &zVarEntryCB_TimerMilliSecondsLeftValue},
    {10, &zVarEntryCB_IsMNUS},
    {11, &zVarEntryCB_DemoType},
    {12, &zVarEntryCB_IsReferenceNULL},
    {13, &zVarEntryCB_PauseType},
    {14, &zVarEntryCB_PlayerType},
    {15, &zVarEntryCB_StriaghtToMainMenuOnXbox},
    {16, &zVarEntryCB_IsLanguage<English>}, // ShowEnglishVideos
    {17, &zVarEntryCB_Constant<1>},
    {18, &zVarEntryCB_Constant<1>},
    {19, &zVarEntryCB_ShowHints},
    {25, &zVarEntryCB_IsPlayersHealthLow},
    {26, &zVarEntryCB_PlayerInAction<6, 14>}, // falling
    {27, &zVarEntryCB_PlayerInAction<15>},    // dashing
    {32, &zVarEntryCB_IsPlayerTumbelBuff},
    {29, &zVarEntryCB_PlayerInAction<0>},       // idling
    {30, &zVarEntryCB_PlayerInAction<1, 2, 3>}, // running
    {31, &zVarEntryCB_PlayerInAction<4>},       // slipping
    {33, kVarZero},
    {34, kVarZero},
    {35, kVarZero},
    {36, kVarZero},
    {37, kVarZero},
    {38, &zVarEntryCB_CheatMinigamesUnlocked},
    {39, kVarZero},
    {40, kVarZero},
    {41, kVarZero},
    {42, kVarZero},
    {43, &zVarEntryCB_IsLanguage<English>}, // ShowEnglishVideos
    {44, &zVarEntryCB_IsLanguage<Japanese>},
    {45, &zVarEntryCB_IsLanguage<Korean>},
    {46, &zVarEntryCB_IsLanguage<Dutch>},
    {47, &zVarEntryCB_IsLanguage<German>},
    {48, &zVarEntryCB_IsLanguage<Chinese>},
    {49, &zVarEntryCB_IsLanguage<Danish>},
    {50, &zVarEntryCB_IsLanguage<Finnish>},
    {51, &zVarEntryCB_IsLanguage<French>},
    {52, &zVarEntryCB_IsLanguage<Greek>},
    {53, &zVarEntryCB_IsLanguage<Italian>},
    {54, &zVarEntryCB_IsLanguage<Norwegian>},
    {55, &zVarEntryCB_IsLanguage<Polish>},
    {56, &zVarEntryCB_IsLanguage<Portuguese>},
    {57, &zVarEntryCB_IsLanguage<Russian>},
    {58, &zVarEntryCB_IsLanguage<Spanish>},
    {59, &zVarEntryCB_IsLanguage<Swedish>},
    {60, &zVarEntryCB_IsLanguage<Ukrainian>},
    {61, kVarZero},
    {62, kVarZero},
    {63, kVarZero},
    {64, &zVarEntryCB_SubGameType},
    {65, kVarZero},
    {66, kVarZero},
    {67, kVarZero},
    {68, kVarZero},
    {69, kVarZero},
    {70, kVarZero},
    {71, kVarZero},
    {0, nullptr},
};

const zVarEntry* zVarEntryFind(uint32_t number)
{
    // The loop stops on the null callback before it compares that row's number, so asking for 0
    // returns null rather than the end row.
    for (const zVarEntry* row = zVarEntryTable; row->varCB; ++row)
    {
        if (row->entry == number)
            return row;
    }
    return nullptr;
}

uint32_t _PlayerInActionTest(void* object, const uint32_t* actions, int count)
{
    const xBase* player = VarPlayer(object);
    // A null object or one that is not a player answers 0, without asking the player services for
    // an action.
    if (!player)
        return 0;
    const int current = zPlayers().CurrentActionID(player);
    for (int i = 0; i < count; ++i)
    {
        // The current id is compared as unsigned, so a negative one becomes a very large number
        // and matches none of the small ids listed in the table.
        if (static_cast<uint32_t>(current) == actions[i])
            return 1;
    }
    return 0;
}

// Rows must stay in the order icompare gives, or find_var will miss names that are present. That
// order ignores case: UIskipText comes before the UIWii names because s precedes w, although a
// plain character comparison would put it after them. The size must match the number of rows too,
// since unfilled rows at the end would have empty names and upset the search.
const var_type vars[32] = {
    {VarName("ActivePad"), &var_text_ActivePad},
    {VarName("CurrentScene"), &var_text_CurrentScene},
    {VarName("HealthP1"), &var_text_HealthP<1>},
    {VarName("HealthP2"), &var_text_HealthP<2>},
    {VarName("HealthP3"), &var_text_HealthP<3>},
    {VarName("HealthP4"), &var_text_HealthP<4>},
    {VarName("MCMaxSpace"), &var_text_MCMaxSpace},
    {VarName("MCMinSpace"), &var_text_MCMinSpace},
    {VarName("MissingPad"), &var_text_MissingPad},
    {VarName("PlayerPosition"), &var_text_PlayerPosition},
    {VarName("TrophyError"), &var_text_TrophyError},
    {VarName("UIAcceptImage"), &var_text_UIAcceptImage},
    {VarName("UICancelImage"), &var_text_UICancelImage},
    {VarName("UIskipText"), &var_text_Controller<0>},
    {VarName("UIWiiActionJump"), &var_text_Controller<1>},
    {VarName("UIWiiActionShot"), &var_text_Controller<2>},
    {VarName("UIWiiActionSlam"), &var_text_Controller<3>},
    {VarName("UIWiiActionSpin"), &var_text_Controller<4>},
    {VarName("UIWiiCurrentA"), &var_text_Controller<5>},
    {VarName("UIWiiCurrentB"), &var_text_Controller<6>},
    {VarName("UIWiiCurrentBigA"), &var_text_Controller<7>},
    {VarName("UIWiiCurrentLeftStick"), &var_text_Controller<8>},
    {VarName("UIWiiCurrentMinus"), &var_text_Controller<9>},
    {VarName("UIWiiCurrentOne"), &var_text_Controller<10>},
    {VarName("UIWiiCurrentX"), &var_text_Controller<11>},
    {VarName("UIWiiCurrentY"), &var_text_Controller<12>},
    {VarName("UIWiiLeftStickText"), &var_text_Controller<8>},
    {VarName("UIWiiPreviousA"), &var_text_Controller<13>},
    {VarName("UIWiiPreviousB"), &var_text_Controller<14>},
    {VarName("UIWiiPreviousLeftStick"), &var_text_Controller<15>},
    {VarName("UIWiiPreviousX"), &var_text_Controller<16>},
    {VarName("UIWiiPreviousY"), &var_text_Controller<17>},
};

const var_type* find_var(const substr& name)
{
    // The candidates are always the rows from low up to but not including high, so the search has
    // failed once the two meet.
    uint32_t low = 0;
    uint32_t high = std::size(vars);
    while (low != high)
    {
        // Looking up "TrophyError" (row 10) tries row 16 and lowers high to 16, then row 8 and
        // raises low to 9, then row 12 and lowers high to 12, and finds it at (9 + 12) / 2 = 10.
        const uint32_t middle = (low + high) / 2;
        const int order = icompare(name, vars[middle].name);
        if (order < 0)
            high = middle;
        else if (order > 0)
            low = middle + 1;
        else
            return &vars[middle];
    }
    return nullptr;
}

const char* var_text(const substr& name)
{
    const var_type* row = find_var(name);
    // Null means the name is unknown. A known variable with nothing to show, such as MissingPad
    // with every controller present, returns an empty string, so callers can tell the two apart.
    return row ? row->get_text() : nullptr;
}
