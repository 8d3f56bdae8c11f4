// Hint spheres made from records the tools write, their lines played through
// the sound module over the audio layer (a line lasts as long as its event
// sounds): levels and repeats while the hero stays inside, the scene-wide
// choice of the speaking sphere, the switch that silences hints, the speaker's
// jaw, the range of spheres, boxes and attached spheres, and the ends a sphere
// reaches without levels, by its timeout or by a rewind.
#include "Game/WorldObjects/zHintSphere.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGlobals.h"
#include "Engine/System/Globals.h"
#include "Game/Hero/zQXPlayer.h"
#include "Schema/Sext/InteractiveObjects.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/fixtures/SoundWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace zHintSphereTest {

using nlohmann::json;

// The first uid for spheres; Sphere adds a running count, so each sphere made in a test has a uid
// of its own.
constexpr uint64_t kSphere = 0xC170000000001000ull;
constexpr uint32_t kHintActivate = 0x21A439C7;
// Updates run at a coarse tenth of a second, so a line is noticed up to a step after it falls due,
// and the tests choose run lengths that leave room for that.
constexpr float kStep = 0.1f;

// Lines of the hint project, by event index in its one group: "a" and "b"
// last 0.3 s ("a" spoken by character 1), "long" lasts 1 s and is spoken by
// character 3.
Tools::SoundProjectSpec HintProject()
{
    using namespace Tools;
    SoundProjectSpec p;
    p.name = "HINTs";
    SoundBankSpec bank;
    bank.name = "HINTs.bnk";
    bank.samples = {ToneSample("a", 1000, 0.3, 0.5, 48000), ToneSample("b", 1200, 0.3, 0.5, 48000),
                    ToneSample("long", 700, 1.0, 0.5, 48000)};
    p.banks = {bank};
    for (const char* c : {"music", "UImusic", "dialog", "UIdialog", "SFX", "UI", "UIcine"})
        p.categories.push_back({c, "", 1.0f});
    // Event and sample share one name, which is what lets Started report a played line as "a", "b"
    // or "long".
    const auto line = [](const char* name) {
        SoundEventSpec e;
        e.name = e.sample = name;
        e.category = "dialog";
        return e;
    };
    SoundEventSpec a = line("a");
    // CHAR tells which character speaks the line. Event "b" has no such property.
    a.properties["CHAR"] = int32_t(1);
    SoundEventSpec b = line("b");
    SoundEventSpec longLine = line("long");
    longLine.properties["CHAR"] = int32_t(3);
    // The order here fixes the indices that Line takes: 0 is "a", 1 is "b" and 2 is "long".
    p.groups = {SoundGroupSpec{"hints", {a, b, longLine}, {}}};
    return p;
}

// Names a line by group and event, with the group fixed at 0 because the project has just one. The
// delay of a later line counts from the start of the line before it.
json Line(int event, float delay = 0.0f)
{
    return {{"sourceString", "HINTs.fdp"}, {"indices", {{"entries", {0, event}}}}, {"Delay", delay}};
}

// A level of the hero's lines.
json Level(int repeat, float delay, std::vector<json> lines)
{
    return {{"Repeat", repeat}, {"Delay", delay}, {"Hints", {{{"Player", 1}, {"Sounds", lines}}}}};
}

