// The older engine's controller records: pads inserted and removed, the
// order that keeps pads in use first, the player slots of the ports, the
// per-frame return of a reconnected pad, the resets, the controller message,
// and the disc's language flags.
#include "Core/x/xGameServices.h"
#include "Core/x/xRegion.h"
#include "Core/x/xTRCPad.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xTRCPadTest {

// The pad records, player slots, message and interface flags are globals, so they are reset both
// before and after each test to keep one test's pads out of the next.
class xTRCPadFixture : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        for (_tagTRCPadInfo& pad : gTrcPad)
            pad = _tagTRCPadInfo();
        // The map is indexed by player slot and holds a port; -1 marks a free slot.
        for (int& port : gTrcPortPlayerMap)
            port = -1;
        gTrcControlsDisabled = false;
        xTRCClearPadMsg();
        xTRCInitMessages();
        globals.playerPort = -1;
        globals.NoPadCheck = false;
        zUIInputSwitches::bAllowInput = true;
        UIMgr::uiDisabledWhenPadMissing = false;
        UIMgr::alreadyPaused = false;
    }

    // Each record as "port:state/padstate".
    static std::string Records()
    {
        // The numbers are the enum values. States: 0 unknown, 1 missing, 2 inserted, 3 active, 4
        // pre-inserted, 6 invalid type. Pad states: 0 unknown, 1 present, 2 missing during
        // gameplay, 5 missing during a movie. So "2:3/1" is port 2, active and present, and
        // "-1:0/0" is a free record.
        std::string out;
        for (const _tagTRCPadInfo& pad : gTrcPad)
        {
            if (!out.empty())
                out += ' ';
            out += std::to_string(pad.id) + ":" + std::to_string(pad.state) + "/" + std::to_string(pad.padstate);
        }
        return out;
    }

    // Writes the record directly, so no event is sent, no player slot is taken and the records are
    // not reordered. Tests use it to build states that would otherwise need several calls.
    static void Set(int index, int port, _tagTRCState state, _tagTRCPadState padState)
    {
        gTrcPad[index] = {port, state, padState};
    }
};

TEST_F(xTRCPadFixture, InsertedPadsTakeTheFreeRecordsInOrder)
{
    // Records fill in the order of insertion, not by port, so port 2 lands in record 0. A pad not
    // seen before becomes active at once, without the pre-inserted step that a returning pad goes
    // through.
    xTRCPadInsert(2);
    xTRCPadInsert(0);
    EXPECT_EQ(Records(), "2:3/1 0:3/1 -1:0/0 -1:0/0");
    EXPECT_TRUE(xTRCPadIsPort(0, TRC_PadActive));
    // A port that no record holds counts as unknown, and as nothing else.
    EXPECT_TRUE(xTRCPadIsPort(3, TRC_Unknown));
    EXPECT_FALSE(xTRCPadIsPort(3, TRC_PadActive));
    EXPECT_EQ(xTRCPadGetPadStatePort(3), TRC_PadStateUnknown);

    // With every record used, the next available one is record 0, untouched.
    xTRCPadInsert(1);
    xTRCPadInsert(3);
    _tagTRCPadInfo* next = xTRCPadGetNextAvailablePad();
    EXPECT_EQ(next, &gTrcPad[0]);
    EXPECT_EQ(Records(), "2:3/1 0:3/1 1:3/1 3:3/1");
}

// Flash movies of the scene (ScaleformPlayer objects) that keep the events
// they hear, as "movie:event".
class RecordingMovies
{
public:
    static constexpr uint32_t kScaleformPlayerType = 215;

    // Builds a scene with two movies and one other object and makes it the current scene. Only one
    // instance may live at a time, because the log pointer and globals.sceneCur are shared.
    RecordingMovies()
    {
        Util::RTTID_TableInit();
        s_log = &log;
        for (int i = 0; i < 2; ++i)
        {
            xBase& movie = movies[i];
            movie.typeID = movie.baseType = kScaleformPlayerType;
            movie.id = static_cast<uint64_t>(i);
            movie.baseFlags = XBASE_ENABLED;
            // eventFunc is a plain function pointer, so the lambda cannot capture the log and
            // reaches it through the static s_log.
            movie.eventFunc = [](xBase*, xBase* to, uint32_t event, Sext::EventAny*) {
                s_log->push_back(std::to_string(to->id) + ":" + std::to_string(event));
                return 1;
            };
            scene.baseInfo[kScaleformPlayerType].PushBack(&movie);
        }
        // Not a movie: hears nothing.
        other.typeID = other.baseType = 76;
        // It is enabled and has the same event function as the movies, so its type alone keeps it
        // silent; an event sent to it would show up as an extra log entry.
        other.baseFlags = XBASE_ENABLED;
        other.eventFunc = movies[0].eventFunc;
        scene.baseInfo[76].PushBack(&other);
        globals.sceneCur = &scene;
    }
    // The scene and the log are members and die with this object, so the global pointers to them
    // are cleared first. The fixture's TearDown runs after this.
    ~RecordingMovies()
    {
        globals.sceneCur = nullptr;
        s_log = nullptr;
    }

