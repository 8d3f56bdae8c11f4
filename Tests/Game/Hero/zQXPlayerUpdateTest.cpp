// The hero's update steps in a player world, with recording effects, sound,
// world objects (bungee ball, rolling bomb) and story moments: the hit blink,
// quicksand, candy and bungee balls, the trampoline's end, mounting and leaving
// rolling bombs, the low-health sound, the ridden ball's tolerances, the
// continuous and one-shot effects and the splashes of damaging ground; the
// spin attack's bone and the turn toward the camera; and the events of story
// moments, look-at, control, the null attack, the single custom animation and
// the bungee ball.
#include "Game/Hero/zQXPlayer.h"

#include "Core/x/xMath.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModel.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Util/StringHash.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zViewport.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/Players/PlayerWorld.h"
#include "Tests/Game/Hero/InertHeroAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace QXPlayerUpdateTests {
namespace {

using PlayerTests::EventsTo;
using PlayerTests::Heard;
using PlayerTests::HeardEvents;
using PlayerTests::PlayerWorld;

// Effect copies from named pools, with what each was started as and the
// pools they went back to.
class Effects : public zGameEffectSpawnsStandIn
{
public:
    // One entry is added for each InitSpawn or InitSpawnAt call, in call order, so a test can
    // check both which effects began and in what sequence. Handing out a copy from a pool adds
    // nothing here; only starting it does.
    struct Started
    {
        std::string pool;
        xBase* script;
        bool attached; // to the hero's model, else at a placement
        bool oneShot;  // back to its pool by itself
        xVec3 at;      // the placement's position
    };

    // The returned spawn is not a real effect: it is the address of the pool's name, cast to the
    // type the hero expects. PoolOf casts it back, so whatever the hero later starts or returns
    // can be traced to its pool. Nothing may read the handle as an actual zFXSpawn.
    FX::zFXSpawn* GetNewPoolSpawnPoint(const char* pool) override
    {
        if (empty)
            return nullptr;
        // Appending to a deque leaves references to its elements valid, which the handles depend
        // on. A vector could move its strings when it grows, and handles the hero still holds
        // would then dangle.
        copies.push_back(pool);
        return reinterpret_cast<FX::zFXSpawn*>(&copies.back());
    }
    // Only the pool's name is logged. The string itself stays in copies, so the handle remains
    // readable after the return, and a pool asked again gives a new copy rather than a reused one.
    void ReturnPoolSpawnPoint(FX::zFXSpawn* spawn) override { returned.push_back(PoolOf(spawn)); }
    // An owner marks the copy as attached to the model; its position then stays zero, because the
    // model decides where it shows. The model reference and the integer argument are not recorded.
    void InitSpawn(FX::zFXSpawn* spawn, xBase* script, xEffectAttachIntf* owner, World::xOGModelRef*, int,
                   bool autoReturn) override
    {
        started.push_back({PoolOf(spawn), script, owner != nullptr, autoReturn, {}});
    }
    // A placed effect has no owner, so attached is false by construction, and only the translation
    // of the placement is kept; its orientation is not checked by these tests.
    void InitSpawnAt(FX::zFXSpawn* spawn, xBase* script, const xMat4x3& placement, bool autoReturn) override
    {
        started.push_back({PoolOf(spawn), script, false, autoReturn, placement.pos});
    }
    static std::string PoolOf(FX::zFXSpawn* spawn) { return *reinterpret_cast<std::string*>(spawn); }
    std::vector<std::string> StartedPools() const
    {
        std::vector<std::string> pools;
        for (const Started& s : started)
            pools.push_back(s.pool);
        return pools;
    }

    bool empty = false;
    std::deque<std::string> copies; // one per copy handed out (stable addresses)
    std::vector<Started> started;
    std::vector<std::string> returned;
};

// Placed sounds that play, pause and stop as asked.
class Sound : public zGameSoundStandIn
{
public:
    // The log holds the commands and the maps hold the resulting state. Tests need both: a loop
    // that is wrongly restarted on each frame would look the same in the playing map but show up
    // as extra "play" entries.
    void PlaySoundObject(xBase* s, uint32_t, float) override
    {
        calls.push_back("play");
        playing[s] = true;
    }
    // Indexing the map inserts false for a sound not seen before, so a sound that was never
    // started reads as silent, and asking has no other effect on the result.
    bool SoundObjectPlaying(xBase* s) override { return playing[s]; }
    void StopSoundObject(xBase* s) override
    {
        calls.push_back("stop");
        playing[s] = false;
    }
    // A paused sound counts as not playing. Code that wants to resume it therefore has to ask
    // SoundObjectPaused, since SoundObjectPlaying gives the same answer for paused and stopped
    // sounds.
    void PauseSoundObject(xBase* s) override
    {
        calls.push_back("pause");
        playing[s] = false;
        paused[s] = true;
    }
    void UnpauseSoundObject(xBase* s) override
    {
        calls.push_back("unpause");
        playing[s] = true;
        paused[s] = false;
    }
    bool SoundObjectPaused(xBase* s) override { return paused[s]; }

    std::map<xBase*, bool> playing, paused;
    std::vector<std::string> calls;
};

class StoryMoments : public zGameUIStandIn
{
public:
    bool StoryMomentActive() override { return active; }
    bool active = false;
};

// One bungee ball and one rolling bomb whose answers the test sets; what the
// hero asks of them is logged.
class HeroWorld : public zQXHeroWorldStandIn
{
public:
    void BallRelease(zBungeeBall*) override { log.push_back("release"); }
    bool BallIsFlattened(zBungeeBall*) override { return flattened; }
    bool BallIsPerformingFling(zBungeeBall*) override { return flinging; }
    // The two tolerance questions answer from separate flags but share the asked field, which
    // keeps the point of the latest question only. Tests compare it to find out which position the
    // hero measured from.
    bool BallIsWithinMovementTolerance(zBungeeBall*, const xVec3& p) override
    {
        asked = p;
        return withinMovement;
    }
    bool BallIsWithinHoldTolerance(zBungeeBall*, const xVec3& p) override
    {
        asked = p;
        return withinHold;
    }
    void BallReturn(zBungeeBall*) override { log.push_back("return"); }
    void BallDrawCords(zBungeeBall*) override { log.push_back("cords"); }
    void BallSetPlayerYaw(zBungeeBall*, float yaw) override
    {
        log.push_back("yaw");
        this->yaw = yaw;
    }
    void MountedBomb(zProjectile*) override { log.push_back("mount"); }
    // The hero's link is cleared here, during the call, and not by the hero. A test that expects
    // bombLink to be null after dismounting relies on SetUp having set the hero pointer.
    void UnMountedBomb(zProjectile*) override
    {
        log.push_back("unmount");
        if (hero)
            hero->bombLink = nullptr; // as the bomb does
    }
    int BombMountState(zProjectile*) override { return mountState; }
    bool BombIsWithinMovementTolerance(zProjectile*, const xVec3& p) override
    {
        asked = p;
        return withinMovement;
    }