// Keeps raw pointers to the spheres it makes, steps them together with the audio, and takes them
// out of the scene's list again when the test ends.
class HintSpheres : public PlayerTests::PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        hero = BindPlayer<zQXPlayer>(0);
        // The hero stands at the origin, inside the default sphere, so a sphere begins counting
        // without any move by the test.
        hero->Model()->Mat.pos = {0, 0, 0};
        // The switch is a static that outlives the test, so it is set here and restored in
        // TearDown even when a test has cleared it.
        zHintSphere::AllowHintspherePlay = true;
    }
    // The scene's list holds plain pointers to the spheres, so each is silenced, exited and
    // unlinked before the world they live in is torn down.
    void TearDown() override
    {
        for (zHintSphere* s : spheres)
        {
            s->soundSource.Stop();
            s->SceneExit();
            scene.baseInfo[zHintSphere::kType].Remove(s);
        }
        zHintSphere::AllowHintspherePlay = true;
        PlayerWorld::TearDown();
    }
    // A sphere of radius 3 at the origin, one level of line "a" by default,
    // set up and filed in the scene's list.
    zHintSphere* Sphere(json more)
    {
        // The count is not reset when a test clears its spheres, so a later case cannot reuse the
        // uid of an earlier one.
        const uint64_t uid = kSphere + made++;
        json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"isActive", true},
                       {"HintType", 0},
                       {"Sphere", {{"Center", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"Radius", 3}}},
                       {"FirstHintTime", 0.2},
                       {"HintLevel", {Level(1, 0.5f, {Line(0)})}}};
        // This replaces whole top-level fields rather than merging into them, so a test that gives
        // a "Sphere" or "HintLevel" must give it complete.
        record.update(more);
        if (record["HintType"] != 0)
            record.erase("Sphere"); // the shape's union holds the other kind
        assets.Record(uid, "HintSphere", record);
        auto* s = xBaseCast<zHintSphere>(xBaseFromEntity(assets.Activate<World::Entity>(uid)));
        // A failure is noted without ending the test, because this function returns a value;
        // callers assert on the result.
        EXPECT_NE(s, nullptr) << assets.reports;
        if (!s)
            return nullptr;
        scene.baseInfo[zHintSphere::kType].PushBack(s);
        s->Setup();
        spheres.push_back(s);
        return s;
    }
    // One frame: the mix rendered for it, then the spheres as the scene
    // updates them.
    void Step(float dt = kStep)
    {
        Fixtures::Render(dt);
        sound.Update();
        // The frame time is also kept in a global, which is set to the same step as the one passed
        // to the spheres.
        Globals::dt = dt;
        for (zHintSphere* s : spheres)
            s->UpdateParseOne(dt);
        zHintSphere::zHintSphere_Update(dt);
    }
    void Run(float seconds)
    {
        // The small slack keeps summed rounding from adding a step: for 0.2 s the loop runs at t =
        // 0 and 0.1 and stops at 0.2.
        for (float t = 0; t < seconds - 1e-4f; t += kStep)
            Step();
    }
    // The lines started so far, by event name.
    std::vector<std::string> Started() const
    {
        std::vector<std::string> names;
        for (const auto& call : plays.calls)
        {
            // The name comes from the sound event itself and not from the sphere, so the list
            // shows what was really started; "?" stands for an event that gives no name.
            const char* name = nullptr;
            call.event->getInfo(nullptr, &name, nullptr);
            names.push_back(name ? name : "?");
        }
        return names;
    }

    Fixtures::SoundWorld sound{{HintProject()}};
    // Built from `sound`, so it has to be declared after it; members are constructed in the order
    // they are declared.
    Fixtures::SoundPlays plays{sound};
    zQXPlayer* hero = nullptr;
    std::vector<zHintSphere*> spheres;
    uint64_t made = 0;
};

TEST_F(HintSpheres, ALevelThatRepeatsWithoutEndHoldsWhileTheHeroStays)
{
    // A repeat of -1 with another level behind it holds the sphere on its first level, so line "b"
    // must not be heard.
    zHintSphere* s = Sphere({{"HintLevel", {Level(-1, 0.5f, {Line(0)}), Level(1, 0.5f, {Line(1)})}}});
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isActive);
    Run(0.2f);
    EXPECT_TRUE(Started().empty()) << "the first wait has not passed";
    // Even with the 0.3 s line and the 0.5 s delay laid end to end, a repeat takes 0.8 s, so six
    // seconds hold about seven of them, well above the four asked for.
    Run(6.0f);
    // The count is 1 during the first level; 0 is the value of a sphere that has just been
    // rewound.
    EXPECT_EQ(s->currentLevel, 1) << "the next level is never reached";
    EXPECT_GT(s->currentRepeat, 4);
    EXPECT_EQ(Started(), std::vector<std::string>(size_t(s->currentRepeat), "a"));
    EXPECT_TRUE(s->isActive);

    // The hero leaves: the wait stops counting, nothing more plays.
    hero->Model()->Mat.pos = {10, 0, 0};
    // The first second lets a line already under way run out before the count is taken; three more
    // seconds then have to add nothing.
    Run(1.0f);
    const size_t plays = Started().size();
    Run(3.0f);
    EXPECT_EQ(Started().size(), plays);
    EXPECT_FALSE(s->isPlayerIn);
}