    // What each movie heard of `event`.
    static std::vector<std::string> Heard(uint32_t event)
    {
        // Both movies are expected to hear the event once, in the order they were added to the
        // scene.
        return {"0:" + std::to_string(event), "1:" + std::to_string(event)};
    }

    std::vector<std::string> log;

private:
    static inline std::vector<std::string>* s_log = nullptr;
    zScene scene;
    xBase movies[2] = {xBase(nullptr), xBase(nullptr)};
    xBase other{nullptr};
};

TEST_F(xTRCPadFixture, FlashMoviesHearOfPadsUnpluggedAndActivatedByRecord)
{
    RecordingMovies movies;
    // The number in an event name is the record index plus one, not the port. The event id is the
    // hash of that name.
    const char* const unplugged[] = {"Pad 1 Unplugged", "Pad 2 Unplugged", "Pad 3 Unplugged", "Pad 4 Unplugged"};
    const char* const activated[] = {"Pad 1 Activated", "Pad 2 Activated", "Pad 3 Activated", "Pad 4 Activated"};
    const uint32_t unpluggedIds[] = {0x15597A19, 0xE9301B7C, 0xBD06BCDF, 0x90DD5E42};
    const uint32_t activatedIds[] = {0xEFA1A23B, 0xC378439E, 0x974EE501, 0x6B258664};
    for (int record = 0; record < kTRCPadCount; ++record)
    {
        SCOPED_TRACE(record);
        EXPECT_EQ(Util::EventId(unplugged[record]), unpluggedIds[record]);
        EXPECT_EQ(Util::EventId(activated[record]), activatedIds[record]);
        // The previous pass left port 3 missing in record 0, and a second record for the same port
        // would confuse the lookups by port.
        Reset();
        // Port 3 in record `record`, active.
        Set(record, 3, TRC_PadInserted, TRC_PadStatePresent);
        movies.log.clear();
        xTRCPadSetStatePadPort(3, TRC_PadActive);
        EXPECT_EQ(movies.log, RecordingMovies::Heard(activatedIds[record]));
        movies.log.clear();
        xTRCPadRemove(3);
        // The event is named after the record the pad held when it was pulled, although the pad
        // has moved to record 0 by the time the call returns. With record 2, the movies hear "Pad
        // 3 Unplugged" and the states are then read at index 0.
        EXPECT_EQ(movies.log, RecordingMovies::Heard(unpluggedIds[record]));
        EXPECT_EQ(xTRCPadGetStateIdx(0), TRC_PadMissing);
        EXPECT_EQ(xTRCPadGetPadStateIdx(0), TRC_PadStateMissingDuringGameplay);
        EXPECT_EQ(xTRCPadGetPadPort(0), 3);
    }
    // A pad that was only being connected goes quietly.
    Reset();
    Set(1, 2, TRC_PadPreInserted, TRC_PadStatePresent);
    movies.log.clear();
    xTRCPadRemove(2);
    EXPECT_TRUE(movies.log.empty());
}

TEST_F(xTRCPadFixture, RemovingAPadInUseKeepsItsRecordAsMissingInPlaceZero)
{
    xTRCPadInsert(0);
    xTRCPadInsert(1);
    // Port 1 moves from record 1 to record 0 and port 0 takes its place, so a record index held
    // across a removal may point to another pad.
    xTRCPadRemove(1);
    EXPECT_EQ(Records(), "1:1/2 0:3/1 -1:0/0 -1:0/0");
    // xTRCPadCount is called with a state here and with a pad state below; the type of the
    // argument picks which field is counted.
    EXPECT_EQ(xTRCPadCount(TRC_PadMissing), 1);
    EXPECT_EQ(xTRCPadCount(TRC_PadStateMissingDuringGameplay), 1);

    // A pad that is only being connected again is forgotten when pulled out.
    xTRCPadInsert(1);
    EXPECT_EQ(Records(), "1:4/2 0:3/1 -1:0/0 -1:0/0");
    Set(2, 3, TRC_PadPreInserted, TRC_PadStatePresent);
    xTRCPadRemove(3);
    EXPECT_EQ(Records(), "1:4/2 0:3/1 -1:0/0 -1:0/0");
    // An unknown port changes nothing.
    xTRCPadRemove(2);
    EXPECT_EQ(Records(), "1:4/2 0:3/1 -1:0/0 -1:0/0");
}

