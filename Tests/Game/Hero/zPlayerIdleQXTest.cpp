// The hero's idle action: its states and internal transitions as the table
// files them, the hand-overs from and to other actions, the variant groups
// and their draws, the stances, the extra-idle cycle through the shuffle to
// the camera and the aging into bones with its crumble, and the switch that
// stops extra idles. The idle states play clips of the lengths the hero's
// content lists.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xEnt.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tests/fixtures/HeroStates.h"
#include "Tests/fixtures/RecordBlob.h"
#include "Tests/fixtures/TransitionLists.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace PlayerIdleQXTests {
namespace {

using PlayerTests::PlayerWorld;
using Idle = zPlayerIdleQX;

// Thirty frames a second. The timed checks allow for this step: the 0.1 s tolerance on the aging
// phases is about three frames.
constexpr float kDt = 1.0f / 30.0f;
// Set and cleared as one mask, so a test lifts the hero off the floor by clearing exactly what
// MakeHero set.
constexpr uint32_t kOnGround = PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT | 0x8;

// The idle's states in creation order with their end behaviour, user flags,
// group and before-enter callback.
struct StateRow
{
    // Null for the variants of a group. Their names come from IdleNames, which pairs with these
    // rows by index alone.
    const char* name;
    uint32_t flags;
    uint32_t userFlags;
    // The index into extraIdleTable, kept in the state's UserData. The chosen-next and excluded
    // bits share that field once the idle has been reset, so it equals the bare group only on a
    // freshly built table.
    uint32_t group;
    xAnimStateCB beforeEnter;
};

// Gives 42 rows: Idle01, then 6, 13, 2 and 2 unnamed variants, then 18 named states. IdleNames
// must yield its names in this same order, because the tests and ExpectedLists read both by one
// index.
std::vector<StateRow> IdleStates()
{
    std::vector<StateRow> rows{{"Idle01", 0x40, 0x2004000, 0, zQXAnimPackageBE}};
    for (int i = 1; i <= 6; ++i)
        rows.push_back({nullptr, 0x40, 0x2000000, 2, nullptr});
    // Number 6 has no state in this group, so fourteen numbers make thirteen rows. The list in
    // IdleNames leaves out the same number.
    for (int i = 1; i <= 14; ++i)
    {
        if (i != 6)
            rows.push_back({nullptr, 0x40, 0x2000000, 4, nullptr});
    }
    // Group 3 is created after group 4: creation order and group number differ, so neither can be
    // worked out from the other.
    for (int i = 0; i < 2; ++i)
        rows.push_back({nullptr, 0x40, 0x2000000, 3, nullptr});
    for (int i = 0; i < 2; ++i)
        rows.push_back({nullptr, 0x40, 0x2000000, 5, nullptr});
    const std::vector<StateRow> rest = {
        {"IdleShuffleLeft01", 0x20, 0x2008000, 0, zQXAnimPackageBE},
        {"IdleShuffleRight01", 0x20, 0x2008000, 0, zQXAnimPackageBE},
        {"IdleAgingIn01", 0x20, 0x2000000, 0, nullptr},
        {"IdleAgingPhase01", 0x10, 0x2000000, 0, nullptr},
        {"IdleAgingPhase02", 0x10, 0x2000000, 0, nullptr},
        {"IdleAgingPhase03Trans", 0x20, 0x2000000, 0, nullptr},
        {"IdleAgingPhase03", 0x10, 0x2000000, 0, nullptr},
        {"IdleAgingPhase04", 0x10, 0x2000000, 0, nullptr},
        {"AgingIdlePhase05", 0x10, 0x2000000, 0, zQXAgingIdleBE},
        {"AgingIdleCrumble01", 0x20, 0x2000000, 0, zQXAnimPackageBE},
        {"AgingIdlePopOut01", 0x20, 0x2000000, 0, zQXAgingIdlePopOutBE},
        {"IdleHappy01", 0x10, 0x2004000, 0, nullptr},
        {"IdleHappier01", 0x10, 0x2004000, 0, nullptr},
        {"IdleMoveStart01", 0x20, 0x2000000, 0, zQXAnimPackageBE},
        {"IdleSlippery01", 0x10, 0x2000000, 0, zQXAnimPackageBE},
        {"IdleSlipperyMoveStart01", 0x20, 0x2000000, 0, zQXAnimPackageBE},
        {"IdleLowHealth01", 0x10, 0x2000000, 0, nullptr},
        {"IdleCold01", 0x40, 0x2004000, 0, nullptr},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The names of the idle's states in creation order.
std::vector<std::string> IdleNames()
{
    // Built once on the first call and copied out on each, so a caller may change its copy without
    // touching the next caller's.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out{"Idle01"};
        // Appends prefix plus a two-digit number, so 7 becomes "07" and 14 stays "14", which is
        // how the state names are spelled.
        const auto numbered = [&](const char* prefix, std::initializer_list<int> numbers) {
            for (int n : numbers)
            {
                std::ostringstream name;
                name << prefix << (n < 10 ? "0" : "") << n;
                out.push_back(name.str());
            }
        };
        // These four calls follow the order of the unnamed rows in IdleStates: extras,
        // camera-facing, buffed, buffed camera-facing. Swapping two of them would pair names with
        // another group's flags.
        numbered("IdleExtra", {1, 2, 3, 4, 5, 6});
        numbered("IdleExtraFaceCam", {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14});
        numbered("IdleExtraBuff", {1, 2});
        numbered("IdleExtraBuffFaceCam", {1, 2});
        // Only the named rows are left to add. Idle01 is skipped because it already opens the
        // list, and the null names belong to the groups added above.
        for (const StateRow& row : IdleStates())
        {
            if (row.name && std::string(row.name) != "Idle01")
                out.push_back(row.name);
        }
        return out;
    }();
    return names;
}

// Makes the same two-digit names as IdleNames, but one group at a time, for the transition rows
// and for checking which group a played state belongs to.
std::vector<std::string> Range(const char* prefix, std::initializer_list<int> numbers)
{
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back(prefix + std::string(n < 10 ? "0" : "") + std::to_string(n));
    return out;
}

// In creation order, since the group test compares these lists with the variants position by
// position and each entry also becomes one transition, in this order.
const std::vector<std::string> kExtras = Range("IdleExtra", {1, 2, 3, 4, 5, 6});
const std::vector<std::string> kFaceCams = Range("IdleExtraFaceCam", {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14});
const std::vector<std::string> kBuffExtras = Range("IdleExtraBuff", {1, 2});
const std::vector<std::string> kBuffFaceCams = Range("IdleExtraBuffFaceCam", {1, 2});

// One row of the idle's table of internal transitions; `to` lists one
// destination per transition.
struct Row
{
    // One or more source tokens separated by blanks. Each may be an exact name, a prefix with '#'
    // for digits only, or a prefix with '*' for anything after it.
    const char* from;
    std::vector<std::string> to;
    // Stored as the transition's exit condition. Null makes it unguarded, which also puts it
    // behind guarded ones of equal priority.
    xAnimConditional check;
    xAnimConditional callback;
    // Bit 0x10 decides the list: with it the transition goes among a state's defaults, without it
    // into its ordinary list.
    uint32_t flags;
    uint16_t priority;
    // Seconds. The table keeps the reciprocal, with 0 standing for no blend rather than a division
    // by zero.
    float blend;
};

// The order of the rows is part of the expectation. The built transitions are compared one by one
// with them, and rows of equal priority land in a state's list according to which was filed first.
// A new row must therefore stand where the action adds it.
std::vector<Row> InternalRows()
{
    // The '#' keeps these to the standing states: "Idle#" takes Idle01 but not IdleExtra01 or
    // IdleCold01, which is why the cold stance has rows of its own further down.
    const char* plain = "Idle# IdleHappy# IdleHappier#";
    // Shared by the rows that lead into IdleMoveStart01. The slippery stance uses the common move
    // check instead and has a move start of its own.
    const xAnimConditional move = zQXPlayerAction::anQXMoveCheck;
    // Seventy rows, six of which lead to a whole group (6, 2, 13 and 2 variants, then 6 and 13
    // again from the cold stance), so 64 single transitions and 42 group ones make 106. "Idle*"
    // and "IdleAging*" do not reach the AgingIdle states, whose names begin differently, so the
    // bones cannot be left by walking or by the interrupt rows.
    return {
        {"Idle#", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0x10, 999, 0.15f},
        {"Idle01", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0x4, 1000, 0.15f},
        {"Idle01", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0x4, 1000, 0.15f},
        {"IdleHappy01", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0x4, 1000, 0.15f},
        {"IdleHappy01", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0x4, 1000, 0.15f},
        {"IdleHappier01", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0x4, 1000, 0.15f},
        {"IdleHappier01", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0x4, 1000, 0.15f},
        {plain, kExtras, Idle::anExtraIdleDontFaceCamCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {"Idle#", kBuffExtras, Idle::anExtraIdleDontFaceCamBuffCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {plain, kFaceCams, Idle::anExtraIdleFaceCamCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {"Idle#", kBuffFaceCams, Idle::anExtraIdleFaceCamBuffCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {"IdleExtra*", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0x10, 1000, 0.15f},
        {"IdleExtra*", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0x10, 1000, 0.15f},
        {"IdleExtra*", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0x10, 1000, 0.15f},
        {"IdleExtra*", {"Idle01"}, Idle::anIdleExtraInterruptCheck, nullptr, 0, 1000, 0.15f},
        {plain, {"IdleShuffleLeft01"}, Idle::anTurnLeftCheck, nullptr, 0, 1000, 0.15f},
        {plain, {"IdleShuffleRight01"}, Idle::anTurnRightCheck, nullptr, 0, 1000, 0.15f},
        {"IdleShuffle*", {"Idle01"}, Idle::anIdleNormalHappyCheck, Idle::anTurnToFaceCameraCB, 0x10, 1000, 0.15f},
        {"IdleShuffle*", {"IdleHappy01"}, Idle::anIdleHappyCheck, Idle::anTurnToFaceCameraCB, 0x10, 1000, 0.15f},
        {"IdleShuffle*", {"IdleHappier01"}, Idle::anIdleHappierCheck, Idle::anTurnToFaceCameraCB, 0x10, 1000, 0.15f},
        {"IdleShuffle*", {"IdleCold01"}, Idle::anIdleColdCheck, Idle::anTurnToFaceCameraCB, 0x10, 1000, 0.15f},
        {plain, {"IdleAgingIn01"}, Idle::anIdleAgingStartCheck, nullptr, 0, 1000, 0.15f},
        {"IdleAgingIn01", {"IdleAgingPhase01"}, nullptr, nullptr, 0x10, 1000, 0.6f},
        {"IdleAgingPhase01", {"IdleAgingPhase02"}, Idle::anIdleAgingNextCheck, nullptr, 0, 1000, 0.6f},
        {"IdleAgingPhase02", {"IdleAgingPhase03Trans"}, Idle::anIdleAgingNextCheck, nullptr, 0, 1000, 0.6f},
        {"IdleAgingPhase03Trans", {"IdleAgingPhase03"}, nullptr, nullptr, 0x10, 1000, 0.15f},
        {"IdleAgingPhase03", {"IdleAgingPhase04"}, Idle::anIdleAgingNextCheck, nullptr, 0, 1000, 0.6f},
        {"IdleAgingPhase04", {"AgingIdlePhase05"}, Idle::anIdleAgingNextCheck, Idle::anAgingIdleAchievementCB, 0, 1000,
         0.0f},
        {"AgingIdlePhase05", {"AgingIdleCrumble01"}, Idle::anIdleAgingCrumbleCheck, nullptr, 0, 1000, 0.15f},
        {"AgingIdleCrumble01", {"AgingIdlePopOut01"}, nullptr, nullptr, 0x10, 1000, 0.0f},
        {"AgingIdlePopOut01", {"Idle01"}, nullptr, nullptr, 0x10, 1000, 0.15f},
        {"IdleAging*", {"Idle01"}, Idle::anIdleExtraInterruptCheck, nullptr, 0, 1000, 0.6f},
        {"IdleAging*", {"Idle01"}, Idle::anIdleAgingOutCheck, nullptr, 0, 1000, 0.15f},
        {"IdleAging*", {"IdleCold01"}, Idle::anIdleAgingOutColdCheck, nullptr, 0, 1000, 0.15f},
        {"Idle*", {"IdleMoveStart01"}, move, Idle::anResetExtraIdleVarsCB, 0, 1000, 0.15f},
        {"IdleMoveStart01", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0, 1000, 0.1f},
        {"IdleMoveStart01", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0, 1000, 0.1f},
        {"IdleMoveStart01", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0, 1000, 0.1f},
        {plain, {"IdleSlippery01"}, Idle::anIdleSlipperyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleExtra*", {"IdleSlippery01"}, Idle::anIdleSlipperyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleSlippery01", {"IdleSlipperyMoveStart01"}, zCommonPlayerAction::anMoveCheck, nullptr, 0, 1000, 0.15f},
        {"IdleSlippery01", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleSlippery01", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleSlippery01", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0, 1000, 0.15f},
        {plain, {"IdleLowHealth01"}, Idle::anIdleLowHealthCheck, nullptr, 0, 1000, 0.15f},
        {"IdleExtra*", {"IdleLowHealth01"}, Idle::anIdleLowHealthCheck, nullptr, 0, 1000, 0.15f},
        {"IdleMoveStart01", {"IdleLowHealth01"}, Idle::anIdleLowHealthCheck, nullptr, 0, 1000, 0.1f},
        {"IdleSlippery01", {"IdleLowHealth01"}, Idle::anIdleLowHealthCheck, nullptr, 0, 1000, 0.15f},
        {"IdleLowHealth01", {"IdleMoveStart01"}, move, Idle::anResetExtraIdleVarsCB, 0, 1000, 0.15f},
        {"IdleLowHealth01", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleLowHealth01", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleLowHealth01", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0, 1000, 0.15f},
        {"IdleLowHealth01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0x10, 999, 0.15f},
        {"IdleMoveStart01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.1f},
        {"IdleSlippery01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold01", {"IdleMoveStart01"}, move, Idle::anResetExtraIdleVarsCB, 0, 1000, 0.15f},
        {"IdleCold01", {"IdleLowHealth01"}, Idle::anIdleLowHealthCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold#", kExtras, Idle::anExtraIdleDontFaceCamCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {"IdleCold#", kFaceCams, Idle::anExtraIdleFaceCamCheck, Idle::anExtraIdleCB, 0, 1000, 0.15f},
        {"IdleCold#", {"IdleShuffleLeft01"}, Idle::anTurnLeftCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold#", {"IdleShuffleRight01"}, Idle::anTurnRightCheck, nullptr, 0, 1000, 0.15f},
        {"IdleExtra*", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0x10, 1000, 0.15f},
        {"IdleCold#", {"IdleAgingIn01"}, Idle::anIdleAgingStartCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold#", {"Idle01"}, Idle::anIdleNormalHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold#", {"IdleHappy01"}, Idle::anIdleHappyCheck, nullptr, 0, 1000, 0.15f},
        {"IdleCold#", {"IdleHappier01"}, Idle::anIdleHappierCheck, nullptr, 0, 1000, 0.15f},
        {"Idle01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.15f},
        {"IdleHappy01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.15f},
        {"IdleHappier01", {"IdleCold01"}, Idle::anIdleColdCheck, nullptr, 0, 1000, 0.15f},
    };
}

// One transition of the rows, expanded.
struct Expected
{
    // Still the whole token string of the row. It is split into states only when ExpectedLists
    // files the transition.
    std::string from;
    std::string to;
    xAnimConditional check;
    xAnimConditional callback;
    uint32_t flags;
    uint16_t priority;
    float blend;
};

// Gives one entry per destination in the row's order, so the row for the six plain extras yields
// six neighbours that differ only in `to`. The sources are not expanded, as the table holds one
// transition for a whole source pattern.
std::vector<Expected> Expand(const std::vector<Row>& rows)
{
    std::vector<Expected> out;
    for (const Row& row : rows)
    {
        for (const std::string& to : row.to)
            out.push_back({row.from, to, row.check, row.callback, row.flags, row.priority, row.blend});
    }
    return out;
}

// Whether a source token ("Name", "Prefix#" or "Prefix*") names a state.
bool Matches(const std::string& token, const std::string& name)
{
    // Needs a token of at least one character. The tokens come from splitting on blanks, so none
    // is empty. For an exact name this value goes unused.
    const std::string prefix = token.substr(0, token.size() - 1);
    if (token.back() == '*')
        return name.rfind(prefix, 0) == 0;
    if (token.back() == '#')
    {
        // What follows the prefix must be digits and at least one of them. "Idle#" leaves "01" of
        // Idle01, which passes, and "Extra01" of IdleExtra01, which fails at the first letter.
        const std::string rest = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : "";
        return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(c) != 0; });
    }
    return token == name;
}

// The table's rule for filing a transition into a state's list: by priority,
// higher first; among equal priorities a guarded one before an unguarded one.
void File(std::vector<Fixtures::TransitionRow>& list, const Fixtures::TransitionRow& n)
{
    // A newcomer takes the head only with a higher priority, or by being guarded where the head is
    // not. Against a guarded head of equal priority it loses, so the first one filed stays in
    // front.
    if (list.empty() || list[0].priority < n.priority ||
        (list[0].priority == n.priority && n.conditional && !list[0].conditional))
    {
        list.insert(list.begin(), n);
        return;
    }
    // Behind the head, a guarded newcomer goes before others of its priority. With A, B and C all
    // guarded at 1000, A is filed first, B goes behind it, and C goes in at index 1, giving A, C,
    // B: the first filed, then the newest first. An unguarded one passes the guarded ones of its
    // priority.
    for (size_t i = 1; i < list.size(); ++i)
    {
        if (list[i].priority < n.priority || (list[i].priority == n.priority && (n.conditional || !list[i].conditional)))
        {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), n);
            return;
        }
    }
    // Reached when nothing behind the head has to give way, as for the second entry of a list or
    // for the lowest priority, such as the 999 loops.
    list.push_back(n);
}

// Each idle state's lists as the rows, filed in order, make them.
std::map<std::string, Fixtures::StateTransitions> ExpectedLists(const std::vector<Expected>& transitions)
{
    std::map<std::string, Fixtures::StateTransitions> lists;
    std::map<std::string, uint32_t> flags;
    const std::vector<StateRow> rows = IdleStates();
    const std::vector<std::string> names = IdleNames();
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Marks a state as present even if no transition leaves it, to match what the fixture
        // reports for a state the table has.
        lists[names[i]].found = true;
        flags[names[i]] = rows[i].flags;
    }
    for (const Expected& t : transitions)
    {
        std::istringstream tokens(t.from);
        std::string token;
        while (tokens >> token)
        {
            for (const std::string& source : names)
            {
                // A pattern may match its own destination. That self-transition is kept only for
                // states with flags 0x40: "Idle#" into Idle01 and IdleCold01 into itself stay,
                // while "Idle*" into IdleMoveStart01 is dropped for IdleMoveStart01, whose flags
                // are 0x20.
                if (!Matches(token, source) || (source == t.to && flags[source] != 0x40))
                    continue;
                const Fixtures::TransitionRow row{t.to, t.priority, t.check != nullptr};
                // The same transition can be filed under many sources. "IdleExtra*" alone reaches
                // all 23 variants, since the camera-facing and buffed names share that prefix.
                File(t.flags & 0x10 ? lists[source].defaults : lists[source].list, row);
            }
        }
    }
    return lists;
}

// An input with a set stick, button and swings; it counts what it is asked.
class IdleInput : public zPlayerInput
{
public:
    struct Swing
    {
        // The defaults describe no swing: no length, and an age far beyond the four that the
        // crumble check still accepts.
        xVec2 v{0.0f, 0.0f};
        int age = 100;
    };
    float GetStickMag(int, PadType) override { return stick; }
    bool Pressed(uint32_t action, bool, bool) override
    {
        // The action is logged but does not affect the answer. A test that cares which button was
        // meant compares the log.
        pressedAsked.push_back(action);
        return pressed;
    }
    xVec2 GetSwing2D(Sext::ePad pad, int& count) override
    {
        swingsAsked.push_back(static_cast<int>(pad));
        // The mask keeps the index inside the two entries. Entry 0 answers for the primary pad and
        // entry 1 for the secondary one.
        const Swing& s = swings[static_cast<int>(pad) & 1];
        count = s.age;
        return s.v;
    }

    float stick = 0.0f;
    bool pressed = false;
    Swing swings[2];
    std::vector<uint32_t> pressedAsked;
    std::vector<int> swingsAsked;
};

// Records the achievements awarded.
class AwardingUI : public zGameUIStandIn
{
public:
    void AwardAchievement(int type) override { awarded.push_back(type); }
    std::vector<int> awarded;
};

// Runs the real idle action on a bound hero, frame by frame, with the input, the interface service
// and the clip lengths under the test's control. The camera, the extra-idle switch and the
// interface service are process-wide, so they are saved and put back around every test.
class zPlayerIdleQXTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown, so the values saved below are those of a
        // world already set up and are restored while it still stands.
        PlayerWorld::SetUp();
        savedCamera = Camera();
        savedAllow = globals.AllowIdleExtra;
        globals.AllowIdleExtra = true;
        savedUI = g_game.ui;
        g_game.ui = &ui;
        // A fixed seed makes the waiting times and variant draws repeat from run to run. The tests
        // still check ranges rather than exact draws, so another seed should only change which
        // variants appear.
        init_genrand(75);
        // Lengths are looked up by name later, so the order of the listing does not matter.
        for (const Fixtures::HeroState& state : Fixtures::HeroStates())
            seconds[state.name] = state.seconds;
    }
    void TearDown() override
    {
        g_game.ui = savedUI;
        globals.AllowIdleExtra = savedAllow;
        Camera() = savedCamera;
        PlayerWorld::TearDown();
    }
    // A reference into viewport 0's own camera: assigning to it moves the camera the idle measures
    // against, with no further call.
    static xMat4x3& Camera() { return zViewportGetCamera(0).camGroup.mat; }

    // A file `tenths` of a second long, kept for the test.
    xAnimFile* File(int tenths)
    {
        // Each blob is held by pointer, so it stays in place when the vector grows, while the
        // animation file built on its data is in use by a state.
        blobs.push_back(std::make_unique<Fixtures::RecordBlob>(Tools::WriteComboAnim(Fixtures::AnimSpec(tenths))));
        return xAnimFileNew(blobs.back()->data, "test", 0, nullptr);
    }

    // The hero at the origin facing +z on the floor, at rest, the stick
    // released, every idle state playing a clip of its listed length; the
    // camera in front of him looking at him.
    zQXPlayer* MakeHero()
    {
        zQXPlayer* hero = BindPlayer<zQXPlayer>(0);
        hero->playerInput = &input;
        for (const std::string& name : IdleNames())
        {
            // The checks here are EXPECT, not ASSERT, because an ASSERT can only stand in a
            // function returning void. Hence the separate null test before the clip is set.
            xAnimState* state = xAnimTableGetState(hero->playerAnimTable, name.c_str());
            EXPECT_NE(state, nullptr) << name;
            // Indexing the map adds a missing name with length 0, so a state absent from the
            // listing shows up here and not as a crash.
            EXPECT_GT(seconds[name], 0.0f) << name << " has a length in the content";
            // Rounds to the nearest tenth instead of cutting off, so a float such as 2.3, which
            // may come out slightly under 23 tenths, does not lose a tenth.
            if (state)
                state->Data = File(static_cast<int>(std::lround(seconds[name] * 10.0f)));
        }
        Face(hero, 0.0f);
        // The hero faces +z and the camera stands at +z looking along -z, so it sees his front.
        // Tests that set the facing to the camera directly rely on this.
        Camera().pos = {0.0f, 2.0f, 8.0f};
        Camera().at = {0.0f, 0.0f, -1.0f};
        Camera().left = {-1.0f, 0.0f, 0.0f};
        hero->zPlayerFlags |= kOnGround;
        // Must follow the clips, because the idle's reset counts which variants have an animation
        // and draws each group's next one from those.
        hero->actionManager.Reset();
        return hero;
    }
    // Turns the hero's model and frame to face `angle` radians about y from +z.
    static void Face(zQXPlayer* hero, float angle)
    {
        hero->frame->rot.axis = {0.0f, 1.0f, 0.0f};
        hero->frame->rot.angle = angle;
        hero->frame->mode |= XENT_FRAME_ROT;
        // Clears any turn still pending in the frame, so the next update does not add to the angle
        // just set.
        hero->frame->drot.angle = 0.0f;
        // The idle reads the model's matrix for where the hero faces, so the frame's angle has to
        // be carried over to it. The position is then set to the origin by hand.
        xEntRotationToMatrix(hero->frame, &hero->Model()->Mat);
        hero->Model()->Mat.pos = {0.0f, 0.0f, 0.0f};
    }
    static Idle& IdleOf(zQXPlayer* hero) { return hero->actions.idle; }
    // The first layer is the one these tests watch, both for the state playing and for the
    // transitions chosen.
    static xAnimSingle& Layer(zQXPlayer* hero) { return hero->Model()->Anim->Single[0]; }
    static std::string StateName(zQXPlayer* hero)
    {
        const xAnimState* state = Layer(hero).State;
        return state && state->Name ? state->Name : "";
    }
    // One frame: the idle's update, then the animation's choice and time.
    static void Frame(zQXPlayer* hero, float dt = kDt)
    {
        // The action goes first so that the checks run by the transition choice see this frame's
        // timer and facing. Time then advances on whichever state was chosen.
        hero->actionManager.Update(hero, dt);
        xAnimPlayChooseTransition(hero->Model()->Anim);
        xAnimPlayUpdate(hero->Model()->Anim, dt, true);
    }
    // Frames for `time` seconds, recording each state entered.
    static void Run(zQXPlayer* hero, float time, std::vector<std::string>* entered = nullptr)
    {
        for (float t = 0.0f; t < time; t += kDt)
        {
            Frame(hero);
            // Only changes are kept, so a state lasting many frames, or Idle01 looping into
            // itself, gives one entry. A list passed in again is continued, not cleared.
            if (entered && (entered->empty() || entered->back() != StateName(hero)))
                entered->push_back(StateName(hero));
        }
    }
    // Frames until the layer plays a state whose name begins with `prefix`;
    // false after `limit` seconds.
    static bool RunUntil(zQXPlayer* hero, const std::string& prefix, float limit,
                         std::vector<std::string>* entered = nullptr)
    {
        // A frame runs before each look at the state, so a hero already in the wanted state still
        // plays one frame. That makes the state he starts from the first entry of an empty list,
        // unless that frame leaves it.
        for (float t = 0.0f; t < limit; t += kDt)
        {
            Frame(hero);
            if (entered && (entered->empty() || entered->back() != StateName(hero)))
                entered->push_back(StateName(hero));
            // Matches by prefix: "IdleExtra" accepts any variant of the four extra groups,
            // "IdleExtra0" only the plain ones, whose digits follow at once.
            if (StateName(hero).rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    // The variants of a group that carry the chosen-next bit.
    static std::vector<std::string> Chosen(const ExtraIdleTableEntry& group)
    {
        // Returns a list and not a single name so that tests can assert exactly one variant
        // carries the bit; none or two would both be errors.
        std::vector<std::string> names;
        for (int i = 0; i < group.numVariants; ++i)
        {
            if (group.variants[i]->UserData & Idle::kChosenNext)
                names.push_back(group.variants[i]->Name);
        }
        return names;
    }

    IdleInput input;
    AwardingUI ui;
    std::map<std::string, float> seconds;
    std::vector<std::unique_ptr<Fixtures::RecordBlob>> blobs;
    xMat4x3 savedCamera{};
    bool savedAllow = false;
    zGameUI* savedUI = nullptr;
};

// --- The table --------------------------------------------------------------------------

TEST_F(zPlayerIdleQXTest, TheStatesComeInTheirOrderWithFlagsGroupsAndCallbacks)
{
    Idle idle;
    // A bare table with only the idle on it, and no hero, so the order and counts hold nothing
    // from other actions.
    xAnimTable* table = xAnimTableNew("idle", 0, nullptr, nullptr);
    idle.AddStates(table);
    // The table keeps its first state first and the others newest first.
    std::vector<const xAnimState*> made;
    // Starts behind the first state and inserts each at the front, which turns newest first into
    // creation order. The first state then goes back to the head.
    for (const xAnimState* s = table->StateList ? table->StateList->Next : nullptr; s; s = s->Next)
        made.insert(made.begin(), s);
    made.insert(made.begin(), table->StateList);
    const std::vector<StateRow> rows = IdleStates();
    const std::vector<std::string> names = IdleNames();
    // An ASSERT, because the loop below indexes names and rows by the length of this list.
    ASSERT_EQ(made.size(), 42u) << "23 rows of states, four of them groups";
    for (size_t i = 0; i < made.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(made[i]->Name, names[i]);
        EXPECT_EQ(made[i]->Flags, rows[i].flags);
        EXPECT_EQ(made[i]->UserFlags, rows[i].userFlags);
        // No reset has run on this action, so UserData holds the group alone, without the chosen
        // or excluded bits.
        EXPECT_EQ(made[i]->UserData, rows[i].group);
        EXPECT_EQ(made[i]->BeforeEnterCB, rows[i].beforeEnter);
        EXPECT_EQ(made[i]->Speed, 1.0f);
        // The pointer is cast to the base class before it becomes void*, because readers of
        // CallbackData cast it back to zPlayerAction, and the two addresses need not be equal for
        // a derived object.
        EXPECT_EQ(made[i]->CallbackData, static_cast<void*>(static_cast<zPlayerAction*>(&idle)));
    }
    // The groups: "Idle01" twice, then the extra idles, each in creation order.
    const std::vector<std::vector<std::string>> groups = {
        {"Idle01"}, {"Idle01"}, kExtras, kBuffExtras, kFaceCams, kBuffFaceCams};
    // The table is indexed by group number, where the buffed extras (3) come before the
    // camera-facing ones (4), unlike the order the states were created in.
    for (int g = 0; g < Idle::kGroups; ++g)
    {
        std::vector<std::string> got;
        for (int i = 0; i < idle.extraIdleTable[g].numVariants; ++i)
            got.push_back(idle.extraIdleTable[g].variants[i]->Name);
        EXPECT_EQ(got, groups[g]) << "group " << g;
        EXPECT_EQ(idle.extraIdleTable[g].noRepeats, g >= 2) << "group " << g;
    }
}

TEST_F(zPlayerIdleQXTest, TheHundredAndSixTransitionsAreTheListedRowsFiledIntoEachStatesLists)
{
    Idle idle;
    xAnimTable* table = xAnimTableNew("idle", 0, nullptr, nullptr);
    idle.AddStates(table);
    idle.AddInternalTransitions(table);

    const std::vector<Expected> rows = Expand(InternalRows());
    // Guards the expectation itself: a row added or lost here is reported before the built table
    // is compared with it.
    ASSERT_EQ(rows.size(), 106u);
    std::vector<const xAnimTransition*> built; // the table lists them newest first
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
        built.insert(built.begin(), t);
    ASSERT_EQ(built.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + rows[i].from + " -> " + rows[i].to);
        const xAnimTransition* t = built[i];
        ASSERT_NE(t->Dest, nullptr);
        EXPECT_EQ(t->Dest->Name, rows[i].to);
        EXPECT_EQ(t->EntryConditional, nullptr);
        // The row's check sits on the exit side and the entry side stays empty. Hand-overs from
        // other actions use both, with the stance's own check on entry.
        EXPECT_EQ(t->ExitConditional, rows[i].check);
        EXPECT_EQ(t->Callback, rows[i].callback);
        EXPECT_EQ(t->Flags, rows[i].flags);
        EXPECT_EQ(t->UserFlags, 0u);
        EXPECT_EQ(t->Priority, rows[i].priority);
        EXPECT_EQ(t->QueuePriority, 0u);
        EXPECT_EQ(t->SrcTime, 0.0f);
        EXPECT_EQ(t->DestTime, 0.0f);
        // A blend of 0.15 s is stored as about 6.67. The rows with 0 must stay 0, so they are kept
        // away from the division.
        EXPECT_FLOAT_EQ(t->BlendRecip, rows[i].blend > 0.0f ? 1.0f / rows[i].blend : 0.0f);
    }

    // Each state examines them in the order the table's filing rule gives the rows.
    const auto expected = ExpectedLists(rows);
    // Uses at(), so a state without an expected entry throws instead of comparing equal to an
    // empty one.
    for (const std::string& name : IdleNames())
        EXPECT_EQ(Fixtures::TransitionsOf(table, name.c_str()), expected.at(name)) << name;
    // Spot checks of the rule's outcome: the stances' own loops come last.
    const Fixtures::StateTransitions idle01 = Fixtures::TransitionsOf(table, "Idle01");
    // The loop is the only default of Idle01, at 999 against 1000 elsewhere, so it stays behind
    // any default of ordinary priority that might be added.
    ASSERT_EQ(idle01.defaults.size(), 1u);
    EXPECT_EQ(idle01.defaults[0], (Fixtures::TransitionRow{"Idle01", 999, true}));
    const Fixtures::StateTransitions bones = Fixtures::TransitionsOf(table, "AgingIdlePhase05");
    EXPECT_EQ(bones.list, (std::vector<Fixtures::TransitionRow>{{"AgingIdleCrumble01", 1000, true}}))
        << "only the crumble leads out of the bones";
    EXPECT_TRUE(bones.defaults.empty());
}

TEST_F(zPlayerIdleQXTest, AnotherActionHandsOverIntoTheSixStancesEachUnderItsOwnEntryCheck)
{
    Idle idle;
    xAnimTable* table = xAnimTableNew("idle", 0, nullptr, nullptr);
    idle.AddStates(table);
    // Gives the pattern "Other*" a source to match, outside the idle's own names.
    xAnimTableNewState(table, "Other01", 0x10, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, 0, 0);
    const xAnimConditional check = zQXPlayerAction::anQXStopCheck;
    // Distinct values for each argument show that they arrive in the right field. The second call
    // passes what the first left out: no check but a callback, and no blend.
    idle.AddTransitionsFrom(table, "Other*", check, nullptr, 1234, 0.25f, 0x10, 0x77, zPlayerAction::SpecialAction3);
    idle.AddTransitionsFrom(table, "Other*", nullptr, Idle::anExtraIdleCB, 1000, 0.0f, 0, 0, zPlayerAction::DefaultAction);
    std::vector<const xAnimTransition*> built;
    for (const xAnimTransition* t = table->TransitionList; t; t = t->Next)
        built.insert(built.begin(), t);
    // Two calls of six stances each. The first six belong to the first call and each stance's
    // second transition lies six further on.
    ASSERT_EQ(built.size(), 12u);
    const struct
    {
        const char* stance;
        xAnimConditional entry;
    } stances[] = {
        {"Idle01", Idle::anIdleNormalHappyCheck},       {"IdleHappy01", Idle::anIdleHappyCheck},
        {"IdleHappier01", Idle::anIdleHappierCheck},    {"IdleSlippery01", Idle::anIdleSlipperyCheck},
        {"IdleLowHealth01", Idle::anIdleLowHealthCheck}, {"IdleCold01", Idle::anIdleColdCheck},
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(stances[i].stance);
        const xAnimTransition* t = built[static_cast<size_t>(i)];
        EXPECT_EQ(t->Dest->Name, std::string(stances[i].stance));
        EXPECT_EQ(t->EntryConditional, stances[i].entry);
        EXPECT_EQ(t->ExitConditional, check);
        // A caller that gives no callback still gets one, since the switch of action has to be
        // carried out. The second call shows that a given callback is used as it is.
        EXPECT_EQ(t->Callback, zPlayerAction::ActionChange) << "no callback: the idle becomes current";
        EXPECT_EQ(t->Flags, 0x10u);
        EXPECT_EQ(t->UserFlags, 0x77u);
        EXPECT_EQ(t->Priority, 1234u);
        // The reciprocal of the 0.25 s passed in.
        EXPECT_FLOAT_EQ(t->BlendRecip, 4.0f);
        const xAnimTransition* second = built[static_cast<size_t>(i) + 6];
        EXPECT_EQ(second->Callback, Idle::anExtraIdleCB) << "the caller's callback";
        EXPECT_EQ(second->BlendRecip, 0.0f);
    }
}

TEST_F(zPlayerIdleQXTest, TheMoveStartsEndIntoWalkThenRunAndTheStandingStatesHandOverToJumpAndFall)
{
    zQXPlayer* hero = MakeHero();
    // The other actions a list leads into, in its order.
    const auto actionsOf = [](const xAnimTransitionList* list) {
        // Follows the list as the game would examine it and leaves out destinations owned by the
        // idle. An action appears once per transition, so repeats are possible.
        std::vector<uint32_t> ids;
        for (; list; list = list->Next)
        {
            const xAnimState* dest = list->T->Dest;
            // The reverse of the cast made when the state was created, through the same base
            // class.
            auto* action = dest ? static_cast<zPlayerAction*>(dest->CallbackData) : nullptr;
            if (action && action->GetID() != QX_ACTION_IDLE)
                ids.push_back(action->GetID());
        }
        return ids;
    };
    for (const char* start : {"IdleMoveStart01", "IdleSlipperyMoveStart01"})
    {
        const xAnimState* state = xAnimTableGetState(hero->playerAnimTable, start);
        ASSERT_NE(state, nullptr);
        const std::vector<uint32_t> ids = actionsOf(state->Default);
        ASSERT_GE(ids.size(), 2u) << start;
        // Walk must be the first foreign action examined. Run only has to be somewhere in the
        // list, as other actions may stand between them.
        EXPECT_EQ(ids.front(), QX_ACTION_WALK) << start;
        EXPECT_NE(std::find(ids.begin(), ids.end(), QX_ACTION_RUN), ids.end()) << start;
    }
    const xAnimState* idle01 = xAnimTableGetState(hero->playerAnimTable, "Idle01");
    const std::vector<uint32_t> ids = actionsOf(idle01->List);
    for (uint32_t id : {QX_ACTION_JUMP, QX_ACTION_FALL, QX_ACTION_HIT})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "into action " << id;
    const xAnimState* bones = xAnimTableGetState(hero->playerAnimTable, "AgingIdlePhase05");
    // The bones match none of the idle's hand-over patterns: only the cheat,
    // which every state enters, leads out of them into another action.
    EXPECT_EQ(actionsOf(bones->List), std::vector<uint32_t>{QX_ACTION_CHEAT});
}

// --- Variant groups ---------------------------------------------------------------------

TEST_F(zPlayerIdleQXTest, ANoRepeatsGroupNeverRepeatsAVariantIn1000DrawsAndTheIdleGroupsKeepIdle01)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    for (int g = 0; g < Idle::kGroups; ++g)
    {
        SCOPED_TRACE("group " + std::to_string(g));
        ExtraIdleTableEntry& group = idle.extraIdleTable[g];
        EXPECT_EQ(group.numValid, group.numVariants) << "every variant has its animation";
        // Reads the draw made while the hero was being set up. Each later draw must replace it,
        // leaving one chosen variant and not two.
        std::vector<std::string> chosen = Chosen(group);
        ASSERT_EQ(chosen.size(), 1u) << "Reset draws one";
        std::set<std::string> seen{chosen[0]};
        for (int draw = 0; draw < 1000; ++draw)
        {
            // A bare layer that is in the chosen variant is enough for the callback, which draws
            // the next one for that state's group. No animation is played, so a thousand draws
            // cost little.
            xAnimSingle layer{};
            layer.State = xAnimTableGetState(hero->playerAnimTable, chosen[0].c_str());
            idle.ExtraIdleCB(nullptr, &layer);
            const std::vector<std::string> next = Chosen(group);
            ASSERT_EQ(next.size(), 1u) << "draw " << draw;
            if (g >= 2)
            {
                // In the two-variant groups this forces a strict alternation, while the larger
                // ones must still avoid the previous draw.
                ASSERT_NE(next[0], chosen[0]) << "draw " << draw << " repeats";
            }
            chosen = next;
            seen.insert(chosen[0]);
        }
        if (g < 2)
        {
            // Groups 0 and 1 hold Idle01 alone, so the next draw can only be the same again.
            EXPECT_EQ(seen, std::set<std::string>{"Idle01"});
        }
        else
        {
            // Over 1000 draws even a group of thirteen should show each variant, so one that never
            // comes up points to a draw that misses an end of the range.
            EXPECT_EQ(seen.size(), static_cast<size_t>(group.numVariants)) << "every variant comes up";
        }
    }
}

TEST_F(zPlayerIdleQXTest, AVariantWhoseAnimationTheSetLacksIsExcludedButAGroupsFirstAlwaysCounts)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    xAnimTable* table = hero->playerAnimTable;
    // The set lends the table's first file to a state it has no clip for and
    // marks it; a state without any file has nothing to play either.
    xAnimTableGetState(table, "IdleExtra02")->UserFlags |= Idle::kAnimMissing;
    // The other way to lack an animation: no file at all, without the flag. Both ways must lead to
    // exclusion.
    xAnimTableGetState(table, "IdleExtra05")->Data = nullptr;
    xAnimTableGetState(table, "IdleExtraBuff01")->Data = nullptr;
    xAnimTableGetState(table, "IdleExtraBuffFaceCam02")->UserFlags |= Idle::kAnimMissing;
    idle.Reset();
    // Six variants less 02, which is marked, and 05, which has no file.
    EXPECT_EQ(idle.extraIdleTable[2].numValid, 4);
    // IdleExtraBuff01 has lost its file but is the first of its group, so both still count and a
    // group never falls to zero variants.
    EXPECT_EQ(idle.extraIdleTable[3].numValid, 2) << "a group's first variant counts even without its clip";
    EXPECT_EQ(idle.extraIdleTable[5].numValid, 1);
    EXPECT_NE(xAnimTableGetState(table, "IdleExtra02")->UserData & Idle::kExcluded, 0u);
    EXPECT_EQ(xAnimTableGetState(table, "IdleExtraBuff01")->UserData & Idle::kExcluded, 0u);

    ExtraIdleTableEntry& extras = idle.extraIdleTable[2];
    ExtraIdleTableEntry& buffFaceCam = idle.extraIdleTable[5];
    for (int draw = 0; draw < 500; ++draw)
    {
        // Drawing from both groups in each round shows that a draw in one leaves the other's
        // choice intact, as both must again hold exactly one chosen variant.
        for (ExtraIdleTableEntry* group : {&extras, &buffFaceCam})
        {
            const std::vector<std::string> chosen = Chosen(*group);
            ASSERT_EQ(chosen.size(), 1u);
            ASSERT_NE(chosen[0], "IdleExtra02");
            ASSERT_NE(chosen[0], "IdleExtra05");
            ASSERT_NE(chosen[0], "IdleExtraBuffFaceCam02");
            xAnimSingle layer{};
            layer.State = xAnimTableGetState(table, chosen[0].c_str());
            idle.ExtraIdleCB(nullptr, &layer);
        }
    }
    // With a single valid variant the no-repeat rule has to give way, or nothing could be chosen.
    EXPECT_EQ(Chosen(buffFaceCam), std::vector<std::string>{"IdleExtraBuffFaceCam01"})
        << "one valid variant: it plays again";

    // Once the clip is there again, a reset counts the variant back in.
    xAnimTableGetState(table, "IdleExtra02")->UserFlags &= ~Idle::kAnimMissing;
    idle.Reset();
    // Only IdleExtra05 is still without a clip, so six less one. The exclusion bit is worked out
    // afresh at each reset, not kept.
    EXPECT_EQ(idle.extraIdleTable[2].numValid, 5);
    EXPECT_EQ(xAnimTableGetState(table, "IdleExtra02")->UserData & Idle::kExcluded, 0u);
}

// --- Stances ----------------------------------------------------------------------------

TEST_F(zPlayerIdleQXTest, TheStanceFollowsHealthFloorHappinessAndCold)
{
    zQXPlayer* hero = MakeHero();
    Sext::SurfaceGamePlay ice{};
    // A friction this low counts as slippery. The other cases use a null surface, which does not.
    ice.Friction = 0.2f;
    const struct
    {
        float hitPoints;
        bool slippery, cold;
        QXHappinessState happiness;
        const char* stance;
        bool breath; // asking the slippery or cold stance switched the breath on
    } cases[] = {
        {4.0f, false, false, eHappy_Normal, "Idle01", false},
        {4.0f, false, false, eHappy_Happy, "IdleHappy01", false},
        {4.0f, false, false, eHappy_Happier, "IdleHappier01", false},
        {1.0f, false, false, eHappy_Happy, "IdleLowHealth01", false}, // at most 1.0: low health wins
        {0.5f, false, false, eHappy_Normal, "IdleLowHealth01", false},
        {1.01f, false, false, eHappy_Normal, "Idle01", false},
        {1.0f, true, false, eHappy_Normal, "IdleSlippery01", false}, // on a slippery floor the slippery stance wins
        {4.0f, true, true, eHappy_Happier, "IdleSlippery01", true},
        {4.0f, false, true, eHappy_Happy, "IdleCold01", true},
        {1.0f, false, true, eHappy_Normal, "IdleLowHealth01", false}, // low health before the cold
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stance + std::string(" at ") + std::to_string(c.hitPoints));
        // Each case first returns to full neutral conditions and resets into Idle01, so its stance
        // is entered from there and does not depend on the case before it.
        hero->pSurface = nullptr;
        hero->coldArea = false;
        hero->happinessState = eHappy_Normal;
        hero->SetCurrentHitPoints(4.0f);
        hero->actionManager.Reset();
        ASSERT_EQ(StateName(hero), "Idle01");
        hero->SetCurrentHitPoints(c.hitPoints);
        hero->pSurface = c.slippery ? &ice : nullptr;
        hero->fallingTime = 0.0f;
        hero->coldArea = c.cold;
        hero->happinessState = c.happiness;
        // Cleared just before the frames run, so a true value afterwards comes from this case's
        // checks. In the last case the hero is in the cold area, yet low health is taken and the
        // breath stays off.
        hero->breathFXEnabled = false;
        Run(hero, 0.5f);
        EXPECT_EQ(StateName(hero), c.stance);
        EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
        EXPECT_EQ(hero->breathFXEnabled, c.breath);
    }
    // The surface is a local of this test, so the hero must not keep its address after it ends.
    hero->pSurface = nullptr;
}

// A world whose plant trap lets the hero go, or not.
class TrapWorld : public zQXHeroWorldStandIn
{
public:
    // Logs each question, so the test can tell a refusal from not having been asked.
    bool PlantTrapReleasing(const zPlantTrap* trap) override
    {
        asked.push_back(trap);
        return releasing;
    }
    bool releasing = false;
    std::vector<const zPlantTrap*> asked;
};

TEST_F(zPlayerIdleQXTest, ThePlantTrapLettingGoCountsAsStandingWhateverTheStickDoes)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    TrapWorld world;
    g_heroWorld.Install(&world);
    // Only the address matters: the double records the pointer and never reads through it, so a
    // plain int will do.
    int trapStandIn = 0;
    auto* trap = reinterpret_cast<zPlantTrap*>(&trapStandIn);
    input.stick = 1.0f;
    EXPECT_FALSE(idle.IdleCheck(nullptr, nullptr)) << "no trap: the stick decides";
    // Without a linked trap the world is not asked, so the null link never reaches it.
    EXPECT_TRUE(world.asked.empty());
    hero->kelpTrapLink = trap;
    EXPECT_FALSE(idle.IdleCheck(nullptr, nullptr)) << "a trap that holds on";
    world.releasing = true;
    EXPECT_TRUE(idle.IdleCheck(nullptr, nullptr));
    // Once for the trap that holds on and once for the one letting go. The checks made without a
    // link add nothing.
    EXPECT_EQ(world.asked, (std::vector<const zPlantTrap*>{trap, trap}));
    input.stick = 0.0f;
    hero->kelpTrapLink = nullptr;
    EXPECT_TRUE(idle.IdleCheck(nullptr, nullptr)) << "a released stick stands";
    // Takes the local double out before it goes out of scope.
    g_heroWorld.Install(nullptr);
}

TEST_F(zPlayerIdleQXTest, BeginReadiesTheJumpsOnTheFloorAndEndStopsTheBreath)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    hero->canDoubleJump = true;
    hero->canSpinGlide = false;
    hero->zPlayerFlags &= ~kOnGround;
    idle.Begin();
    EXPECT_TRUE(hero->canDoubleJump) << "in the air nothing changes";
    hero->zPlayerFlags |= kOnGround;
    // Values left over from a finished cycle, so the checks below can only pass if Begin starts
    // the cycle again with a new wait and a new count.
    idle.facing = eIdle_AgingIdle;
    idle.extraIdleTimer = 0.0f;
    idle.Begin();
    EXPECT_FALSE(hero->canDoubleJump);
    EXPECT_TRUE(hero->canSpinGlide);
    EXPECT_EQ(idle.facing, eIdle_None);
    EXPECT_GE(idle.extraIdleTimer, 5.0f);
    EXPECT_LT(idle.extraIdleTimer, 7.0f);
    EXPECT_GE(idle.numExtraIdlesUntilTurn, 1);
    EXPECT_LE(idle.numExtraIdlesUntilTurn, 3);

    hero->breathFXEnabled = true;
    // A spent timer shows that End also draws a new wait.
    idle.extraIdleTimer = -1.0f;
    idle.End();
    EXPECT_FALSE(hero->breathFXEnabled);
    EXPECT_GE(idle.extraIdleTimer, 5.0f);
}

// --- The waiting cycle ------------------------------------------------------------------

TEST_F(zPlayerIdleQXTest, WaitingPlaysExtraIdlesThenShufflesToTheCameraThenAgesIntoBonesThatCrumbleOnAPress)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    // Copied before the run, because each plain extra idle counts the member down.
    const int untilTurn = idle.numExtraIdlesUntilTurn;
    ASSERT_GE(untilTurn, 1);
    ASSERT_LE(untilTurn, 3);

    // Plain extra idles, 5 to 7 s of waiting apart, until the shuffle.
    std::vector<std::string> entered;
    // The limit is meant to cover the slowest case: even four waits of 7 s make 28 s, which leaves
    // 12 s for the clips.
    ASSERT_TRUE(RunUntil(hero, "IdleShuffle", 40.0f, &entered)) << ::testing::PrintToString(entered);
    std::vector<std::string> extras;
    for (const std::string& name : entered)
    {
        // This prefix would also let camera-facing and buffed variants through. The loop further
        // down then requires each to be a plain one.
        if (name.rfind("IdleExtra", 0) == 0)
            extras.push_back(name);
        else
            EXPECT_TRUE(name == "Idle01" || name.rfind("IdleShuffle", 0) == 0) << name;
    }
    // Holds because the hero returns to Idle01 between extra idles, so every one played has its
    // own entry in the list.
    ASSERT_EQ(static_cast<int>(extras.size()), untilTurn) << ::testing::PrintToString(entered);
    for (size_t i = 0; i < extras.size(); ++i)
    {
        EXPECT_NE(std::find(kExtras.begin(), kExtras.end(), extras[i]), kExtras.end()) << extras[i];
        if (i > 0)
        {
            EXPECT_NE(extras[i], extras[i - 1]) << "no repeat";
        }
    }
    EXPECT_GE(idle.numExtraIdlesUntilAging, 3);
    EXPECT_LE(idle.numExtraIdlesUntilAging, 5);
    // The count until aging is drawn anew by now, and is copied for the same reason as the first
    // one.
    const int untilAging = idle.numExtraIdlesUntilAging;

    // Facing the camera, camera-facing extra idles until aging.
    entered.clear();
    // Up to five extra idles now. Six waits of 7 s would be 42 s, and the rest of the limit is for
    // the clips.
    ASSERT_TRUE(RunUntil(hero, "IdleAgingIn01", 80.0f, &entered)) << ::testing::PrintToString(entered);
    std::vector<std::string> faceCams;
    for (const std::string& name : entered)
    {
        if (name.rfind("IdleExtraFaceCam", 0) == 0)
            faceCams.push_back(name);
    }
    EXPECT_EQ(static_cast<int>(faceCams.size()), untilAging) << ::testing::PrintToString(entered);
    EXPECT_EQ(idle.facing, eIdle_AgingIdle);

    // The timed phases: ten seconds each, then the bones and achievement 27.
    const std::vector<std::string> phases = {"IdleAgingIn01", "IdleAgingPhase01", "IdleAgingPhase02", "IdleAgingPhase03Trans",
                                             "IdleAgingPhase03", "IdleAgingPhase04", "AgingIdlePhase05"};
    entered.clear();
    float waited = 0.0f;
    // Written out instead of using RunUntil because the time spent is needed as well. The 60 s cap
    // ends the loop if a phase never moves on.
    while (StateName(hero) != "AgingIdlePhase05" && waited < 60.0f)
    {
        Frame(hero);
        waited += kDt;
        if (entered.empty() || entered.back() != StateName(hero))
            entered.push_back(StateName(hero));
    }
    EXPECT_EQ(entered, phases);
    // Four transitions wait on the timer: out of Phase01, Phase02, Phase03 and Phase04. The
    // lead-in and the Phase03 passage leave when their clip ends, and their time is part of the 10
    // s that follow.
    EXPECT_NEAR(waited, 40.0f, 0.1f) << "four timed phases of 10 s (the lead-in and the passage counting in theirs)";
    EXPECT_EQ(ui.awarded, std::vector<int>{Idle::kAgingAchievement});
    EXPECT_EQ(hero->powerupModelState, ePowerup_DeathBones);

    // The bones stay until the player presses a button.
    Run(hero, 20.0f);
    // Twice the length of a timed phase, to show that no timer leads out of the bones and that the
    // achievement is not awarded again.
    EXPECT_EQ(StateName(hero), "AgingIdlePhase05");
    EXPECT_EQ(ui.awarded.size(), 1u);
    // Held for one frame only, so the crumble and what follows must carry on without any further
    // press.
    input.pressed = true;
    Frame(hero);
    input.pressed = false;
    EXPECT_EQ(StateName(hero), "AgingIdleCrumble01");
    EXPECT_EQ(idle.facing, eIdle_None);
    entered.clear();
    ASSERT_TRUE(RunUntil(hero, "Idle01", 10.0f, &entered));
    // Begins with the crumble because the hero is already in it when the list starts. Both clips
    // then lead on by themselves as they end.
    EXPECT_EQ(entered, (std::vector<std::string>{"AgingIdleCrumble01", "AgingIdlePopOut01", "Idle01"}));
    EXPECT_EQ(hero->powerupModelState, ePowerup_None) << "the plain look back";
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_IDLE);
}

TEST_F(zPlayerIdleQXTest, TheBuffedLookDrawsItsOwnExtraIdlesAndOnlyItsPlainOnesCount)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    hero->powerupState = ePowerup_Tumbelbuff;
    hero->powerupModelState = ePowerup_Tumbelbuff; // wearing it: no transformation to play
    hero->powerupTimer = -1.0f;
    idle.numExtraIdlesUntilTurn = 2;
    // Runs out on the second frame (two steps are 0.067 s), which spares the test a wait of 5 to 7
    // s.
    idle.extraIdleTimer = 0.05f;
    std::vector<std::string> entered;
    // Waits for any extra idle, so that a plain one chosen by mistake is found and named by the
    // next check and does not just time out.
    ASSERT_TRUE(RunUntil(hero, "IdleExtra", 1.0f, &entered)) << ::testing::PrintToString(entered);
    EXPECT_NE(std::find(kBuffExtras.begin(), kBuffExtras.end(), StateName(hero)), kBuffExtras.end()) << StateName(hero);
    EXPECT_EQ(idle.numExtraIdlesUntilTurn, 1) << "a plain buffed extra idle counts towards the shuffle";
    ASSERT_TRUE(RunUntil(hero, "Idle01", 10.0f));

