// The pad manager with four bound pads and fake players: slots for new
// players, a second player joining and dropping, the tutorial question, the
// sorting of slots by port and the look-ups.
#include "Core/x/xGameServices.h"
#include "Engine/Graphics/MovieQueue.h"
#include "Engine/System/StateDump.h"
#include "Engine/TRC/MsgBox.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zScene.h"
#include "PlayerInputFixture.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/TestEntity.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace zPlayerInputPadMgrTest {

using namespace zPlayerInputNS;
using PlayerInputTest::FakePlayer;

// Goes into a device's held mask, where it serves as the request to join as well as the request to
// drop.
constexpr uint32_t START = 1u << IO::PAD_BUTTON_INDEX_START;
// Both the receiver's typeID and the index of the scene list that it is pushed to and removed
// from, so SetUp and TearDown have to agree on it.
constexpr uint32_t kHudSettings = 218;
// The event ids are computed from their names at compile time, so HudLog can compare them directly
// with the numbers received.
constexpr uint32_t kSetPlayer = Util::EventId("Set Player");
constexpr uint32_t kJoinDrop = Util::EventId("Player 2 Join Drop");

// A HUD-settings object that notes the events it gets, with their parameters.
struct HudEvent
{
    uint32_t event;
    // A copy of the parameter bytes as sent, still big-endian; HudLog does the decoding. Empty
    // when the event came without parameters.
    std::vector<unsigned char> params;
};
// Global because the receiver's eventFunc captures nothing and so cannot reach the fixture. It
// outlives a test, which is why SetUp clears it.
std::vector<HudEvent> s_hudEvents;

class HudReceiver : public Fixtures::TestEntity
{
public:
    HudReceiver()
    {
        typeID = kHudSettings;
        baseFlags = XBASE_ENABLED;
        eventFunc = [](xBase*, xBase*, uint32_t event, Sext::EventAny* params) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(params);
            // The length is not part of the call and comes from zEntEventParamBytes(), which is
            // asked just when there are parameters to copy.
            s_hudEvents.push_back({event, params ? std::vector<unsigned char>(bytes, bytes + zEntEventParamBytes())
                                                 : std::vector<unsigned char>{}});
            return 0;
        };
    }
};

// "Set Player" {index, name} and "Player 2 Join Drop" {joined} as the HUD got them.
std::vector<std::string> HudLog()
{
    std::vector<std::string> log;
    for (const HudEvent& e : s_hudEvents)
    {
        // Both id and size must match: two 32-bit values make 8 bytes, one 16-bit value makes 2. A
        // known event of another size falls through to "other", so a changed parameter layout
        // shows up as a wrong log line and the loads stay within the bytes copied.
        if (e.event == kSetPlayer && e.params.size() == 8)
            log.push_back("set player " + std::to_string(Endian::LoadBig<int32_t>(e.params.data())) + " " +
                          std::to_string(Endian::LoadBig<int32_t>(e.params.data() + 4)));
        else if (e.event == kJoinDrop && e.params.size() == 2)
            log.push_back("join drop " + std::to_string(Endian::LoadBig<int16_t>(e.params.data())));
        else
            log.push_back("other " + std::to_string(e.event));
    }
    return log;
}

// Fixture that adds a scene with a listening HUD object and four fake players to the shared rig. A
// typical test calls AddPlayers to fill slots and roster, PressStart to make a request, then
// CheckForJoinDrop for the player concerned, and compares the manager's slots, the fake's recorded
// switches and the HUD log.
class PadManager : public PlayerInputTest::Rig
{
protected:
    void SetUp() override
    {
        Rig::SetUp();
        // The table-driven tests call TearDown and SetUp again on the same fixture object, so
        // without this the switches and inputs of one case would leak into the next.
        for (FakePlayer& fake : fakes)
            fake = FakePlayer();
        Util::RTTID_TableInit();
        s_hudEvents.clear();
        globals.sceneCur = &scene;
        scene.baseInfo[kHudSettings].PushBack(&hud);
        Step();
    }

    // The scene list and globals.sceneCur point at members of this fixture, so both are undone
    // here, before those members are destroyed.
    void TearDown() override
    {
        scene.baseInfo[kHudSettings].Remove(&hud);
        globals.sceneCur = nullptr;
        Rig::TearDown();
    }