TEST_F(xTRCPadFixture, AReconnectedPadComesBackOverTwoFramesAndTheMessageGoes)
{
    globals.playerPort = 0;
    xTRCPadInsert(0);
    xTRCPadRemove(0);
    // These flags are set by hand to what they would be while the game is held for a missing pad,
    // so that the end of the test can see them released.
    zUIInputSwitches::bAllowInput = false;
    UIMgr::uiDisabledWhenPadMissing = true;
    UIMgr::alreadyPaused = true;
    xTRCPadDisplayMessage(0, TRC_Unknown);
    EXPECT_STREQ(message_text, "CONTROLLER MISSING");

    // Plugging in turns 1/2 into 4/2, and the update in the same frame makes it 2/2. The next
    // frame's update makes it 3/1, and only then does the message go.
    const struct
    {
        bool plugIn;
        const char* records;
        bool messageShown;
    } frames[] = {
        {false, "0:1/2 -1:0/0 -1:0/0 -1:0/0", true},
        {true, "0:2/2 -1:0/0 -1:0/0 -1:0/0", true}, // pre-inserted at the plug, inserted by the update
        {false, "0:3/1 -1:0/0 -1:0/0 -1:0/0", false},
    };
    for (const auto& frame : frames)
    {
        if (frame.plugIn)
            xTRCPadInsert(0);
        // Set again before each frame, so that the check below proves the updates of that frame
        // cleared it, even while the pad is still missing.
        gTrcControlsDisabled = true;
        for (int i = 0; i < kTRCPadCount; ++i)
            xTRCUpdate(i);
        EXPECT_EQ(Records(), frame.records);
        EXPECT_EQ(message_text != nullptr, frame.messageShown) << frame.records;
        EXPECT_FALSE(xTRCPadIsControlsDisabled());
    }
    EXPECT_TRUE(zUIInputSwitches::bAllowInput);
    EXPECT_FALSE(UIMgr::uiDisabledWhenPadMissing);
    EXPECT_FALSE(UIMgr::alreadyPaused);
}

TEST_F(xTRCPadFixture, WhileAnotherPadIsMissingTheUserInterfaceStaysHeldOff)
{
    // Record 1 is one update away from being active, while record 0 stays missing. The update
    // completes the return of port 0, but the interface flags are released only when no other pad
    // is missing.
    Set(0, 1, TRC_PadMissing, TRC_PadStateMissingDuringGameplay);
    Set(1, 0, TRC_PadInserted, TRC_PadStateMissingDuringGameplay);
    zUIInputSwitches::bAllowInput = false;
    UIMgr::alreadyPaused = true;
    xTRCUpdate(1);
    EXPECT_EQ(Records(), "1:1/2 0:3/1 -1:0/0 -1:0/0"); // the missing pad first
    EXPECT_FALSE(zUIInputSwitches::bAllowInput);
    EXPECT_TRUE(UIMgr::alreadyPaused);
}