TEST_F(HintSpheres, LevelsPlayTheirRepeatsInOrderAndALastLevelWithoutEndPlaysOnce)
{
    // The first level plays "a", "b" twice. The second asks for endless repeats but has no level
    // behind it, so it plays "b" once and the sphere ends.
    zHintSphere* s = Sphere({{"HintLevel", {Level(2, 0.3f, {Line(0), Line(1, 0.2f)}), Level(-1, 0.3f, {Line(1)})}}});
    ASSERT_NE(s, nullptr);
    // The first line at 0.3 s, the second 0.2 s after the first began.
    Run(0.5f);
    EXPECT_EQ(Started(), (std::vector<std::string>{"a"}));
    Run(0.2f);
    EXPECT_EQ(Started(), (std::vector<std::string>{"a", "b"})) << "one play of the first level, its lines in order";
    // A repeat counts once the level's whole list of lines has been started, not once per line.
    EXPECT_EQ(s->currentRepeat, 1);
    Run(8.0f);
    EXPECT_EQ(Started(), (std::vector<std::string>{"a", "b", "a", "b", "b"}));
    EXPECT_EQ(s->currentLevel, 2);
    EXPECT_FALSE(s->isActive) << "the last level's one play has ended";
    EXPECT_TRUE(s->isFinish);
    EXPECT_FALSE(s->isFirstPlay);
    EXPECT_FALSE(s->soundSource.isPlaying);
}