    zQXPlayer* hero = nullptr;
    bool flattened = false, flinging = false, withinMovement = true, withinHold = true;
    int mountState = 0;
    xVec3 asked{};
    float yaw = 0.0f;
    std::vector<std::string> log;
};

// The projectile bodies the test places, by the projectile each belongs to.
class Projectiles : public zWorldObjectCombatStandIn
{
public:
    // The lookup goes through count first, so an unknown body gives null and is not added to the
    // map. A floor object that is no projectile can thus be told from one that is.
    zProjectile* Projectile(xBase* body) override { return bodies.count(body) ? bodies[body] : nullptr; }
    int Type(const zProjectile* p) override { return types.count(p) ? types[p] : 0; }
    std::map<xBase*, zProjectile*> bodies;
    std::map<const zProjectile*, int> types;
};

// Doubles of the spin attack and the single custom animation: current when
// made so, and recording what the hero asks of them.
class SpinAttack : public InertHeroAction, public zQXSpinAttackShared
{
public:
    // The id passed to the base is the one the hero's action manager files the action under.
    // Adding this double puts it in the place of the hero's own spin attack, so a test must add
    // the original again before its local double is destroyed.
    SpinAttack() : InertHeroAction(QX_ACTION_SPIN_ATTACK) {}
    bool IsEnabled() override { return true; }
};

class SingleCustomAnim : public InertHeroAction, public zQXSingleCustomAnimShared
{
public:
    SingleCustomAnim() : InertHeroAction(QX_ACTION_SINGLE_CUSTOM_ANIM) {}
    // Each request is logged as text with its kind first, so one list shows both the order of
    // requests and which of the two calls the hero chose for them.
    void PlayAnim(uint64_t id) override { requests.push_back("anim " + std::to_string(id)); }
    void PlayAnimFromAnimPackage(uint64_t id, uint32_t index) override
    {
        requests.push_back("package " + std::to_string(id) + " " + std::to_string(index));
    }
    std::vector<std::string> requests;
};

// The hero receives `event` with the given parameter bytes.
template <class... T>
void Send(zQXPlayer* hero, uint32_t event, T... values)
{
    // The values are packed back to back in big-endian order with no padding. An int32, int32,
    // uint64 and int32 take 4 + 4 + 8 + 4 = 20 bytes, with the 64-bit value at offset 8. The types
    // given at the call decide the layout, and together they must fit the 32 bytes.
    unsigned char bytes[32] = {};
    size_t at = 0;
    ((Endian::StoreBig(bytes + at, values), at += sizeof(T)), ...);
    // With no values the event carries a null pointer and size 0 instead of an empty buffer. The
    // size passed on is the number of bytes written, not 32, so a handler can tell when fields are
    // missing.
    zEntEvent(nullptr, 0, hero, event, at ? reinterpret_cast<Sext::EventAny*>(bytes) : nullptr, uint32_t(at), FE_YES);
}

// Each component is compared on its own with an absolute tolerance, and the label is printed for
// the component that fails.
void ExpectVec(const xVec3& got, const xVec3& want, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class zQXPlayerUpdateTest : public PlayerWorld
{
protected:
    // The order matters. The base builds the world first, the global services are saved before
    // they are replaced, and the hero is bound only after the recording services are in place. The
    // world double gets its hero last, since the hero does not exist before that.
    void SetUp() override
    {
        PlayerWorld::SetUp();
        saved = g_game;
        g_game.effectSpawns = &effects;
        g_game.sound = &sound;
        g_game.ui = &stories;
        g_heroWorld.Install(&world);
        g_worldObjectCombat.Install(&projectiles);
        hero = BindPlayer<zQXPlayer>(0);
        world.hero = hero;
        // Neutral ground: no surface type and no damage. The tests share this one record and
        // change only the fields they need; the hero does not stand on it until StandOn sets
        // pSurface.
        ground.SurfaceType = 0;
        ground.Friction = 1.0f;
        ground.InstantDamageAmount = 0.0f;
        savedCamera = zViewportGetCamera(0).camGroup.mat;
    }
    // Everything that points into this fixture is detached before the base tears the world down:
    // the hero's surface is a member of the fixture, and so are the installed doubles. The camera
    // matrix is global too and would otherwise carry over into later tests.
    void TearDown() override
    {
        zViewportGetCamera(0).camGroup.mat = savedCamera;
        hero->pSurface = nullptr;
        g_worldObjectCombat.Install(nullptr);
        g_heroWorld.Install(nullptr);
        g_game = saved;
        PlayerWorld::TearDown();
    }

    // The hero stands on ground of a surface type (0: no surface).
    void StandOn(uint32_t surfaceType)
    {
        // Only the type is written, so a damage amount set by a test survives the call. Type 0
        // takes the surface away altogether: pSurface becomes null rather than pointing to a
        // record of type 0.
        ground.SurfaceType = surfaceType;
        hero->pSurface = surfaceType ? &ground : nullptr;
    }
    // Any placed object stands for an effect script.
    FX::zFXSpawn* Script(uint64_t id) { return reinterpret_cast<FX::zFXSpawn*>(Object(0x40, id)); }
    // A fake ball or bomb: only its address is used.
    static zBungeeBall* Ball(int& storage) { return reinterpret_cast<zBungeeBall*>(&storage); }
    static zProjectile* Bomb(int& storage) { return reinterpret_cast<zProjectile*>(&storage); }
    // The blink shows in the multiplier's y component, which falls from 1.0 to 0.25 while x stays
    // at 1.0. Lowering the other colors is what makes the model look red.
    float Red() const { return hero->Model()->colorMultiplier.y(); }

    zGameServices saved{};
    xMat4x3 savedCamera{};
    Effects effects;
    Sound sound;
    StoryMoments stories;
    HeroWorld world;
    Projectiles projectiles;
    Sext::SurfaceGamePlay ground{};
    zQXPlayer* hero = nullptr;
};

TEST_F(zQXPlayerUpdateTest, TheHitBlinkTogglesTheRedTintEveryFifteenHundredthsWhileHitAndClearsAfter)
{
    ASSERT_NE(hero->Model(), nullptr);
    hero->hitTimer = 2.0f;
    // Frames of 0.1 s: the first turns red at once, then every 0.15 s it toggles.
    const bool red[] = {true, true, false, false, true, true, false};
    // The first frame turns red, and 0.15 s is next passed two frames later (0.1, then 0.2), so
    // toggles fall on frames 2, 4 and 6. The 0.05 s of overshoot is dropped at each toggle; if it
    // were carried over, an extra toggle would come by frame 5 at the latest.
    for (size_t frame = 0; frame < std::size(red); ++frame)
    {
        hero->UpdateHitBlink(0.1f);
        EXPECT_EQ(hero->hitBlinkRed, red[frame]) << "frame " << frame;
        EXPECT_FLOAT_EQ(Red(), red[frame] ? 0.25f : 1.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(hero->Model()->colorMultiplier.x(), 1.0f);
    }
    // The post-hit time over: the tint goes at once.
    hero->UpdateHitBlink(0.1f);
    hero->hitTimer = 0.0f;
    hero->UpdateHitBlink(0.1f);
    EXPECT_FALSE(hero->hitBlinkRed);
    EXPECT_EQ(hero->hitBlinkTimer, 0.0f);
    EXPECT_FLOAT_EQ(Red(), 1.0f);

    // A dead hero does not blink.
    hero->hitTimer = 2.0f;
    // The hit timer is set again to 2.0 first, so only the lack of hit points can keep the blink
    // off here.
    hero->SetCurrentHitPoints(0.0f);
    hero->UpdateHitBlink(0.1f);
    EXPECT_FALSE(hero->hitBlinkRed);
    EXPECT_FLOAT_EQ(Red(), 1.0f);
}

// The rows fix two speeds. Sinking goes at 0.5 per second: 0.4 s gives 0.2, and 0.4 + 0.5 = 0.9 is
// held at 0.5. Rising goes at 2.0 per second: 0.5 less 0.2 s of it leaves 0.1, and 0.1 - 0.4 is
// held at 0.
TEST_F(zQXPlayerUpdateTest, QuicksandSinksTheHeroSlowlyDrainsItsGooDirectlyAndLetsItRiseFast)
{
    xBase* hudObject = Object(QX_RTTID_HUD, 0x9100);
    // A HUD object has to be listed in the scene for the later check to mean something: without a
    // receiver, no event would be heard even if the hero did announce its change of goo state.
    scene.baseInfo[QX_RTTID_HUD].PushBack(hudObject);
    const struct
    {
        const char* name;
        uint32_t surface;
        QXPowerupState powerup;
        QXGooFilledState goo;
        uint32_t action;
        float sinkBefore, seconds, sinkAfter;
        QXGooFilledState gooAfter;
    } cases[] = {
        {"sinking", QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_NoGoo, QX_ACTION_IDLE, 0.0f, 0.4f, 0.2f, eGoo_NoGoo},
        {"no deeper than 0.5", QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_NoGoo, QX_ACTION_IDLE, 0.4f, 1.0f, 0.5f,
         eGoo_NoGoo},
        {"goo drains, no sinking", QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_FilledWithGoo50, QX_ACTION_IDLE, 0.1f,
         0.4f, 0.1f, eGoo_DrainingGoo},
        {"not while draining", QX_SURFACE_QUICKSAND, ePowerup_None, eGoo_NoGoo, QX_ACTION_DRAIN_GOO, 0.1f, 0.4f, 0.1f,
         eGoo_NoGoo},
        {"a power-up stands on it", QX_SURFACE_QUICKSAND, ePowerup_Tumbelbuff, eGoo_NoGoo, QX_ACTION_IDLE, 0.5f, 0.1f,
         0.3f, eGoo_NoGoo},
        {"rising off it", 0, ePowerup_None, eGoo_NoGoo, QX_ACTION_IDLE, 0.5f, 0.2f, 0.1f, eGoo_NoGoo},
        {"no higher than 0", 0, ePowerup_None, eGoo_NoGoo, QX_ACTION_IDLE, 0.1f, 0.2f, 0.0f, eGoo_NoGoo},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandOn(c.surface);
        hero->powerupState = hero->powerupModelState = c.powerup;
        hero->gooState = c.goo;
        // The current action is part of the row because draining goo holds off the sinking by
        // itself, even when the goo state already reads as empty.
        hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(c.action));
        hero->quicksandSinkDistance = c.sinkBefore;
        HeardEvents().clear();
        // The time is spent in ten equal slices, so the result shows that the sink depends on
        // elapsed time and that its limits hold when reached partway through.
        for (int i = 0; i < 10; ++i)
            hero->UpdateQuicksand(c.seconds / 10);
        EXPECT_NEAR(hero->quicksandSinkDistance, c.sinkAfter, 1e-5f);
        EXPECT_EQ(hero->gooState, c.gooAfter);
        EXPECT_TRUE(EventsTo(hudObject).empty()) << "written directly, not through the goo machine";
        EXPECT_NEAR(hero->GetCharacterProxyYOffset(), hero->CapsuleYOffset + c.sinkAfter, 1e-5f)
            << "the sink lowers the proxy";
    }
    // The scene's list would otherwise keep the HUD object beyond this test's use of it.
    scene.baseInfo[QX_RTTID_HUD].Remove(hudObject);
}

// Candy underfoot and a linked bungee ball are two separate triggers with the same outcome. Spin
// and invincibility end and the tumble buff is spared; filled or absorbing goo goes over to
// draining rather than straight to none. The goo-surface row shows that other ground leaves a
// power-up alone.
TEST_F(zQXPlayerUpdateTest, CandyAndBungeeBallsEndPowerupsOtherThanTheBuffAndDrainGoo)
{
    int ballStorage = 0;
    const struct
    {
        const char* name;
        uint32_t surface;
        bool linkedBall;
        QXPowerupState powerup;
        QXGooFilledState goo;
        QXPowerupState powerupAfter;
        QXGooFilledState gooAfter;
    } cases[] = {
        {"spin on candy", QX_SURFACE_CANDY, false, ePowerup_Spin, eGoo_NoGoo, ePowerup_None, eGoo_NoGoo},
        {"buffed on candy", QX_SURFACE_CANDY, false, ePowerup_Tumbelbuff, eGoo_NoGoo, ePowerup_Tumbelbuff,
         eGoo_NoGoo},
        {"goo on candy", QX_SURFACE_CANDY, false, ePowerup_None, eGoo_FilledWithGoo, ePowerup_None,
         eGoo_DrainingGoo},
        {"invincible on a ball", 0, true, ePowerup_Invincibility, eGoo_NoGoo, ePowerup_None, eGoo_NoGoo},
        {"absorbing on a ball", 0, true, ePowerup_None, eGoo_AbsorbingGoo, ePowerup_None, eGoo_DrainingGoo},
        {"hammer elsewhere", QX_SURFACE_GOO, false, ePowerup_Hammer, eGoo_NoGoo, ePowerup_Hammer, eGoo_NoGoo},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandOn(c.surface);
        // The link is what counts here, with no surface set in the ball rows. UpdateTrampoline, by
        // contrast, is tested below through bungeeBallActiveLink, so the two fields must not be
        // swapped.
        hero->bungeeBallLink = c.linkedBall ? Ball(ballStorage) : nullptr;
        hero->powerupState = hero->powerupModelState = c.powerup;
        hero->gooState = c.goo;
        hero->UpdateCandyAndBungeeBall();
        EXPECT_EQ(hero->powerupState, c.powerupAfter);
        EXPECT_EQ(hero->gooState, c.gooAfter);
    }
    hero->bungeeBallLink = nullptr;
}

// Two things end a bounce: ground support from anything but the trampoline itself, or an active
// bungee ball. Support is required for the first, so the hero in the air with no floor object is
// still bouncing, while a supported hero with no floor object has landed.
TEST_F(zQXPlayerUpdateTest, ATrampolineBounceEndsOnOtherSupportedGroundOrABungeeBallAndTellsTheTrampoline)
{
    xBase* trampoline = Object(QX_RTTID_TRAMPOLINE, 0x8100);
    trampoline->baseFlags |= XBASE_ENTITY;
    xBase* plain = Object(QX_RTTID_PLATFORM, 0x8101);
    int ballStorage = 0;
    constexpr uint32_t kBounceEnd = 0x2B22FDD3;
    const struct
    {
        const char* name;
        bool supported;
        xBase* floor;
        bool inBall;
        bool ends;
    } cases[] = {
        {"still in the air", false, nullptr, false, false},
        {"landed back on the trampoline", true, trampoline, false, false},
        {"landed elsewhere", true, plain, false, true},
        {"landed on no object", true, nullptr, false, true},
        {"caught by a bungee ball", false, nullptr, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        HeardEvents().clear();
        hero->activeTrampoline = true;
        hero->prevTrampoline = trampoline;
        // Only the support bit changes from row to row; the hero's other flags are left as they
        // were.
        hero->zPlayerFlags = c.supported ? (hero->zPlayerFlags | PLAYER_FLAG_GROUND_SUPPORT)
                                         : (hero->zPlayerFlags & ~PLAYER_FLAG_GROUND_SUPPORT);
        hero->floor_object = {c.floor ? FLOOR_XENT : FLOOR_UNKNOWN, c.floor};
        hero->bungeeBallActiveLink = c.inBall ? Ball(ballStorage) : nullptr;
        hero->UpdateTrampoline();
        EXPECT_EQ(hero->activeTrampoline, !c.ends);
        EXPECT_EQ(hero->prevTrampoline, c.ends ? nullptr : trampoline);
        // The whole list of heard events is compared, so an ending bounce must send exactly one
        // event, from the hero to the trampoline, and a continuing one must send none.
        const std::vector<Heard> told =
            c.ends ? std::vector<Heard>{{hero, trampoline, kBounceEnd}} : std::vector<Heard>{};
        EXPECT_EQ(HeardEvents(), told);
    }
    // Without a trampoline last bounced on, the bounce just ends.
    HeardEvents().clear();
    // prevTrampoline is only the address for the farewell event. The bounce has to end without it,
    // and no event may go out to a null receiver.
    hero->activeTrampoline = true;
    hero->prevTrampoline = nullptr;
    hero->UpdateTrampoline();
    EXPECT_FALSE(hero->activeTrampoline);
    EXPECT_TRUE(HeardEvents().empty());
    hero->bungeeBallActiveLink = nullptr;
}

TEST_F(zQXPlayerUpdateTest, StandingOnARollingBombMountsItAndLeavingItWaitsHalfASecondBeforeTheNext)
{
    int bombStorage = 0, puckStorage = 0;
    xBase* bombBody = Object(QX_RTTID_PROJECTILE_ASSET, 0x8200);
    xBase* puckBody = Object(QX_RTTID_PROJECTILE_ASSET, 0x8201);
    // The two integers lend their addresses as identities; nothing reads them as projectiles. Bomb
    // and puck bodies have the same object type, so the hero can tell them apart only through the
    // projectile type.
    projectiles.bodies = {{bombBody, Bomb(bombStorage)}, {puckBody, Bomb(puckStorage)}};
    projectiles.types = {{Bomb(bombStorage), QX_BOMBNPC}, {Bomb(puckStorage), QX_PUCK}};
    const struct
    {
        const char* name;
        xBase* floor;
        QXPowerupState powerup;
        QXGooFilledState goo;
        float timer;
        bool mounts;
    } cases[] = {
        {"on a bomb", bombBody, ePowerup_None, eGoo_NoGoo, 0.0f, true},
        {"buffed on a bomb", bombBody, ePowerup_Tumbelbuff, eGoo_NoGoo, -0.2f, true},
        {"on a puck", puckBody, ePowerup_None, eGoo_NoGoo, 0.0f, false},
        {"with a power-up", bombBody, ePowerup_Spin, eGoo_NoGoo, 0.0f, false},
        {"in goo", bombBody, ePowerup_None, eGoo_DrainingGoo, 0.0f, false},
        {"too soon after the last", bombBody, ePowerup_None, eGoo_NoGoo, 0.3f, false},
        {"on nothing", nullptr, ePowerup_None, eGoo_NoGoo, 0.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        world.log.clear();
        hero->bombLink = nullptr;
        hero->floor_object = {c.floor ? FLOOR_XBASE : FLOOR_UNKNOWN, c.floor};
        hero->powerupState = c.powerup;
        hero->gooState = c.goo;
        hero->bombMountTimer = c.timer;
        hero->UpdateBombMount(0.1f);
        EXPECT_EQ(hero->bombLink, c.mounts ? Bomb(bombStorage) : nullptr);
        EXPECT_EQ(world.log, c.mounts ? std::vector<std::string>{"mount"} : std::vector<std::string>{});
    }

    // Mounted and attached, the hero leaves the bomb's tolerance: it gets off,
    // measured from its offset on the bomb, and waits 0.5 s.
    hero->powerupState = ePowerup_None;
    hero->gooState = eGoo_NoGoo;
    hero->floor_object = {FLOOR_XBASE, bombBody};
    hero->bombLink = Bomb(bombStorage);
    hero->bombMountTimer = 0.0f;
    hero->Model()->Mat.pos = {4, 5, 6};
    hero->bombRollOffset = {1, 1, 1};
    world.log.clear();
    world.withinMovement = false;
    // The tolerance answer is already false here, yet the hero keeps its bomb: in mount state 1
    // leaving the tolerance has no effect, and only state 2 lets it throw the hero off.
    world.mountState = 1; // still mounting: held on
    hero->UpdateBombTolerance();
    EXPECT_EQ(hero->bombLink, Bomb(bombStorage));
    world.mountState = 2;
    world.withinMovement = true;
    hero->UpdateBombTolerance();
    EXPECT_EQ(hero->bombLink, Bomb(bombStorage)) << "within the tolerance";
    world.withinMovement = false;
    hero->UpdateBombTolerance();
    // The expected point is (4, 5, 6) - (1, 1, 1) = (3, 4, 5). Without taking the offset away, a
    // hero standing off the bomb's center would be judged too far from it.
    ExpectVec(world.asked, {3, 4, 5}, "the model position less the offset");
    EXPECT_EQ(hero->bombLink, nullptr);
    EXPECT_EQ(hero->bombMountTimer, 0.5f);
    EXPECT_EQ(world.log, std::vector<std::string>{"unmount"});

    // Still standing on the bomb, the hero mounts it again once the 0.5 s are over.
    int frames = 0;
    // The step 0.125 is exact in binary, so four frames bring 0.5 to exactly 0. The frame that
    // reaches 0 does not mount yet, which makes five. The limit of 20 keeps a failure from looping
    // forever.
    while (!hero->bombLink && frames < 20)
    {
        hero->UpdateBombMount(0.125f);
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "four frames count the 0.5 s down, the fifth mounts";
}

TEST_F(zQXPlayerUpdateTest, TheLowHealthSoundPlaysBelowOneHitPointAndPausesWithTheControls)
{
    xBase* loop = Object(0x40, 0x8300);
    hero->nearDeathSound = loop;
    hero->SetMaximumHitPoints(4.0f);
    const struct
    {
        float hp;
        bool playing;
    } steps[] = {{3.0f, false}, {1.0f, true}, {0.5f, true}, {1.00001f, true}, {2.0f, false}, {1.0f, true}};
    for (const auto& s : steps)
    {
        hero->SetCurrentHitPoints(s.hp);
        hero->UpdateNearDeathSound();
        EXPECT_EQ(sound.playing[loop], s.playing) << s.hp;
    }
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"play", "stop", "play"})) << "started and stopped once each";

    // Control off pauses the playing loop, control on resumes it.
    sound.calls.clear();
    // Turning control off pauses the loop only if it is playing. The first ControlOn finds it
    // paused and resumes it; the second finds nothing paused and must not issue another command.
    Send(hero, Util::EventId("ControlOff"));
    Send(hero, Util::EventId("ControlOn"));
    Send(hero, Util::EventId("ControlOn"));
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"pause", "unpause"}));
    // The state is changed directly and not through a call, so the log keeps its two entries and
    // any further command would show as a third.
    sound.playing[loop] = false;
    Send(hero, Util::EventId("ControlOff"));
    EXPECT_EQ(sound.calls.size(), 2u) << "a silent loop is not paused";

    // Without a loop nothing plays.
    hero->nearDeathSound = nullptr;
    hero->UpdateNearDeathSound();
    EXPECT_EQ(sound.calls.size(), 2u);
}