    // Players A, B, C... at roster places 0, 1, 2...; `human` says which take
    // a human slot (the others an AI slot), in roster order.
    void AddPlayers(std::initializer_list<bool> human)
    {
        int index = 0;
        for (bool isHuman : human)
        {
            // There are four fakes, so the list may name at most four players.
            FakePlayer& p = fakes[index];
            p.playerIndex = index;
            // Gives each player a name that differs from its index, so the two cannot be confused
            // in the HUD log: player 1 is logged as "set player 1 11".
            p.name = 10 + index;
            // The second argument asks for an AI slot, hence the negation. The returned input has
            // to be stored in the player here.
            p.input = padManager.SetNewPlayer(p.Self(), !isHuman);
            globals.players.playerArray[index] = p.Self();
            ++index;
        }
        globals.players.numPlayers = index;
        // Drops the events that adding the players caused, so that HudLog shows what the test
        // itself sets off.
        s_hudEvents.clear();
    }

    // The pad on `port` presses START (released first, so that it is new).
    void PressStart(std::initializer_list<int> ports)
    {
        // Ports that are not listed keep what they held. An empty list presses nothing but still
        // takes both steps, which the "no pad pressed join" case relies on.
        for (int port : ports)
            Device(port).held = 0;
        Step();
        for (int port : ports)
            Device(port).held = START;
        Step();
    }

    FakePlayer& Player(int index) { return fakes[index]; }

    zScene scene;
    HudReceiver hud;
    FakePlayer fakes[4];
};

// Human and AI players share one numbering: a player gets the asked-for half of the first slot
// that has no owner in either half. Here that gives human 0, AI 1, AI 2 and human 3. A player may
// own more than one slot, as c does, and a fifth request gets null.
TEST_F(PadManager, NewPlayersTakeTheFirstFreeSlot)
{
    FakePlayer a, b, c;
    EXPECT_EQ(padManager.SetNewPlayer(nullptr, false), nullptr);
    EXPECT_EQ(padManager.SetNewPlayer(a.Self(), false), &Human(0));
    EXPECT_EQ(padManager.SetNewPlayer(b.Self(), true), &AI(1));
    EXPECT_EQ(padManager.aiPads[1].gamePort, kNoPort);
    EXPECT_EQ(padManager.SetNewPlayer(c.Self(), true), &AI(2));
    EXPECT_EQ(padManager.SetNewPlayer(c.Self(), false), &Human(3));
    EXPECT_EQ(padManager.SetNewPlayer(a.Self(), false), nullptr) << "all four slots are taken";
    // Four requests succeeded but the HUD heard of two. The 0 after each index is the name that a
    // fake has unless AddPlayers gives it one.
    EXPECT_EQ(HudLog(), (std::vector<std::string>{"set player 0 0", "set player 1 0"}));

    EXPECT_EQ(padManager.GetPlayerIndex(a.Self()), 0);
    EXPECT_EQ(padManager.GetPlayerIndex(b.Self()), 1);
    FakePlayer none;
    EXPECT_EQ(padManager.GetPlayerIndex(none.Self()), -1);
    EXPECT_EQ(padManager.GetAIPlayer(b.Self()), 1);
    EXPECT_EQ(padManager.GetAIPlayer(a.Self()), -1);
    EXPECT_EQ(padManager.GetPadOwner(&AI(1)), b.Self());
    EXPECT_EQ(padManager.GetPlayerFromPlayerInput(&Human(0)), a.Self());
    // The look-up by player and the look-up by input differ for an AI player: by player it gives
    // the port of the slot's human half, here 1, while the AI input itself has kNoPort.
    EXPECT_EQ(padManager.GetGamePort(b.Self()), 1u) << "the slot's human game port";
    EXPECT_EQ(padManager.GetGamePort(&AI(1)), kNoPort);
    EXPECT_EQ(padManager.GetGamePort(&Human(2)), 2u);
    EXPECT_EQ(padManager.FindPadData(b.Self()), &padManager.aiPads[1]);
    EXPECT_TRUE(padManager.IsAI(1));
    EXPECT_FALSE(padManager.IsAI(0));
    // One past the last slot, 3; it has to answer false like a slot without an AI player.
    EXPECT_FALSE(padManager.IsAI(4));
}

// When globals.playerPort names a port that sits in another slot, SetNewPlayer first exchanges the
// game ports and inputs of that slot and slot 0, then gives the player slot 0. With port 2, slots
// 0 and 2 end up with ports 2 and 0.
TEST_F(PadManager, TheDominantPlayersPortMovesToSlotZero)
{
    globals.playerPort = 2;
    FakePlayer a;
    // Taken before the call, because the call moves this input to another slot.
    zPlayerInputHuman* inputOfPort2 = &Human(2);
    Human(3).DisablePadType(PADTYPE_GAME);
    EXPECT_EQ(padManager.SetNewPlayer(a.Self(), false), inputOfPort2);
    EXPECT_EQ(padManager.humanPads[0].gamePort, 2u);
    EXPECT_EQ(padManager.humanPads[2].gamePort, 0u);
    EXPECT_EQ(padManager.humanPads[0].originalPort, 0u) << "original ports stay";
    EXPECT_FALSE(Human(3).disabledTypes[PADTYPE_GAME]) << "every input takes game actions again";
    EXPECT_EQ(padManager.GetPlayerIndex(a.Self()), 0);

    // The second player's port moves to slot 1 likewise.
    globals.player2Port = 3;
    FakePlayer b;
    // The slots now hold ports 2, 1, 0 and 3, so port 3 still sits in slot 3 and has to be brought
    // to slot 1.
    zPlayerInputHuman* inputOfPort3 = &Human(3);
    EXPECT_EQ(padManager.SetNewPlayer(b.Self(), false), inputOfPort3);
    EXPECT_EQ(padManager.humanPads[1].gamePort, 3u);
}