    // Sets the state the shuffle would leave behind. The camera from MakeHero is already in front
    // of him, so this facing holds.
    idle.facing = eIdle_FacingCamera;
    idle.numExtraIdlesUntilAging = 1;
    idle.extraIdleTimer = 0.05f;
    ASSERT_TRUE(RunUntil(hero, "IdleExtra", 1.0f));
    EXPECT_NE(std::find(kBuffFaceCams.begin(), kBuffFaceCams.end(), StateName(hero)), kBuffFaceCams.end())
        << StateName(hero);
    // One was left, so if this variant counted, the hero would move on to aging. It and the facing
    // must be unchanged.
    EXPECT_EQ(idle.numExtraIdlesUntilAging, 1) << "the buffed camera-facing ones do not count towards aging";
    EXPECT_EQ(idle.facing, eIdle_FacingCamera);
    hero->powerupState = ePowerup_None;
}

TEST_F(zPlayerIdleQXTest, TheBonesCrumbleOnTheStickAButtonAYoungLongSwingAHitOrDeathOnly)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    // The threshold is taken from the hero, not written as a number. The cases use it exactly,
    // which counts, and half of it, which does not.
    const float walk = hero->GetWalkStartMag();
    const struct
    {
        const char* what;
        float stick;
        bool pressed;
        // Each pair is a swing and its age. The cases mark the limits: a length of 0.55 counts and
        // 0.54 does not, and ages 0 to 4 count while 5 and -1 do not.
        IdleInput::Swing primary, secondary;
        HitType hit;
        bool crumbles;
    } cases[] = {
        {"nothing", 0.0f, false, {}, {}, eHitType_None, false},
        {"the stick", walk, false, {}, {}, eHitType_None, true},
        {"the stick below walking", walk * 0.5f, false, {}, {}, eHitType_None, false},
        {"a button", 0.0f, true, {}, {}, eHitType_None, true},
        {"a young long swing", 0.0f, false, {{0.55f, 0.0f}, 4}, {}, eHitType_None, true},
        {"a fresh swing", 0.0f, false, {{0.0f, 1.0f}, 0}, {}, eHitType_None, true},
        {"the nunchuk's swing", 0.0f, false, {}, {{0.6f, 0.0f}, 0}, eHitType_None, true},
        {"a swing of age 5", 0.0f, false, {{1.0f, 0.0f}, 5}, {}, eHitType_None, false},
        {"a short swing", 0.0f, false, {{0.54f, 0.0f}, 0}, {}, eHitType_None, false},
        {"a swing of negative age", 0.0f, false, {{1.0f, 0.0f}, -1}, {}, eHitType_None, false},
        {"a hit", 0.0f, false, {}, {}, eHitType_Light, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        input.stick = c.stick;
        input.pressed = c.pressed;
        input.swings[0] = c.primary;
        input.swings[1] = c.secondary;
        input.pressedAsked.clear();
        input.swingsAsked.clear();
        hero->currentHitType = c.hit;
        // Set before each case so that both outcomes show: a crumble clears the facing and draws a
        // new wait, a refusal leaves the facing alone.
        idle.facing = eIdle_AgingIdle;
        idle.extraIdleTimer = 0.0f;
        EXPECT_EQ(idle.IdleAgingCrumbleCheck(nullptr, nullptr), c.crumbles);
        EXPECT_EQ(idle.facing, c.crumbles ? eIdle_None : eIdle_AgingIdle);
        if (c.crumbles)
        {
            EXPECT_GE(idle.extraIdleTimer, 5.0f);
        }
        // Every source is asked, whatever came before.
        EXPECT_EQ(input.pressedAsked, std::vector<uint32_t>{zPlayerInputNS::MISCACTION_ALL});
        // The exact lists fail if the check stops at the first source that answers yes, so it must
        // not be shortened to a chain of ||.
        EXPECT_EQ(input.swingsAsked, (std::vector<int>{0, 1}));
    }
    hero->currentHitType = eHitType_None;
    // Replaces the contents in place, so the hero's pointer to the input stays good. With stick,
    // button, swings and hit all cleared, zero health is the only cause left.
    input = IdleInput{};
    hero->SetCurrentHitPoints(0.0f);
    idle.facing = eIdle_AgingIdle;
    EXPECT_TRUE(idle.IdleAgingCrumbleCheck(nullptr, nullptr)) << "death crumbles the bones";
}