TEST_F(xTRCPadFixture, ActivationTakesAPlayerSlotAndGoingBackToInsertedFreesIt)
{
    Set(0, 2, TRC_PadInserted, TRC_PadStatePresent);
    Set(1, 3, TRC_PadInserted, TRC_PadStatePresent);
    // Slot 0 is taken by port 0 in advance, so the two activations get the next free slots, 1 and
    // 2.
    xTRCPadSetPortPlayerMap(0, 0);
    xTRCPadSetStatePadPort(2, TRC_PadActive);
    xTRCPadSetStatePadPort(3, TRC_PadActive);
    EXPECT_EQ(xTRCPadGetPortPlayerMapOfPort(2), 1);
    EXPECT_EQ(xTRCPadGetPortPlayerMapOfPort(3), 2);
    // Activating again takes no second slot.
    xTRCPadSetStatePadPort(2, TRC_PadInserted);
    EXPECT_EQ(xTRCPadGetPortPlayerMapOfPort(2), -1);
    xTRCPadSetStatePadPort(2, TRC_PadActive);
    xTRCPadSetStatePadPort(2, TRC_PadActive);
    EXPECT_EQ(xTRCPadGetPortPlayerMapOfPort(2), 1);
    // Read by slot: slot 0 holds port 0, slot 1 port 2, slot 2 port 3, and slot 3 is free. Port 2
    // got slot 1 back because that was the lowest free one.
    EXPECT_EQ(std::vector<int>(gTrcPortPlayerMap, gTrcPortPlayerMap + 4), (std::vector<int>{0, 2, 3, -1}));

    // -1 and 4 lie just outside the slots 0 to 3. Reading such a slot gives -1; setting it is
    // reported and leaves the port without a slot.
    for (int slot : {-1, 4})
    {
        EXPECT_EQ(xTRCPadGetPortWithPortPlayerMap(slot), -1);
        Fixtures::ReportCapture report;
        xTRCPadSetPortPlayerMap(1, slot);
        EXPECT_NE(report.text.find("no player slot"), std::string::npos);
    }
    EXPECT_EQ(xTRCPadGetPortPlayerMapOfPort(1), -1);
}

TEST_F(xTRCPadFixture, PadsThatWereActiveCountOneOrTwo)
{
    // Entries left out of a row are zero, which is unknown in both enums. A pad counts if it is
    // active, missing, or inserted with the pad state missing during gameplay. The result is not a
    // plain count: three active pads give 1.
    const struct
    {
        _tagTRCState states[4];
        _tagTRCPadState padStates[4];
        int total;
    } cases[] = {
        {{}, {}, 0},
        {{TRC_PadActive}, {}, 1},
        {{TRC_PadActive, TRC_PadActive}, {}, 2},
        {{TRC_PadActive, TRC_PadMissing}, {}, 2},
        {{TRC_PadActive, TRC_PadInserted}, {TRC_PadStatePresent, TRC_PadStateMissingDuringGameplay}, 2},
        {{TRC_PadMissing, TRC_PadMissing}, {}, 2},
        {{TRC_PadInserted, TRC_PadInserted},
         {TRC_PadStateMissingDuringGameplay, TRC_PadStateMissingDuringGameplay},
         2},
        {{TRC_PadActive, TRC_PadActive, TRC_PadActive}, {}, 1},
        {{TRC_PadMissing}, {}, 1},
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < kTRCPadCount; ++i)
            Set(i, i, c.states[i], c.padStates[i]);
        EXPECT_EQ(xTRCPadCountWereActiveTotal(), c.total) << Records();
    }
}

TEST_F(xTRCPadFixture, FindFirstSearchesFromTheGivenRecord)
{
    // Ports 5 and 6 match no record index, so a result that mixed up port and index would show.
    Set(1, 5, TRC_PadMissing, TRC_PadStateMissingDuringGameplay);
    Set(3, 6, TRC_PadMissing, TRC_PadStatePresent);
    const struct
    {
        int from;
        bool found;
        int at;
    } cases[] = {{0, true, 1}, {1, true, 1}, {2, true, 3}, {4, false, -1}};
    for (const auto& c : cases)
    {
        // The index is both input and output: the search includes the record it starts from, and
        // leaves the index of the match or -1. Starting at 4 is already past the last record.
        int i = c.from;
        EXPECT_EQ(xTRCPadFindFirst(i, TRC_PadMissing), c.found) << c.from;
        EXPECT_EQ(i, c.at) << c.from;
    }
    // From record 2 only record 3 could match, and its pad state is present although its state is
    // missing, so this search fails where the search by state succeeded.
    int i = 2;
    EXPECT_FALSE(xTRCPadFindFirstPadState(i, TRC_PadStateMissingDuringGameplay));
    EXPECT_EQ(i, -1);
    i = 0;
    EXPECT_TRUE(xTRCPadFindFirstPadState(i, TRC_PadStateMissingDuringGameplay));
    EXPECT_EQ(xTRCPadGetPadPort(i), 5);
    EXPECT_EQ(xTRCPadGetPadPort(7), -1);
    EXPECT_EQ(xTRCPadGetStateIdx(-1), TRC_Unknown);
}