// A join needs a player that may join, a pad that pressed START and fewer than two human slots.
// The pressing pad is brought into the player's own slot: port 1 is there already and nothing else
// moves, while port 2 makes slots 1 and 2 exchange their inputs and ports. A refusal must leave
// the player and player2Port untouched.
TEST_F(PadManager, JoinTakesThePadThatPressedIntoTheAIPlayersSlot)
{
    struct Case
    {
        const char* name;
        int pressingPort; // -1: none
        bool canJoin;
        bool thirdHuman; // a third player already human-driven
        bool joins;
    } const cases[] = {
        {"the AI player's own pad", 1, true, false, true},
        {"a pad sitting in another slot", 2, true, false, true},
        {"a player that cannot join", 1, false, false, false},
        {"no pad pressed join", -1, true, false, false},
        {"two human slots already", 3, true, true, false},
    };
    for (const Case& c : cases)
    {
        // The framework has already run SetUp once and will run TearDown after the last case, so
        // tearing down first keeps the calls paired and gives each case a fresh manager.
        TearDown();
        SetUp();
        // The third player is there in every case. When not human it owns the AI half of slot 2,
        // so the second case also shows that the human pad of a slot taken by an AI player can
        // still be used to join.
        AddPlayers({true, false, c.thirdHuman});
        FakePlayer& b = Player(1);
        b.canJoinDrop = c.canJoin;
        // Both inputs are looked up before the join, since afterwards they may sit in each other's
        // slots.
        zPlayerInput* pressing = c.pressingPort >= 0 ? padManager.GetPadAtGamePort(c.pressingPort) : nullptr;
        zPlayerInput* slot1Before = padManager.humanPads[1].pad;
        PressStart(c.pressingPort >= 0 ? std::initializer_list<int>{c.pressingPort} : std::initializer_list<int>{});

        zPlayerInput* joined = padManager.CheckForJoinDrop(b.Self());
        if (!c.joins)
        {
            EXPECT_EQ(joined, nullptr) << c.name;
            EXPECT_TRUE(b.switches.empty()) << c.name;
            EXPECT_EQ(globals.player2Port, -1) << c.name;
            continue;
        }
        const auto port = static_cast<unsigned>(c.pressingPort);
        ASSERT_EQ(joined, pressing) << c.name;
        EXPECT_EQ(b.input, pressing) << c.name;
        EXPECT_EQ(b.switches, std::vector<std::string>{"human"}) << c.name;
        EXPECT_EQ(padManager.humanPads[1].owner, b.Self()) << c.name;
        EXPECT_EQ(padManager.aiPads[1].owner, nullptr) << c.name;
        EXPECT_EQ(padManager.humanPads[1].gamePort, port) << c.name;
        // Unlike the exchange in SetNewPlayer, which leaves original ports where they are, a join
        // carries the original port along with the pad.
        EXPECT_EQ(padManager.humanPads[1].originalPort, port) << c.name;
        EXPECT_EQ(globals.player2Port, c.pressingPort) << c.name;
        if (c.pressingPort != 1)
        {
            // The slot the pad came from holds slot 1's old input and ports.
            const int from = c.pressingPort;
            EXPECT_EQ(padManager.humanPads[from].pad, slot1Before) << c.name;
            EXPECT_EQ(padManager.humanPads[from].gamePort, 1u) << c.name;
            EXPECT_EQ(padManager.humanPads[from].originalPort, 1u) << c.name;
        }
        // The HUD learns the name first and the join second; a drop sends its two events the other
        // way round.
        EXPECT_EQ(HudLog(), (std::vector<std::string>{"set player 1 11", "join drop 1"})) << c.name;
        EXPECT_EQ(padManager.joinDropWait, zPlayerInputPadMgr::kJoinDropWait);
        EXPECT_EQ(padManager.dropDelay, 2.0f);
        // Both fields hold one bit per port, so port 2 is tested with the mask 4.
        EXPECT_TRUE(TRC::trcModule.trcPadManager.padEnabled & (1u << port)) << c.name;
        EXPECT_FALSE(TRC::trcModule.trcPadManager.padTrcEnforced & (1u << port)) << c.name;
    }
}