TEST_F(zPlayerIdleQXTest, TheShuffleTurnsTheHeroToACameraAboveHimAndASwingAwayEndsTheCameraFacing)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    // The camera behind the hero, well above him.
    Camera().pos = {0.5f, 6.0f, -8.0f};
    // A unit vector looking forward and down at the hero. Its slope must not leak into the turn,
    // which the flatness check below tests.
    Camera().at = {0.0f, -0.6f, 0.8f};
    // With the turn marked as due and the timer at zero, the shuffle should start within a frame
    // or two; three are allowed.
    idle.facing = eIdle_TurnNextTime;
    idle.extraIdleTimer = 0.0f;
    const std::vector<std::string> entered = [&] {
        std::vector<std::string> states;
        for (int frame = 0; frame < 3 && states.empty(); ++frame)
        {
            Frame(hero);
            if (StateName(hero).rfind("IdleShuffle", 0) == 0)
                states.push_back(StateName(hero));
        }
        return states;
    }();
    ASSERT_EQ(entered.size(), 1u) << StateName(hero);
    const xVec3 toCamera = [&] {
        // The hero stands at the origin, so the camera's position is also the way to it. Dropping
        // the height gives roughly (0.06, 0, -1), almost straight behind him.
        xVec3 v = Camera().pos;
        v.y = 0.0f;
        v.safe_normalize({0, 0, 1});
        return v;
    }();
    EXPECT_EQ(idle.targetFacing.y, 0.0f) << "the turn is about the vertical: the way is taken flat";
    EXPECT_NEAR(idle.targetFacing.length(), 1.0f, 1e-5f);
    // Half a degree more than the spread, to allow for rounding.
    EXPECT_GE(idle.targetFacing.dot(toCamera), std::cos(15.5f * 3.14159265f / 180.0f)) << "within the 15 degree spread";
    const float shuffle = seconds[entered[0]];
    const xVec3 forward{0, 0, 1};
    // The turn is measured from the dot product with his facing: (1 - dot) / 2 * pi gives 0 for
    // straight ahead, pi/2 for a right angle and pi for straight behind. Dividing by the clip's
    // length makes it radians per second.
    EXPECT_NEAR(idle.turnSpeed, (1.0f - idle.targetFacing.dot(forward)) * 0.5f * 3.14159265f / shuffle, 1e-4f);
    // Facing +z his left is +x, so the sign of the x component picks the side. Exactly ahead or
    // behind counts as left.
    EXPECT_EQ(entered[0], idle.targetFacing.dot({1, 0, 0}) >= 0.0f ? "IdleShuffleLeft01" : "IdleShuffleRight01");
    EXPECT_EQ(idle.facing, entered[0] == "IdleShuffleLeft01" ? eIdle_TurningLeft : eIdle_TurningRight);

    // The shuffle turns him while it plays; its end makes him face the camera.
    while (StateName(hero).rfind("IdleShuffle", 0) == 0)
    {
        // Frame does not call Move, so the test turns the hero itself and copies the result into
        // the model's matrix before the idle looks at it again.
        idle.Move(&scene, kDt, hero->frame);
        xEntRotationToMatrix(hero->frame, &hero->Model()->Mat);
        Frame(hero);
    }
    EXPECT_EQ(StateName(hero), "Idle01");
    EXPECT_EQ(idle.facing, eIdle_FacingCamera);
    xVec3 facingNow = hero->Model()->Mat.at;
    facingNow.y = 0.0f;
    facingNow.safe_normalize({0, 0, 1});
    // Within the last frame's step (the frame that enters the shuffle turns
    // him not yet) of the way he turned to, and so of the camera.
    const float step = idle.turnSpeed * kDt;
    // The tolerance is one frame's turn, written as a cosine because a dot product is compared,
    // plus a little for rounding.
    EXPECT_GE(facingNow.dot(idle.targetFacing), std::cos(step) - 1e-4f) << "he ends facing the way he turned to";
    // The target itself may lie up to 15 degrees off the camera, so that angle is added to the
    // step.
    EXPECT_GE(facingNow.dot(toCamera), std::cos(step + 15.0f * 3.14159265f / 180.0f) - 1e-4f);

    // Facing the camera holds while the camera looks at his front...
    Frame(hero);
    EXPECT_EQ(idle.facing, eIdle_FacingCamera);
    // ...and ends once it swings round to his side.
    Camera().at = {1.0f, 0.0f, 0.0f};
    // The camera now looks along +x while he faces roughly -z, so it no longer sees his front. One
    // frame is enough to notice, and a new count until the next turn is drawn.
    Frame(hero);
    EXPECT_EQ(idle.facing, eIdle_None);
    EXPECT_GE(idle.numExtraIdlesUntilTurn, 1);
    EXPECT_LE(idle.numExtraIdlesUntilTurn, 3);
}