TEST_F(zQXPlayerUpdateTest, ContinuousEffectsStartOnceWhileWishedForAndGoBackToTheirPools)
{
    hero->invincibilityFXScript = Script(0x8400);
    hero->invincibilityMovingFXScript = Script(0x8401);
    hero->smokeTrailFXScript = Script(0x8402);
    hero->breathFXScript = Script(0x8403);

    hero->invincibilityFXEnabled = true;
    // The squared speed is 0.36 + 0.64 = 1, enough for the moving variant. Two updates follow,
    // because a running effect must be kept by its spawn pointer and not started again on the next
    // frame.
    hero->frame->vel = {0.6f, 0.0f, 0.8f}; // squared speed 1: moving
    hero->UpdateContinuousFX();
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.StartedPools(),
              (std::vector<std::string>{"TumbelZunt_Invincibility", "TumbelZunt_InvincibilityMoving"}))
        << "each once";
    for (const Effects::Started& s : effects.started)
    {
        EXPECT_TRUE(s.attached) << s.pool;
        EXPECT_FALSE(s.oneShot) << s.pool;
    }
    EXPECT_EQ(effects.started[0].script, reinterpret_cast<xBase*>(hero->invincibilityFXScript));

    // Slower, the moving variant goes back; faster again it returns.
    hero->frame->vel = {0.5f, 0.0f, 0.5f};
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.returned, std::vector<std::string>{"TumbelZunt_InvincibilityMoving"});
    EXPECT_EQ(hero->invincibilityMovingFXSpawnPt, nullptr);
    // Speed straight down counts as well: the squared length of the full velocity is 4. The third
    // start is the moving variant alone, since the plain one has been running throughout.
    hero->frame->vel = {0.0f, -2.0f, 0.0f};
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.started.size(), 3u);

    // Stopping clears the wish as well as giving back both copies, the plain one before the moving
    // one. If the flag stayed set, the next update would start them again at once.
    hero->StopInvincibilityFX();
    EXPECT_FALSE(hero->invincibilityFXEnabled);
    EXPECT_EQ(effects.returned, (std::vector<std::string>{"TumbelZunt_InvincibilityMoving", "TumbelZunt_Invincibility",
                                                          "TumbelZunt_InvincibilityMoving"}));
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.started.size(), 3u) << "no longer wished for";

    // The smoke trail and the breath, each with its own stop.
    effects.started.clear();
    effects.returned.clear();
    hero->smokeTrailFXEnabled = hero->breathFXEnabled = true;
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.StartedPools(), (std::vector<std::string>{"TumbelZunt_Smoke_Trail", "TumbelZunt_Breath"}));
    hero->StopSmokeTrailFX();
    hero->StopBreathFX();
    EXPECT_FALSE(hero->smokeTrailFXEnabled || hero->breathFXEnabled);
    EXPECT_EQ(effects.returned, (std::vector<std::string>{"TumbelZunt_Smoke_Trail", "TumbelZunt_Breath"}));

    // An empty pool starts nothing now and is asked again next frame; a
    // missing script is never played.
    effects.started.clear();
    hero->smokeTrailFXEnabled = true;
    // With the pool empty the wish has to stay set and no spawn pointer may be stored, or the next
    // frame would take the effect for running and never ask again.
    effects.empty = true;
    hero->UpdateContinuousFX();
    EXPECT_TRUE(effects.started.empty());
    effects.empty = false;
    hero->UpdateContinuousFX();
    EXPECT_EQ(effects.StartedPools(), std::vector<std::string>{"TumbelZunt_Smoke_Trail"});
    hero->breathFXScript = nullptr;
    hero->breathFXEnabled = true;
    hero->UpdateContinuousFX();
    // The count stays at 1 for two reasons: the smoke trail is already running, and the breath is
    // wished for but has no script.
    EXPECT_EQ(effects.started.size(), 1u);

    // The scene's reset stops the invincibility (both copies) and the smoke trail.
    hero->invincibilityFXEnabled = true;
    // The velocity is still the downward 2 from before, so this update starts both invincibility
    // copies, and the reset has to return both of them along with the smoke trail.
    hero->UpdateContinuousFX();
    effects.returned.clear();
    hero->Reset();
    EXPECT_FALSE(hero->invincibilityFXEnabled || hero->smokeTrailFXEnabled);
    EXPECT_EQ(effects.returned, (std::vector<std::string>{"TumbelZunt_Invincibility", "TumbelZunt_InvincibilityMoving",
                                                          "TumbelZunt_Smoke_Trail"}));
}