// A join sets dropDelay to 2 seconds and each UserSceneReset takes update_dt off it. START is
// pressed anew in every frame, and frame n starts with 2 - 0.25 * n seconds left: 0.25 in frame 7,
// which is refused, and 0 in frame 8, which lets the drop through.
TEST_F(PadManager, ADropIsRefusedForTwoSecondsOfPlayAfterAJoin)
{
    AddPlayers({true, false});
    FakePlayer& a = Player(0);
    FakePlayer& b = Player(1);
    globals.update_dt = 0.25f;
    int dropFrame = -1;
    // Ends at the first drop; the limit of 12 keeps a drop that does not come from looping
    // forever, and dropFrame then stays -1 and fails the check below.
    for (int frame = 0; frame < 12 && dropFrame < 0; ++frame)
    {
        PressStart({1});
        padManager.CheckForJoinDrop(a.Self());
        zPlayerInput* changed = padManager.CheckForJoinDrop(b.Self());
        if (frame == 0)
        {
            ASSERT_EQ(changed, &Human(1)) << "joined";
        }
        else if (changed)
        {
            dropFrame = frame;
        }
        // Ends the frame: besides counting the delay down, it clears joinDropWait, which would
        // otherwise make checks of the next frame be skipped.
        padManager.UserSceneReset();
    }
    EXPECT_EQ(dropFrame, 8) << "eight frames of 0.25 s after the join";
    EXPECT_EQ(b.input, &AI(1));
    EXPECT_EQ(b.switches, (std::vector<std::string>{"human", "ai"}));
    EXPECT_EQ(padManager.aiPads[1].owner, b.Self());
    EXPECT_EQ(padManager.humanPads[1].owner, nullptr);
    EXPECT_EQ(globals.player2Port, -1);
    EXPECT_EQ(a.input, &Human(0)) << "the first player stays";
    EXPECT_FALSE(TRC::trcModule.trcPadManager.padEnabled & 2u);
    const std::vector<std::string> log = HudLog();
    ASSERT_GE(log.size(), 2u);
    // Earlier entries belong to the join, so just the last two are compared. The name -1 tells the
    // HUD that player 1 has no human any more.
    EXPECT_EQ((std::vector<std::string>{log[log.size() - 2], log.back()}),
              (std::vector<std::string>{"join drop 0", "set player 1 -1"}));
}

TEST_F(PadManager, EventsToJoinObjectsWithoutALiveObjectAreCounted)
{
    // Reads the running count of events sent to ids without an object from the state dump. It is
    // not reset here, so the test compares differences.
    auto unknown = [] {
        return nlohmann::json::parse(System::BuildStateDump())["events"]["toUnknownIds"].get<int>();
    };
    AddPlayers({true, false});
    // Ids that nothing in this scene has, so that each event sent to them is counted. The join
    // adds 1 and the drop 2 more, hence before + 3 at the end.
    padManager.joinTextBoxScriptID = 0x7777000000000001ull;
    padManager.noAchTextBoxID = 0x7777000000000002ull;
    const int before = unknown();
    ASSERT_NE(padManager.CheckForJoin(Player(1).Self(), true), nullptr);
    EXPECT_EQ(unknown(), before + 1) << "the script's Run";
    padManager.dropDelay = 0.0f;
    ASSERT_NE(padManager.CheckForDrop(Player(1).Self(), true), nullptr);
    EXPECT_EQ(unknown(), before + 3) << "the script's reset and one text box's Textbox Off";
}

// A join or drop sets joinDropWait, and while it is above 0 a CheckForJoinDrop counts it down by
// one and returns null. C's valid request in B's drop frame is therefore ignored and must be made
// again after UserSceneReset has cleared the wait.
TEST_F(PadManager, PlayersUpdatingLaterInAJoinOrDropFrameSkipTheirChecks)
{
    AddPlayers({true, false, false});
    FakePlayer& b = Player(1);
    FakePlayer& c = Player(2);
    ASSERT_NE(padManager.CheckForJoin(b.Self(), true), nullptr);
    // Longer than the 2 seconds set by the join, so a single UserSceneReset brings the delay to 0.
    globals.update_dt = 3.0f;
    padManager.UserSceneReset(); // the drop delay has run out

    // B drops on its pad while the pad of slot 3 presses join for C.
    PressStart({1, 3});
    EXPECT_EQ(padManager.CheckForJoinDrop(b.Self()), &AI(1));
    EXPECT_EQ(padManager.CheckForJoinDrop(c.Self()), nullptr);
    EXPECT_TRUE(c.switches.empty());
    EXPECT_EQ(padManager.joinDropWait, zPlayerInputPadMgr::kJoinDropWait - 1);
    padManager.UserSceneReset();
    EXPECT_EQ(padManager.joinDropWait, 0u);

    // The next playing frame checks again.
    PressStart({3});
    // Fetched by port while the pad is still in slot 3; the join then moves it to slot 2, where C
    // is.
    zPlayerInput* pad3 = padManager.GetPadAtGamePort(3);
    EXPECT_EQ(padManager.CheckForJoinDrop(c.Self()), pad3);
    EXPECT_EQ(c.switches, std::vector<std::string>{"human"});
    EXPECT_EQ(padManager.humanPads[2].gamePort, 3u);
}