TEST_F(xTRCPadFixture, ReOrderPutsMissingThenPreInsertedThenActivePads)
{
    const struct
    {
        std::vector<_tagTRCPadInfo> before;
        const char* after;
    } cases[] = {
        {{{0, TRC_PadMissing, TRC_PadStatePresent},
          {1, TRC_PadPreInserted, TRC_PadStatePresent},
          {2, TRC_Unknown, TRC_PadStateUnknown},
          {3, TRC_PadActive, TRC_PadStatePresent}},
         "0:1/1 1:4/1 3:3/1 2:0/0"},
        // Missing during gameplay comes first; then plain missing pads stay
        // where they are.
        {{{0, TRC_Unknown, TRC_PadStateUnknown},
          {1, TRC_PadMissing, TRC_PadStatePresent},
          {2, TRC_PadInserted, TRC_PadStateMissingDuringGameplay},
          {3, TRC_PadActive, TRC_PadStatePresent}},
         "2:2/2 3:3/1 0:0/0 1:1/1"},
    };
    for (const auto& c : cases)
    {
        // The records are written without any ordering, so the result comes from the one
        // xTRCPadReOrder call.
        for (int i = 0; i < kTRCPadCount; ++i)
            gTrcPad[i] = c.before[i];
        xTRCPadReOrder();
        EXPECT_EQ(Records(), c.after);
    }
}

TEST_F(xTRCPadFixture, ResetToInsertedSparesTheMainPlayersPad)
{
    globals.playerPort = 0;
    Set(0, 0, TRC_PadActive, TRC_PadStatePresent);
    Set(1, 1, TRC_PadActive, TRC_PadStatePresent);
    Set(2, 2, TRC_PadMissing, TRC_PadStateMissingDuringGameplay);
    Set(3, 3, TRC_PadActive, TRC_PadStateMissingDuringGameplay);
    for (int slot = 0; slot < kTRCPadCount; ++slot)
        xTRCPadSetPortPlayerMap(slot, slot);
    // Planted directly, without a display call, to show that resetting all the pads also clears
    // the message.
    message_text = "CONTROLLER MISSING";

    // Resetting a single pad makes it inserted and frees its player slot; the other records keep
    // their state and place, even the missing one in record 2.
    xTRCResetPadStateToInserted(1);
    EXPECT_EQ(Records(), "0:3/1 1:2/1 2:1/2 3:3/2");
    EXPECT_EQ(xTRCPadGetPortWithPortPlayerMap(1), -1);

    xTRCResetAllPadStateToInserted();
    // The missing pad is forgotten, the pad in an odd state keeps its record
    // and slot, the main player's pad stays active; then the order is restored.
    EXPECT_EQ(Records(), "3:3/2 0:3/1 1:2/1 -1:0/0");
    EXPECT_EQ(std::vector<int>(gTrcPortPlayerMap, gTrcPortPlayerMap + 4), (std::vector<int>{0, -1, -1, 3}));
    EXPECT_EQ(message_text, nullptr);
}

TEST_F(xTRCPadFixture, ResetAllMakesTheMainPlayersMissingPadMissing)
{
    globals.playerPort = 1;
    // The main player's pad is neither left as inserted nor forgotten: its state goes from 2 to 1
    // and its record stays, unlike the other player's missing pad in the test above.
    Set(0, 1, TRC_PadInserted, TRC_PadStateMissingDuringGameplay);
    xTRCResetAllPadStateToInserted();
    EXPECT_EQ(Records(), "1:1/2 -1:0/0 -1:0/0 -1:0/0");
}

TEST_F(xTRCPadFixture, TheMessageFollowsTheRecordsState)
{
    const struct
    {
        _tagTRCState state;
        const char* message;
    } cases[] = {
        {TRC_Unknown, "<error text>"},
        {TRC_PadMissing, "CONTROLLER MISSING"},
        {TRC_PadInserted, "CONTROLLER MISSING"},
        {TRC_PadPreInserted, "CONTROLLER MISSING"},
        {TRC_PadInvalidType, "CONTROLLER INVALID"},
        {TRC_DiskNotIdentified, "{i:k_disk_not_identified}"},
        {TRC_DiskTrayOpen, "{i:k_disk_cover_open}"},
        {TRC_DiskNoDisk, "{i:k_disk_no_disk}"},
        {TRC_DiskInvalid, "{i:k_disk_wrong_disk}"},
        {TRC_DiskRetry, "{i:k_disk_retry}"},
        {TRC_DiskFatal, "{i:k_disk_fatal}"},
        {TRC_PadActive, "<error text>"},
        {TRC_DiskIdentified, "<error text>"},
    };
    for (const auto& c : cases)
    {
        Set(2, 1, c.state, TRC_PadStatePresent);
        // The second argument is the same for every row while the text changes, so the record's
        // own state picks the message. States without a message of their own give the error text.
        xTRCPadDisplayMessage(2, TRC_PadMissing);
        EXPECT_STREQ(message_text, c.message) << c.state;
    }

    // With the pad check off, nothing changes.
    globals.NoPadCheck = true;
    Set(2, 1, TRC_PadMissing, TRC_PadStatePresent);
    xTRCPadDisplayMessage(2, TRC_Unknown);
    EXPECT_STREQ(message_text, "<error text>");
}