TEST_F(zQXPlayerUpdateTest, OneShotEffectsPlayOnTheModelOrAtAPlaceAndReturnByThemselves)
{
    hero->bungeeBallBreakFreeFXScript = Script(0x8500);
    hero->bungeeBallHitObjectFXScript = Script(0x8501);
    hero->losePowerupFXScript = Script(0x8502);
    hero->nullAttackFXScript = Script(0x8503);
    hero->PlayBungeeBallBreakFreeFX();
    hero->PlayBungeeBallHitObjectFX();
    hero->PlayLosePowerupFX();
    hero->PlayNullAttackFX({1, 2, 3});
    const struct
    {
        const char* pool;
        FX::zFXSpawn* script;
        bool attached;
    } want[] = {
        {"TumbelZunt_BungeeBreakFree", hero->bungeeBallBreakFreeFXScript, true},
        {"TumbelZunt_BungeeHitObject", hero->bungeeBallHitObjectFXScript, true},
        {"TumbelZunt_LosePowerup", hero->losePowerupFXScript, true},
        {"TumbelZunt_NullAttack", hero->nullAttackFXScript, false},
    };
    // This has to stop the test on failure, because the loop and the check after it index the list
    // up to entry 3.
    ASSERT_EQ(effects.started.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i)
    {
        EXPECT_EQ(effects.started[i].pool, want[i].pool);
        EXPECT_EQ(effects.started[i].script, reinterpret_cast<xBase*>(want[i].script)) << want[i].pool;
        EXPECT_EQ(effects.started[i].attached, want[i].attached) << want[i].pool;
        EXPECT_TRUE(effects.started[i].oneShot) << want[i].pool;
    }
    ExpectVec(effects.started[3].at, {1, 2, 3}, "the null attack's place");

    // Without a script, or with an empty pool, nothing plays.
    effects.started.clear();
    // The two refusals are tested apart: the missing script while the pools still have copies, and
    // the empty pool while the scripts are present.
    hero->losePowerupFXScript = nullptr;
    hero->PlayLosePowerupFX();
    effects.empty = true;
    hero->PlayBungeeBallBreakFreeFX();
    hero->PlayNullAttackFX({});
    EXPECT_TRUE(effects.started.empty());
}