// Forcing a drop replaces the request and the need for two human slots, but does not override the
// protection of the dominant player. A's pad is on port 0, so dominantPort 0 makes A the dominant
// player and 3 makes it a port that no player uses.
TEST_F(PadManager, DropsNeedARequestTwoHumanSlotsAndAPlayerOffTheDominantPort)
{
    struct Case
    {
        const char* name;
        bool secondHuman; // B joined (forced) before
        int dominantPort;
        bool press;
        bool forced;
        bool drops;
    } const cases[] = {
        {"the dominant player", true, 0, true, false, false},
        {"the dominant player, forced", true, 0, false, true, false},
        {"one human slot", false, 3, true, false, false},
        {"one human slot, forced", false, 3, false, true, true},
        {"no request", true, 3, false, false, false},
        {"a request with two human slots", true, 3, true, false, true},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        AddPlayers({true, false});
        FakePlayer& a = Player(0);
        if (c.secondHuman)
        {
            ASSERT_NE(padManager.CheckForJoin(Player(1).Self(), true), nullptr) << c.name;
        }
        // The forced join above leaves a delay of 2 seconds and a running wait, and either would
        // stop a drop through CheckForJoinDrop whatever the case expects.
        padManager.dropDelay = 0.0f;
        padManager.joinDropWait = 0;
        globals.playerPort = c.dominantPort;
        if (c.press)
            PressStart({0});
        // CheckForJoinDrop has no way to force, so the forced cases call CheckForDrop directly.
        zPlayerInput* answer =
            c.forced ? padManager.CheckForDrop(a.Self(), true) : padManager.CheckForJoinDrop(a.Self());
        EXPECT_EQ(answer != nullptr, c.drops) << c.name;
        EXPECT_EQ(a.input, c.drops ? static_cast<zPlayerInput*>(&AI(0)) : &Human(0)) << c.name;
        EXPECT_EQ(padManager.joinDropBoxInUse, -1) << c.name;
    }
}

// The first join clears firstJoin and queues a yes/no question, which later CheckForJoinDrop calls
// for the same player follow up. While it is open, grumwickTutorialBoxInUse is 1, the same number
// as B's slot and not the joining port 2; once answered it is -1.
TEST_F(PadManager, TheFirstJoinAsksAboutTheTutorialMovie)
{
    AddPlayers({true, false});
    FakePlayer& b = Player(1);
    TRC::TRCMsgBox& box = padManager.grumwickTutorialMsgBox;
    PressStart({2});
    ASSERT_NE(padManager.CheckForJoinDrop(b.Self()), nullptr);
    EXPECT_FALSE(padManager.firstJoin);
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, 1);
    EXPECT_TRUE(TRC::MsgBoxManager::Instance().IsQueued(&box));
    EXPECT_STREQ(box.message, "=MNU_GRUMWICKTUTORIAL_CONFIRM");
    EXPECT_STREQ(box.yesText, "=MNU_NAVHELP_YES");
    EXPECT_STREQ(box.noText, "=MNU_NAVHELP_NO");
    EXPECT_EQ(box.image, TRC::TRCMsgBox::Image_Join);
    EXPECT_EQ(box.promptType, TRC::TRCMsgBox::Button_Yes_No_Base);
    EXPECT_EQ(box.msgType, TRC::TRCMsgBox::MsgType_LowPriority);
    EXPECT_EQ(box.inputType, TRC::TRCMsgBox::InputTypeP3) << "only the pad of port 2 answers";

    // Unanswered, the question stays; Yes plays the movie and closes it.
    padManager.UserSceneReset();
    padManager.CheckForJoinDrop(b.Self());
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, 1);
    EXPECT_FALSE(Graphics::HasMovie());
    // Taking the box off the queue and setting responseType stands for the user's answer, without
    // running the message boxes.
    TRC::MsgBoxManager::Instance().Remove(&box);
    box.responseType = TRC::TRCMsgBox::Response_Yes;
    padManager.CheckForJoinDrop(b.Self());
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, -1);
    ASSERT_TRUE(Graphics::HasMovie());
    Graphics::MovieData* movie = Graphics::GetMovie();
    EXPECT_STREQ(movie->movie, "V800");
    EXPECT_TRUE(movie->fullscreen);
    EXPECT_EQ(movie->rect.w, 640);
    EXPECT_EQ(movie->rect.h, 480);
    EXPECT_EQ(movie->cbFn(movie), Graphics::eMovieEnd) << "the movie stand-in ends it";
    // The movie queue is global, so the movie is cleared before it can reach another test.
    Graphics::ClearMovieQueue();

    // After a drop, a second join asks nothing.
    padManager.dropDelay = 0.0f;
    padManager.joinDropWait = 0;
    ASSERT_NE(padManager.CheckForDrop(b.Self(), true), nullptr);
    // The drop just made has started the wait again.
    padManager.joinDropWait = 0;
    ASSERT_NE(padManager.CheckForJoin(b.Self(), true), nullptr);
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, -1);
    EXPECT_FALSE(TRC::MsgBoxManager::Instance().IsQueued(&box));
}