TEST_F(xTRCPadFixture, AMissingControllerMessageWithAPlaceTakesThePadsNumber)
{
    // The number is the port plus one, so port 2 in record 0 gives 3; the Flash events count by
    // record instead. The number replaces the text from '<' on, and "PAD <" shows that the place
    // may be cut short by the end of the string.
    const struct
    {
        const char* message;
        const char* composed;
    } cases[] = {
        {"CONTROLLER <n> MISSING", "CONTROLLER 3 MISSING"},
        {"PAD <", "PAD 3"},
        {"CONTROLLER MISSING", ""},
    };
    for (const auto& c : cases)
    {
        xTRCClearPadMsg();
        k_CONTROLLER_MISSING_MESSAGE = c.message;
        Set(0, 2, TRC_PadMissing, TRC_PadStateMissingDuringGameplay);
        xTRCPadDisplayMessage(0, TRC_Unknown);
        // message_text keeps the text with its place unfilled; the filled-in version is only in
        // composed_message_text, which stays empty when there is no place.
        EXPECT_STREQ(message_text, c.message);
        EXPECT_STREQ(composed_message_text, c.composed) << c.message;
    }
}

TEST_F(xTRCPadFixture, SwapsExchangeRecordsAndRenumberPorts)
{
    Set(0, 1, TRC_PadActive, TRC_PadStatePresent);
    Set(3, 2, TRC_PadMissing, TRC_PadStateMissingDuringGameplay);
    // Swapping pads exchanges whole records by index. Swapping ports leaves the records where they
    // are and changes only their port numbers; no record holds port 0 here, so just the one on
    // port 2 is renumbered.
    xTRCSwapPads(0, 3);
    EXPECT_EQ(Records(), "2:1/2 -1:0/0 -1:0/0 1:3/1");
    xTRCSwapPorts(2, 0);
    EXPECT_EQ(Records(), "0:1/1 -1:0/0 -1:0/0 1:3/1");
    // This setter looks the pad up by port and reaches record 3, while the next takes a record
    // index and changes record 1, which has no port.
    xTRCPadSetPadStatePort(1, TRC_PadStateMissingDuringMovie);
    xTRCPadSetState(1, TRC_PadInvalidType);
    EXPECT_EQ(Records(), "0:1/1 -1:6/0 -1:0/0 1:3/5");
}

TEST(xRegion, DiscLanguagesSetTheirBitsAsWritten)
{
    // Codes must match exactly: lower case, a trailing space, an empty string and null all set no
    // bit.
    const struct
    {
        const char* code;
        uint32_t bit;
    } cases[] = {{"EN_US", 0x1},      {"DE_DE", 0x40},   {"JA_JP", 0x200},     {"PT_BZ", 0x2000},
                 {"SV_SE", 0x10000}, {"PO_PO", 0x80000}, {"en_us", 0},          {"XX_XX", 0},
                 {"EN_US ", 0},       {"", 0},          {nullptr, 0}};
    for (const auto& c : cases)
    {
        // Languages add their bits to what is already set, so each row starts from zero. Below,
        // 0x1 with the French bit 0x20 gives 0x21.
        gDiscConfig = 0;
        xRegionSetDiscLanguage(c.code);
        EXPECT_EQ(gDiscConfig, c.bit) << (c.code ? c.code : "null");
    }
    gDiscConfig = 0x1;
    xRegionSetDiscLanguage("FR_FR");
    EXPECT_EQ(gDiscConfig, 0x21u);
    // This test does not use the fixture, so it puts the global back itself.
    gDiscConfig = 0;
}

} // namespace xTRCPadTest