// The splash depends on surviving. With 5 hit points and 3 damage the hero is knocked back to
// safety and splashes, but if it had already been bounced back once the touch is lethal and
// nothing splashes. Surface type 12 damages too, yet has no splash of its own.
TEST_F(zQXPlayerUpdateTest, DamagingGoundSplashesGooOrAcidWhenItKnocksTheHeroToSafety)
{
    ASSERT_NE(zSceneGravity(), 0.0f) << "the knock to safety arcs under gravity";
    hero->gooSplashFXScript = Script(0x8600);
    hero->acidSplashFXScript = Script(0x8601);
    hero->Model()->Mat.pos = {2, 0, 1};
    const struct
    {
        const char* name;
        uint32_t surface;
        int32_t bounced; // bouncedBackToSafety before
        std::vector<std::string> pools;
    } cases[] = {
        {"goo", QX_SURFACE_GOO, 0, {"TumbelZunt_GooSplash"}},
        {"acid", QX_SURFACE_ACID, 0, {"TumbelZunt_AcidSplash"}},
        {"other damaging ground", 12, 0, {}},
        {"the lethal second touch", QX_SURFACE_GOO, 1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        effects.started.clear();
        hero->SetMaximumHitPoints(5.0f);
        hero->SetCurrentHitPoints(5.0f);
        // The hit type and timer left by the previous row are cleared, so each row meets the
        // ground as a fresh hit.
        hero->currentHitType = eHitType_None;
        hero->hitTimer = 0.0f;
        hero->bouncedBackToSafety = c.bounced;
        StandOn(c.surface);
        // What makes the ground damaging is this amount and not the surface type; the type only
        // selects which splash is played.
        ground.InstantDamageAmount = 3.0f;
        hero->UpdateDamagingGround();
        EXPECT_EQ(effects.StartedPools(), c.pools);
        for (const Effects::Started& s : effects.started)
        {
            EXPECT_FALSE(s.attached);
            EXPECT_TRUE(s.oneShot);
            ExpectVec(s.at, {2, 0, 1}, "at the model");
        }
    }
}

// A flung ball is checked against the movement tolerance and turned back, a held one against the
// hold tolerance and released. The log fixes the order: the return comes before the cords are
// drawn, and the yaw is set last, even in the frame that releases. A flattened ball, or one that
// is not the linked one, is left alone.
TEST_F(zQXPlayerUpdateTest, TheRiddenBallTurnsBackOffItsFlingPathAndLetsGoOutsideItsHold)
{
    int ballStorage = 0, otherStorage = 0;
    hero->bungeeBallHitObjectFXScript = Script(0x8700);
    hero->Model()->Mat.pos = {1, 2, 3};
    hero->bungeeBallOffset = {0, 1, 0};
    hero->frame->rot.angle = 0.75f;
    const struct
    {
        const char* name;
        bool linked; // the ridden ball is the linked one
        bool flattened, flinging, withinMovement, withinHold;
        std::vector<std::string> log;
        bool hitEffect;
    } cases[] = {
        {"flung off its path", true, false, true, false, true, {"return", "cords", "yaw"}, true},
        {"flung on its path", true, false, true, true, true, {"cords", "yaw"}, false},
        {"held out of reach", true, false, false, true, false, {"release", "yaw"}, false},
        {"held", true, false, false, true, true, {"yaw"}, false},
        {"flattened", true, true, true, false, false, {}, false},
        {"another ball linked", false, false, true, false, false, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        world.log.clear();
        effects.started.clear();
        // Reset so that the 0.75 checked below must have been set by this row and not by an
        // earlier one.
        world.yaw = 0.0f;
        hero->bungeeBallActiveLink = Ball(ballStorage);
        hero->bungeeBallLink = c.linked ? Ball(ballStorage) : Ball(otherStorage);
        world.flattened = c.flattened;
        world.flinging = c.flinging;
        world.withinMovement = c.withinMovement;
        world.withinHold = c.withinHold;
        hero->UpdateBungeeBallTolerance();
        EXPECT_EQ(world.log, c.log);
        EXPECT_EQ(effects.StartedPools(),
                  c.hitEffect ? std::vector<std::string>{"TumbelZunt_BungeeHitObject"} : std::vector<std::string>{});
        if (!c.log.empty())
        {
            EXPECT_FLOAT_EQ(world.yaw, 0.75f) << "the frame's rotation angle";
            // The expected point is (1, 2, 3) - (0, 1, 0) = (1, 1, 3), the place on the ball that
            // the hero's offset is counted from.
            ExpectVec(world.asked, {1, 1, 3}, "the model position less the offset");
        }
    }
    hero->bungeeBallActiveLink = hero->bungeeBallLink = nullptr;
}

TEST_F(zQXPlayerUpdateTest, TheEndUpdateReadsTheProxyBackUnlessInCheatModeAndRunsItsSteps)
{
    // Without a proxy the read-back finds no velocity of its own: what is left
    // is the momentumless push taken out again, kept whole on a trampoline.
    // In cheat mode the frame's velocity is the common player's (dropped).
    hero->invincibilityFXScript = Script(0x8800);
    hero->invincibilityFXEnabled = true;
    hero->trampolineLink = Object(QX_RTTID_TRAMPOLINE, 0x8801);
    for (bool cheat : {false, true})
    {
        hero->cheatMode = cheat;
        hero->frame->vel = {0.1f, 0.0f, 0.0f};
        // The push is negative, so taking it out of a read-back velocity of 0 gives 0 - (-0.05) =
        // +0.05. In cheat mode the expected result is 0, neither the 0.1 set above nor the 0.05.
        hero->accumulatedExternalMomentumlessVelocity = {-0.05f, 0.0f, 0.0f};
        hero->DefaultEndUpdate(1.0f / 60);
        EXPECT_NEAR(hero->frame->vel.x, cheat ? 0.0f : 0.05f, 1e-6f) << "cheat " << cheat;
    }
    hero->cheatMode = false;
    hero->trampolineLink = nullptr;
    // The list covers both passes of the loop, so the effect has started once and was kept by the
    // second update. The speed is too low for the moving variant, which also has no script here.
    EXPECT_EQ(effects.StartedPools(), std::vector<std::string>{"TumbelZunt_Invincibility"}) << "the effects step";
}

TEST_F(zQXPlayerUpdateTest, TheBeginUpdateClearsTheFramesCapAndForgetsTheStairStepOffTheFloor)
{
    hero->maxSpeed = 3.0f;
    hero->stairClimbLastHeight = 0.2f;
    hero->accumulatedExternalMomentumlessVelocity = {1, 2, 3};
    hero->DefaultBeginUpdate(1.0f / 60);
    EXPECT_EQ(hero->maxSpeed, 0.0f);
    ExpectVec(hero->accumulatedExternalMomentumlessVelocity, {0, 0, 0}, "cleared");
    // Without a proxy the floor test finds no contact.
    ASSERT_FALSE(hero->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT);
    EXPECT_EQ(hero->stairClimbLastHeight, 1e38f);
}

TEST_F(zQXPlayerUpdateTest, TheMiddleUpdateRunsItsStepsInOrder)
{
    // One frame on quicksand with goo, a deferred look, a hit and a low-health
    // loop: each step has run once.
    xBase* loop = Object(0x40, 0x8900);
    hero->nearDeathSound = loop;
    StandOn(QX_SURFACE_QUICKSAND);
    hero->gooState = eGoo_AbsorbingGoo;
    hero->invincibilityFXEnabled = true; // the plain look put on stops it
    // The deferred swap puts on the plain look, and that in turn clears the invincibility flag set
    // above. Both checks below therefore rest on this one step having run.
    hero->powerupPerformDeferredModelSwap = true;
    hero->hitTimer = 1.0f;
    hero->SetCurrentHitPoints(1.0f);
    // One frame of 0.1 s brings the height from -0.5 to -0.3, that is 0.2 closer to 0 and not yet
    // there.
    hero->spinPowerupFloatHeight = -0.5f;
    hero->DefaultUpdate(0.1f);
    EXPECT_TRUE(hero->hitBlinkRed);
    EXPECT_FALSE(hero->powerupPerformDeferredModelSwap);
    EXPECT_FALSE(hero->invincibilityFXEnabled) << "the look put on";
    EXPECT_EQ(hero->gooState, eGoo_DrainingGoo) << "quicksand drains";
    EXPECT_TRUE(sound.playing[loop]);
    EXPECT_NEAR(hero->spinPowerupFloatHeight, -0.3f, 1e-5f) << "the hover eases back to 0";
}

TEST_F(zQXPlayerUpdateTest, TheSpinTurnsItsBoneAgainstTheBodysTurnOnlyWhileItRuns)
{
    SpinAttack spin;
    hero->actionManager.Add(hero, &spin);
    // Indices run from 0 to 80, so 81 is the smallest count that includes bone 80. All bones start
    // alike, which makes any change to a neighbor visible.
    std::vector<Math::Matrix43> bones(81);
    xMat4x3 original{};
    original.left = {1, 0, 0};
    original.up = {0, 1, 0};
    original.at = {0, 0, 1};
    original.pos = {0.5f, 1.0f, 0.0f};
    for (Math::Matrix43& bone : bones)
        xMat4x3ToNGMatrix(bone, &original);
    auto bone80 = [&] {
        xMat4x3 m;
        xMat4x3FromNGMatrix(&m, bones[80]);
        return m;
    };

    // Not spinning: the bone stays.
    spin.rotationOffset = 0.3f;
    hero->ApplySpinBoneModification(nullptr, bones.data(), nullptr, nullptr, nullptr, 81);
    ExpectVec(bone80().at, {0, 0, 1}, "not while another action runs");

    // Spinning while the body turns 0.2: the bone turns by 0.3 - 0.2 = 0.1
    // about its up axis, which is kept for the next frame.
    hero->actionManager.SetCurrentAction(&spin);
    // The body's turn is the difference between the two angles, 1.2 - 1.0 = 0.2. The bone takes
    // that out of its offset so that the spin does not add the body's turn on top.
    hero->frame->oldrot.angle = 1.0f;
    hero->frame->rot.angle = 1.2f;
    hero->ApplySpinBoneModification(nullptr, bones.data(), nullptr, nullptr, nullptr, 81);
    EXPECT_NEAR(spin.rotationOffset, 0.1f, 1e-5f);
    xMat3x3 turn;
    // The bone starts with the identity rotation, so its own up axis is the y axis and a plain
    // turn of 0.1 about y gives the expected vectors.
    xMat3x3RotY(&turn, 0.1f);
    ExpectVec(bone80().left, turn.left, "left turned");
    ExpectVec(bone80().at, turn.at, "forward turned");
    ExpectVec(bone80().up, {0, 1, 0}, "about its own up axis");
    ExpectVec(bone80().pos, original.pos, "in place");
    xMat4x3 bone79;
    xMat4x3FromNGMatrix(&bone79, bones[79]);
    ExpectVec(bone79.at, {0, 0, 1}, "only bone 80");

    // A model without bone 80 keeps its bones and the offset.
    hero->ApplySpinBoneModification(nullptr, bones.data(), nullptr, nullptr, nullptr, 80);
    EXPECT_NEAR(spin.rotationOffset, 0.1f, 1e-5f);
    // The local double is about to go out of scope. The hero is first moved to another action and
    // then given back its own spin attack, so the manager keeps no pointer to the destroyed one.
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_IDLE));
    hero->actionManager.Add(hero, &hero->actions.spinAttack);
}