TEST_F(zPlayerIdleQXTest, WithExtraIdlesSwitchedOffARunningOneReturnsToIdle01AndTheTimerFreezes)
{
    zQXPlayer* hero = MakeHero();
    Idle& idle = IdleOf(hero);
    idle.extraIdleTimer = 0.05f;
    std::vector<std::string> entered;
    // The digit in the prefix accepts only the plain extras, as the other groups have letters
    // there.
    ASSERT_TRUE(RunUntil(hero, "IdleExtra0", 0.5f, &entered)) << ::testing::PrintToString(entered);

    // Put ahead in the cycle so that falling back to eIdle_None can be seen. Otherwise the facing
    // would already be at its start.
    idle.facing = eIdle_TurnNextTime;
    globals.AllowIdleExtra = false;
    // One frame must do: the running variant is broken off by the interrupt transition, not played
    // to its end.
    Frame(hero);
    EXPECT_EQ(StateName(hero), "Idle01");
    EXPECT_EQ(idle.facing, eIdle_None) << "the facing cycle starts again";
    const float timer = idle.extraIdleTimer;
    EXPECT_GE(timer, 5.0f);
    // Far longer than the longest wait of 7 s, so a timer still running would have changed by now.
    Run(hero, 30.0f, &entered);
    // Compared exactly on purpose: the timer must not have been touched at all.
    EXPECT_EQ(idle.extraIdleTimer, timer) << "the waiting timer does not run";
    EXPECT_EQ(StateName(hero), "Idle01");
    EXPECT_EQ(entered.back(), "Idle01") << "no extra idle, shuffle or aging starts";

    // An aging phase already playing returns as well.
    globals.AllowIdleExtra = true;
    idle.facing = eIdle_AgingIdle;
    // A spent timer together with the aging facing starts the lead-in at once, and Phase01 follows
    // when its clip ends.
    idle.extraIdleTimer = 0.0f;
    ASSERT_TRUE(RunUntil(hero, "IdleAgingPhase01", 5.0f));
    globals.AllowIdleExtra = false;
    Frame(hero);
    // The same interrupt check serves "IdleAging*", which covers the lead-in and the phases up to
    // Phase04 but not the bones.
    EXPECT_EQ(StateName(hero), "Idle01");
    EXPECT_EQ(idle.facing, eIdle_None);
}

} // namespace
} // namespace PlayerIdleQXTests