// A No closes the question without queuing a movie. firstJoin stays false across scenes unless a
// demo type is set, in which case the scene set-up turns it on again and the next join asks once
// more.
TEST_F(PadManager, NoClosesTheQuestionAndDemoModeAsksAgainEachScene)
{
    AddPlayers({true, false});
    FakePlayer& b = Player(1);
    TRC::TRCMsgBox& box = padManager.grumwickTutorialMsgBox;
    ASSERT_NE(padManager.CheckForJoin(b.Self(), true), nullptr);
    TRC::MsgBoxManager::Instance().Remove(&box);
    box.responseType = TRC::TRCMsgBox::Response_No;
    // No UserSceneReset comes before this call: the answer is taken even while the wait set by the
    // join is still running.
    padManager.CheckForJoinDrop(b.Self());
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, -1);
    EXPECT_FALSE(Graphics::HasMovie());

    padManager.zPlayerInputSceneSetup();
    EXPECT_FALSE(padManager.firstJoin) << "only in demo mode";
    globals.demoType = zDT_E3;
    padManager.zPlayerInputSceneSetup();
    EXPECT_TRUE(padManager.firstJoin);
    padManager.dropDelay = 0.0f;
    ASSERT_NE(padManager.CheckForDrop(b.Self(), true), nullptr);
    ASSERT_NE(padManager.CheckForJoin(b.Self(), true), nullptr);
    EXPECT_EQ(padManager.grumwickTutorialBoxInUse, 1);
    EXPECT_TRUE(TRC::MsgBoxManager::Instance().IsQueued(&box));
}

// Sorting first puts the slot with port i at place i, then hands the slots to the players in
// roster order: the first gets the human half of slot 0, the second the AI half of slot 1. With
// the roster swapped B becomes human and A AI, so each is switched once. In slot order their
// inputs may change, but their kinds do not.
TEST_F(PadManager, SortingPutsSlotsInPortOrderAndSwitchesOnlyPlayersWhoseKindChanges)
{
    struct Case
    {
        const char* name;
        bool rosterSwapped; // the roster lists B before A
        std::vector<std::string> switchesA, switchesB;
    } const cases[] = {
        {"the roster in slot order", false, {}, {}},
        {"the roster the other way round", true, {"ai"}, {"human"}},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        AddPlayers({true, false});
        FakePlayer& a = Player(0);
        FakePlayer& b = Player(1);
        if (c.rosterSwapped)
        {
            globals.players.playerArray[0] = b.Self();
            globals.players.playerArray[1] = a.Self();
        }
        zPlayerInput* inputs[4];
        const unsigned ports[4] = {3, 1, 0, 2};
        for (int i = 0; i < 4; ++i)
        {
            padManager.humanPads[i].gamePort = ports[i];
            inputs[i] = padManager.humanPads[i].pad;
        }
        padManager.reSort();

        // Follows from the ports 3, 1, 0, 2 above: port 0 was in slot 2, port 1 in slot 1, port 2
        // in slot 3 and port 3 in slot 0.
        const int from[4] = {2, 1, 3, 0}; // the slot each port's input came from
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(padManager.humanPads[i].gamePort, static_cast<unsigned>(i)) << c.name;
            EXPECT_EQ(padManager.humanPads[i].pad, inputs[from[i]]) << c.name;
        }
        zPlayer* first = globals.players.playerArray[0];
        zPlayer* second = globals.players.playerArray[1];
        EXPECT_EQ(PlayerInputTest::FakePlayers::Of(first).input, padManager.humanPads[0].pad) << c.name;
        EXPECT_EQ(PlayerInputTest::FakePlayers::Of(second).input, padManager.aiPads[1].pad) << c.name;
        EXPECT_EQ(a.switches, c.switchesA) << c.name;
        EXPECT_EQ(b.switches, c.switchesB) << c.name;
        EXPECT_TRUE(padManager.resortPlayersToo);
    }
}