TEST_F(zQXPlayerUpdateTest, FacingTheCameraTurnsTheFrameByTheAngleToTheCameraOnTheRightSide)
{
    World::xOGModel* model = hero->Model();
    model->Mat.left = {1, 0, 0};
    model->Mat.up = {0, 1, 0};
    model->Mat.at = {0, 0, 1};
    xMat4x3& cam = zViewportGetCamera(0).camGroup.mat;
    // The camera's pitch must not matter: reversing the forward and leaving out its height gives
    // (0, 0, -1), although the camera looks down by 0.6.
    cam.at = {0, -0.6f, 0.8f}; // looking along +z and down: facing it is -z
    // Wanted: the camera's reversed forward (0, 0, -1) turned by the angle;
    // the turn is its angle to the model's forward, toward the right axis.
    const struct
    {
        float angle;
        float turn; // added to the frame's delta rotation
    } cases[] = {
        {0.0f, -PI},       // facing the camera is a half turn
        {PI, 0.0f},        // already facing away from it
        {PI / 2, -PI / 2}, // wanted (-1, 0, 0): away from the right axis
        {-PI / 2, PI / 2}, // wanted (1, 0, 0): toward it
    };
    for (const auto& c : cases)
    {
        // Starting from 0.25 shows that the turn is added to a rotation already waiting in the
        // frame and does not replace it. The mode is cleared so that the rotation flag must come
        // from this call.
        hero->frame->drot.angle = 0.25f;
        hero->frame->mode = 0;
        hero->SetFaceCamera(c.angle);
        EXPECT_NEAR(hero->frame->drot.angle, 0.25f + c.turn, 2e-3f) << c.angle;
        EXPECT_TRUE(hero->frame->mode & XENT_FRAME_ROT) << c.angle;
    }
}