TEST_F(HintSpheres, AHigherSphereThatMayInterruptCutsOffAnUnprotectedLowerOne)
{
    // The first row meets all the conditions for a cut, and each later row breaks just one of
    // them, so a failure points at the rule concerned.
    const struct
    {
        const char* name;
        bool canInterrupt;
        bool isProtected;
        int speakingPriority;
        int candidatePriority;
        bool cut;
    } cases[] = {
        {"higher, may interrupt", true, false, 1, 2, true},
        {"the speaking one is protected", true, true, 1, 2, false},
        {"equal priorities", true, false, 2, 2, false},
        {"may not interrupt", false, false, 1, 2, false},
        {"lower", true, false, 2, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Speaks the one-second line, so that it is still talking when the candidate arrives and
        // for the two steps after.
        zHintSphere* speaking = Sphere({{"Priority", c.speakingPriority},
                                        {"isProtected", c.isProtected},
                                        {"HintLevel", {Level(1, 0.5f, {Line(2)})}}});
        // Starts inactive so that it cannot compete before the other speaks. With a FirstHintTime
        // of 0 its line is due within two steps of being activated, despite its level's 0.5 s
        // delay.
        zHintSphere* candidate = Sphere({{"Priority", c.candidatePriority},
                                         {"canInterrupt", c.canInterrupt},
                                         {"isActive", false},
                                         {"FirstHintTime", 0}});
        ASSERT_NE(speaking, nullptr);
        ASSERT_NE(candidate, nullptr);
        Run(0.4f);
        ASSERT_TRUE(speaking->soundSource.isPlaying);
        zEntEvent(nullptr, 0, candidate, kHintActivate, nullptr, FE_YES);
        Step();
        Step();
        // Exactly one of the two speaks in each case: either the candidate has taken over or the
        // first sphere goes on undisturbed.
        EXPECT_EQ(speaking->soundSource.isPlaying, !c.cut);
        EXPECT_EQ(candidate->soundSource.isPlaying, c.cut);
        // Spheres left over would compete in the next case. Clearing the vector afterwards keeps
        // TearDown from removing them from the scene a second time.
        for (zHintSphere* s : spheres)
        {
            s->soundSource.Stop();
            s->SceneExit();
            scene.baseInfo[zHintSphere::kType].Remove(s);
        }
        spheres.clear();
        plays.calls.clear();
    }
}

TEST_F(HintSpheres, TheSpeakerMovesItsJawAndClearingThePlaySwitchStopsItAtOnce)
{
    zQXPlayer* speaker = BindPlayer<zQXPlayer>(1);
    speaker->eName = PLAYER_SKAWK; // character 3
    // The speaker stands far outside the sphere, which shows that the line's character finds the
    // speaker and the distance to it does not matter.
    speaker->Model()->Mat.pos = {50, 0, 0};
    speaker->jawFlapper.enabled = true;
    zHintSphere* s = Sphere({{"HintLevel", {Level(1, 0.5f, {Line(2)})}}});
    ASSERT_NE(s, nullptr);
    Run(0.4f);
    ASSERT_TRUE(s->soundSource.isPlaying);
    EXPECT_EQ(s->soundSource.SpeakingPlayer(), 1) << "the line's character names the speaker";
    EXPECT_EQ(speaker->jawFlapper.jawAnimState, zJawFlapper::JAW_ANIM_ON);

    zHintSphere::AllowHintspherePlay = false;
    Step();
    EXPECT_FALSE(s->soundSource.isPlaying) << "stopped in the first update after the switch";
    EXPECT_EQ(s->soundSource.SpeakingPlayer(), -1);
    // The jaw blends out after the line is cut, so it is not yet fully off in the same step.
    EXPECT_EQ(speaker->jawFlapper.jawAnimState, zJawFlapper::JAW_ANIM_BLEND_OFF);
    // Audio alone is advanced here, without updating the spheres, so that the stop takes effect in
    // the mix before the event is asked whether it plays.
    Fixtures::Render(0.1);
    sound.Update();
    EXPECT_FALSE(s->soundSource.HintIsPlaying(&s->soundSource.soundAssetList[0])) << "the line itself stopped";
    Run(2.0f);
    EXPECT_EQ(Started().size(), 1u) << "nothing plays while the switch is clear";

    // A line whose character is not in the game names no speaker.
    zHintSphere::AllowHintspherePlay = true;
    zHintSphere* other = Sphere({{"HintLevel", {Level(1, 0.5f, {Line(0)})}}, {"Priority", 5}});
    ASSERT_NE(other, nullptr);
    // The first sphere is disabled so that it cannot compete for the turn to speak now that hints
    // may play again.
    zEntEvent(nullptr, 0, s, Util::EventId("Disable"), nullptr, FE_YES);
    Run(0.4f);
    ASSERT_TRUE(other->soundSource.isPlaying);
    EXPECT_EQ(other->soundSource.SpeakingPlayer(), -1) << "character 1 is not in the game";
}

TEST_F(HintSpheres, ThePlayerExactlyOnTheShapesEdgeIsOutside)
{
    // The rows scale a unit cube by 2 and move it to x = 10, so the box reaches from 9 to 11 in x
    // and from -1 to 1 in y and z.
    zHintSphere* box = Sphere({{"HintType", 1},
                               {"Box",
                                {{"Transform",
                                  {{"v",
                                    {{{"data", {2, 0, 0, 10}}},
                                     {{"data", {0, 2, 0, 0}}},
                                     {{"data", {0, 0, 2, 0}}}}}}}}}});
    zHintSphere* round = Sphere(json::object());
    zHintSphere* attached = Sphere({{"HintType", 2}, {"Attach", {{"AttachToWidget", 0x5000}, {"Radius", 2}}}});
    // The radius of 100 would take in the tested point from almost any nearby centre, so being
    // outside can only come from a widget that is not found. The next sphere does the same with no
    // widget named.
    zHintSphere* unloaded = Sphere({{"HintType", 2}, {"Attach", {{"AttachToWidget", 0xDEAD}, {"Radius", 100}}}});
    zHintSphere* unnamed = Sphere({{"HintType", 2}, {"Attach", {{"AttachToWidget", 0}, {"Radius", 100}}}});
    ASSERT_TRUE(box && round && attached && unloaded && unnamed);
    // The hero moves after the spheres were set up and no update follows, so the attached sphere
    // has to use the place the hero has at the time of the call.
    hero->Model()->Mat.pos = {0, 5, 0};
    const struct
    {
        const zHintSphere* sphere;
        xVec3 at;
        bool in;
        // Distances are squared, and for a box they are measured in the unit cube: (10, 0.5, 0.5)
        // lies 0.25 off centre in y and z, giving 0.0625 + 0.0625 = 0.125. For a sphere 2.9 units
        // away it is 8.41. Outside it reads 999999.
        float distance;
    } cases[] = {
        {box, {11, 0, 0}, false, 999999},     // on the +x face
        {box, {10.99f, 0, 0}, true, 0.245f},  // just inside: (0.495)^2
        {box, {10, -1, 0}, false, 999999},    // on the -y face
        {box, {10, 0, 1.01f}, false, 999999}, // past the +z face
        {box, {10, 0.5f, 0.5f}, true, 0.125f},
        {round, {3, 0, 0}, false, 999999},    // on the sphere
        {round, {0, 0, 2.9f}, true, 8.41f},
        {attached, {0, 6.9f, 0}, true, 3.61f}, // about the hero's place
        {attached, {0, 7, 0}, false, 999999},
        {unloaded, {0, 0, 0}, false, 999999},
        {unnamed, {0, 0, 0}, false, 999999},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(n++);
        // Starting from -1, which no case expects, makes a call that leaves the distance unwritten
        // show up as a failure.
        float distance = -1;
        EXPECT_EQ(c.sphere->inRange(&c.at, &distance), c.in);
        EXPECT_NEAR(distance, c.distance, 1e-3f);
    }
    zEntEvent(nullptr, 0, round, Util::EventId("Disable"), nullptr, FE_YES);
    float distance = -1;
    // The centre is as far inside as a point can be, so only the disabling explains the refusal.
    const xVec3 centre{0, 0, 0};
    EXPECT_FALSE(round->inRange(&centre, &distance)) << "a disabled sphere holds nothing";
    EXPECT_EQ(distance, 999999.0f);
    EXPECT_FALSE(round->isActive);
}

TEST_F(HintSpheres, ASphereEndsWithoutLevelsByItsTimeoutAndStartsOverWhenRewound)
{
    // The first hint time of 5 s does not delay the end: with nothing to play, the sphere is
    // finished after a single step.
    zHintSphere* empty = Sphere({{"HintLevel", json::array()}, {"FirstHintTime", 5}});
    ASSERT_NE(empty, nullptr);
    Step();
    EXPECT_TRUE(empty->isFinish) << "a sphere without levels finishes at once";
    EXPECT_FALSE(empty->isActive);
    EXPECT_TRUE(Started().empty());

    // The timeout of 1 s comes before the first line at 3 s, so the sphere ends without having
    // spoken.
    zHintSphere* timed = Sphere({{"timeout", 1.0}, {"FirstHintTime", 3}});
    // A timeout of 0 means none. The first line at 30 s lies beyond the 6.2 s run here, so the
    // sphere stays active and silent.
    zHintSphere* lasting = Sphere({{"timeout", 0}, {"FirstHintTime", 30}, {"Priority", -1}});
    ASSERT_TRUE(timed && lasting);
    Run(1.2f);
    EXPECT_FALSE(timed->isActive) << "deactivated after its timeout";
    EXPECT_TRUE(timed->isFinish);
    Run(5.0f);
    EXPECT_TRUE(lasting->isActive) << "no timeout: active until its levels are used up";
    EXPECT_TRUE(Started().empty());

    // A rewind starts the finished sphere over; not while hints may not play.
    zHintSphere::AllowHintspherePlay = false;
    // The sphere has finished, so it could start over, but the cleared switch makes the call do
    // nothing.
    timed->Rewind();
    EXPECT_FALSE(timed->isActive);
    zHintSphere::AllowHintspherePlay = true;
    timed->Rewind();
    EXPECT_TRUE(timed->isActive);
    EXPECT_FALSE(timed->isFinish);
    EXPECT_EQ(timed->currentLevel, 0);
    Step();
    Step();
    // Two steps put some time on the timer, so a rewind that wrongly started over would show as a
    // change back to zero.
    const float inside = timed->insideTimer;
    EXPECT_GT(inside, 0.0f);
    timed->Rewind();
    EXPECT_EQ(timed->insideTimer, inside) << "a second rewind while under way changes nothing";
}

} // namespace zHintSphereTest