// The players keep their slots and the human input moves: A stays in slot 0 and becomes human, B
// stays in slot 1 and becomes AI. Slot 0 ends up with port 1, so having a human in front outranks
// the order of ports.
TEST_F(PadManager, SortingMovesHumanOwnersToTheFrontSlots)
{
    FakePlayer a, b;
    // Slot 0 AI-owned by A, slot 1 human-owned by B.
    padManager.aiPads[0].owner = a.Self();
    padManager.humanPads[1].owner = b.Self();
    zPlayerInput* slot1Input = padManager.humanPads[1].pad;
    padManager.reSort();
    EXPECT_EQ(padManager.humanPads[0].owner, a.Self());
    EXPECT_EQ(padManager.aiPads[0].owner, nullptr);
    EXPECT_EQ(padManager.aiPads[1].owner, b.Self());
    EXPECT_EQ(padManager.humanPads[1].owner, nullptr);
    EXPECT_EQ(padManager.humanPads[0].pad, slot1Input);
    EXPECT_EQ(padManager.humanPads[0].gamePort, 1u);
    EXPECT_EQ(padManager.humanPads[0].originalPort, 1u);
}

TEST_F(PadManager, SceneExitClearsOwnersAndSortsByPort)
{
    AddPlayers({true, false});
    padManager.humanPads[0].gamePort = 1;
    padManager.humanPads[1].gamePort = 0;
    padManager.joinDropWait = 3;
    padManager.dropDelay = 1.0f;
    // The roster still lists both players, yet this sort must neither give them slots again nor
    // switch them between human and AI.
    padManager.zPlayerInputSceneExit();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(padManager.humanPads[i].owner, nullptr);
        EXPECT_EQ(padManager.aiPads[i].owner, nullptr);
        EXPECT_EQ(padManager.humanPads[i].gamePort, static_cast<unsigned>(i));
    }
    EXPECT_EQ(padManager.joinDropWait, 0u);
    EXPECT_EQ(padManager.dropDelay, 0.0f);
    EXPECT_TRUE(Player(0).switches.empty());
    EXPECT_TRUE(Player(1).switches.empty());
}

// ClaimAIPad lends a human-driven player the AI half of its own slot while it goes on owning the
// human half. RestoreHumanPad gives that loan back, and zPlayerInputReset ends it without being
// asked.
TEST_F(PadManager, ResetDropsTheClaimedAIInputAndEnablesGameActions)
{
    AddPlayers({true, false});
    FakePlayer& a = Player(0);
    EXPECT_EQ(padManager.RestoreHumanPad(a.Self()), nullptr) << "a human-driven player restores nothing";
    ASSERT_EQ(padManager.ClaimAIPad(a.Self()), &AI(0));
    EXPECT_EQ(padManager.ClaimAIPad(a.Self()), nullptr) << "claimed already";
    // The claim only returns the input and the caller stores it in the player. RestoreHumanPad
    // needs that, since it gives null for a player still on its human input.
    a.input = &AI(0);
    EXPECT_EQ(padManager.RestoreHumanPad(a.Self()), &Human(0));
    EXPECT_EQ(padManager.aiPads[0].owner, nullptr);

    a.input = &Human(0);
    padManager.ClaimAIPad(a.Self());
    Human(0).DisablePadType(PADTYPE_GAME);
    AI(1).buttons = START;
    padManager.joinDropWait = 2;
    padManager.zPlayerInputReset();
    EXPECT_EQ(padManager.aiPads[0].owner, nullptr);
    EXPECT_EQ(padManager.humanPads[0].owner, a.Self());
    EXPECT_FALSE(Human(0).IsPadTypeDisabled(PADTYPE_GAME));
    EXPECT_EQ(AI(1).buttons, 0u);
    EXPECT_EQ(padManager.joinDropWait, 0u);
}