TEST_F(zQXPlayerUpdateTest, StoryMomentsKeepTheCustomAnimationEventsFromAPersonDrivenHero)
{
    constexpr uint32_t kStop = 0x5156FF3B;
    const struct
    {
        bool story;
        bool stopped; // the common custom animation got the stop
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        stories.active = c.story;
        // Cleared for each row, because the flag would otherwise still be set from the row without
        // a story moment.
        hero->actions.customAnim.stop = false;
        Send(hero, kStop);
        EXPECT_EQ(hero->actions.customAnim.stop, c.stopped) << "story moment " << c.story;
    }
    stories.active = false;
}

TEST_F(zQXPlayerUpdateTest, PlayerLookAtTurnsTheHeroTowardALiveEntityOnly)
{
    constexpr uint32_t kLookAt = Util::EventId("Player Look At");
    PlayerTests::zTestPlayer* other = MakePlayer(1);
    // The offset has length 5, so the normalized direction expected below is (3/5, 0, 4/5) = (0.6,
    // 0, 0.8).
    other->Model()->Mat.pos = hero->Model()->Mat.pos + xVec3{3, 0, 4};
    // A record that is loaded but stands for no live object.
    constexpr uint64_t kLoadedOnly = 0xA301;
    assets.Record(kLoadedOnly, "Counter", {{"base", {{"id", kLoadedOnly}, {"baseFlags", 1}}}});
    const struct
    {
        const char* name;
        uint64_t id;
        bool turns;
    } cases[] = {
        {"a live entity", 0x5001, true},
        {"a loaded record only", kLoadedOnly, false},
        {"nothing", 0xDEAD, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        hero->shouldTurnToFace = false;
        // The id goes out as a full 64-bit value. It has to resolve to a live object: neither a
        // record that is merely loaded nor an unknown id may set the turn.
        Send(hero, kLookAt, c.id);
        EXPECT_EQ(hero->shouldTurnToFace, c.turns);
        if (c.turns)
        {
            ExpectVec(hero->turnToFaceDir, {0.6f, 0.0f, 0.8f}, "toward it");
            // The speed is four times pi.
            EXPECT_FLOAT_EQ(hero->turnToFaceSpeed, 12.566371f);
            EXPECT_FALSE(hero->allowTurnToFaceAbort);
        }
    }
}

TEST_F(zQXPlayerUpdateTest, TheNullAttackInterruptsOnlyTheRunningSpinAndPlaysItsEffectThere)
{
    constexpr uint32_t kNullAttack = 0x9D9D3842;
    hero->nullAttackFXScript = Script(0x8A00);
    SpinAttack spin;
    hero->actionManager.Add(hero, &spin);
    // The spin is registered but not current, so this shows that the event checks the running
    // action and not just whether the hero has a spin attack.
    Send(hero, kNullAttack, 1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(spin.nullInterrupt) << "not spinning";
    EXPECT_TRUE(effects.started.empty());

    hero->actionManager.SetCurrentAction(&spin);
    Send(hero, kNullAttack, 1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(spin.nullInterrupt);
    ASSERT_EQ(effects.StartedPools(), std::vector<std::string>{"TumbelZunt_NullAttack"});
    ExpectVec(effects.started[0].at, {1, 2, 3}, "where it was nullified");
    hero->actionManager.SetCurrentAction(hero->actionManager.GetAction(QX_ACTION_IDLE));
    hero->actionManager.Add(hero, &hero->actions.spinAttack);
}

TEST_F(zQXPlayerUpdateTest, SingleCustomAnimationRequestsReachTheActionAndTheStopWaitsForIt)
{
    constexpr uint32_t kPlay = 0xF488F399, kStop = 0x47B123E3;
    SingleCustomAnim custom;
    hero->actionManager.Add(hero, &custom);
    // The first field selects the kind: 0 plays the animation with the 64-bit id, 1 takes an entry
    // from the package with that id. The last field is the entry and is used only for packages,
    // where 3 becomes index 2.
    Send(hero, kPlay, int32_t{0}, int32_t{0}, uint64_t{0xABC}, int32_t{0});
    Send(hero, kPlay, int32_t{1}, int32_t{0}, uint64_t{0xDEF}, int32_t{3});
    EXPECT_EQ(custom.requests, (std::vector<std::string>{"anim " + std::to_string(0xABC),
                                                          "package " + std::to_string(0xDEF) + " 2"}))
        << "the package's entries are counted from 1";
    // The stop is kept even while no custom animation plays.
    ASSERT_NE(hero->CurrentActionID(), QX_ACTION_SINGLE_CUSTOM_ANIM);
    Send(hero, kStop);
    EXPECT_TRUE(custom.stopAnimation);
    // A request without its fields asks nothing.
    Send(hero, kPlay, int32_t{1});
    EXPECT_EQ(custom.requests.size(), 2u);
    hero->actionManager.Add(hero, &hero->actions.singleCustomAnim);
}

// The two bytes act independently: the first plays the effect, the second turns the ball back.
// Both need a fling in progress and the active ball to be the linked one, so no link, or a link to
// another ball, makes the hit count for nothing.
TEST_F(zQXPlayerUpdateTest, ABungeeBallHitDuringAFlingTurnsTheBallBackAndPlaysTheHitEffectAsAsked)
{
    constexpr uint32_t kBallHit = 0x3F8F018C;
    int ballStorage = 0;
    hero->bungeeBallHitObjectFXScript = Script(0x8B00);
    int otherStorage = 0;
    hero->bungeeBallActiveLink = Ball(ballStorage);
    const struct
    {
        bool flinging;
        zBungeeBall* linked; // the ball that holds the hero now
        uint8_t effect, turnBack;
        std::vector<std::string> log;
        size_t effects;
    } cases[] = {
        {true, Ball(ballStorage), 1, 1, {"return"}, 1}, {true, Ball(ballStorage), 0, 1, {"return"}, 0},
        {true, Ball(ballStorage), 1, 0, {}, 1},         {false, Ball(ballStorage), 1, 1, {}, 0},
        {true, nullptr, 1, 1, {}, 0},                   {true, Ball(otherStorage), 1, 1, {}, 0},
    };
    for (const auto& c : cases)
    {
        world.log.clear();
        effects.started.clear();
        world.flinging = c.flinging;
        hero->bungeeBallLink = c.linked;
        Send(hero, kBallHit, c.effect, c.turnBack);
        EXPECT_EQ(world.log, c.log) << int(c.effect) << int(c.turnBack);
        EXPECT_EQ(effects.started.size(), c.effects) << int(c.effect) << int(c.turnBack);
    }
    hero->bungeeBallActiveLink = hero->bungeeBallLink = nullptr;
}

} // namespace
} // namespace QXPlayerUpdateTests