TEST_F(PadManager, ClearPlayerLetsGoOfEveryPadDataOfThePlayer)
{
    AddPlayers({true, false});
    FakePlayer& a = Player(0);
    // Makes the player own both halves of slot 0, so that clearing has two owners to find.
    padManager.ClaimAIPad(a.Self());
    EXPECT_TRUE(padManager.ClearPlayer(a.Self(), true));
    EXPECT_FALSE(padManager.resortPlayersToo);
    EXPECT_EQ(padManager.humanPads[0].owner, nullptr);
    EXPECT_EQ(padManager.aiPads[0].owner, nullptr);
    EXPECT_FALSE(padManager.ClearPlayer(a.Self(), true)) << "it owns nothing now";
    // A null player counts as success, unlike a player that owns nothing.
    EXPECT_TRUE(padManager.ClearPlayer(nullptr, true));
}

TEST_F(PadManager, UserSceneResetCountsTheDropDelayDownAndClearsTheWait)
{
    globals.update_dt = 0.75f;
    padManager.dropDelay = 1.0f;
    padManager.joinDropWait = 4;
    EXPECT_FALSE(padManager.UserSceneReset());
    // 1.0 - 0.75 = 0.25; the second call would give -0.5 and has to stop at 0.
    EXPECT_EQ(padManager.dropDelay, 0.25f);
    EXPECT_EQ(padManager.joinDropWait, 0u);
    // The free function works on the same manager, so the countdown continues from 0.25.
    EXPECT_FALSE(UserSceneReset());
    EXPECT_EQ(padManager.dropDelay, 0.0f) << "never below 0";
}

TEST_F(PadManager, AFifthPadIsRefused)
{
    // Lets go of the rig's four pads, so that all four entries are free for the local ones.
    padManager.ShutDown();
    IO::Pad pads[5];
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(padManager.AcquirePad(&pads[i])) << i;
    EXPECT_FALSE(padManager.AcquirePad(&pads[0])) << "acquired already";
    EXPECT_FALSE(padManager.AcquirePad(&pads[4]));
    EXPECT_FALSE(pads[4].isActive);
    EXPECT_TRUE(pads[3].isActive);
    // Null is refused here, while releasing null below succeeds.
    EXPECT_FALSE(padManager.AcquirePad(nullptr));

    EXPECT_TRUE(padManager.ReleasePad(&pads[2]));
    EXPECT_FALSE(padManager.ReleasePad(&pads[2])) << "not held";
    EXPECT_TRUE(padManager.ReleasePad(nullptr));
    EXPECT_TRUE(padManager.AcquirePad(&pads[4])) << "a free entry again";
    // The pads are local to this test, so the manager must let go of them before they are
    // destroyed.
    padManager.ShutDown();
}

// When several pads qualify, the lowest slot wins: debug pads 2 and 3 give 2. A disabled pad is
// passed over, so of the balance boards on 1 and 3 the answer is 3.
TEST_F(PadManager, TheDebugAndBalancePadsAreTheFirstOfTheirKind)
{
    EXPECT_EQ(GetDebugPad(), nullptr);
    Human(2).SetPadType(PADTYPE_DEBUG);
    Human(3).SetPadType(PADTYPE_DEBUG);
    Step();
    EXPECT_EQ(GetDebugPad(), &Human(2));
    EXPECT_EQ(padManager.curDebugPad[0], &Human(2));

    EXPECT_EQ(padManager.GetBalancePad(), nullptr);
    Device(1).record.padSubLayout = IO::PSL_WII_BALANCE;
    Device(3).record.padSubLayout = IO::PSL_WII_BALANCE;
    Human(1).DisablePad();
    Step();
    EXPECT_EQ(padManager.GetBalancePad(), &Human(3));
}

TEST_F(PadManager, APadBoundOnAnotherSlotsPortExchangesGamePorts)
{
    // The devices of pads 0 and 1 turn out to read console ports 1 and 0: each
    // input follows its pad's port, and the two slots exchange game ports.
    zPlayerInputHuman* first = &Human(0);
    zPlayerInputHuman* second = &Human(1);
    Device(0).port = 1;
    Device(1).port = 0;
    Step();
    EXPECT_EQ(first->GetPlayerInputPort(), 1u);
    EXPECT_EQ(second->GetPlayerInputPort(), 0u);
    EXPECT_EQ(padManager.humanPads[0].gamePort, 1u);
    EXPECT_EQ(padManager.humanPads[1].gamePort, 0u);
    // A second step shows that the exchange settles: ports and slots now agree, so nothing is
    // swapped back and the pad is not disabled.
    Step();
    EXPECT_FALSE(first->IsPadDisabled()) << "the pad stays bound";
    EXPECT_EQ(GetPadAtGamePort(1), first);
    EXPECT_EQ(GetGamePort(first), 1u);
    // The value -1 is what player2Port holds when there is no second player, so the look-up has to
    // accept it and find nothing.
    EXPECT_EQ(GetPadAtGamePort(-1), nullptr);
    EXPECT_EQ(GetPadManager(), &padManager);
}

} // namespace zPlayerInputPadMgrTest
