// The villain's body: fading in and out over 0.9 s (a fade under way finishes
// first, the scale never below 0.01), the shown state while fading, the hover
// spots beside the hero, the mirrored side taken when the hover spot is
// blocked and kept until it is the closer one, the hover motion (none for a
// frame too short to divide by), and the limited turn toward a look target.
#include "Game/Players/zGrumwickPlayer.h"

#include "Core/x/xGameServices.h"
#include "Shared/Assets/BigEndian.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zGrumwickPlayerTest {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kEps = 1e-4f;

xMat4x3 Facing(float yaw, const xVec3& pos = {})
{
    xMat4x3 m{};
    xMat3x3RotY(&m, yaw);
    m.pos = pos;
    return m;
}

TEST(GrumwickAppearance, FadesInAndOutOverNineTenthsOfASecondAndNeverScalesBelowAHundredth)
{
    zGrumwickAppearance a;
    EXPECT_EQ(a.Shown(GRUMWICK_Idle), GRUMWICK_Hidden);
    EXPECT_EQ(a.Scale(), 0.01f);
    int frames = 0;
    bool appearedOnce = false;
    while (a.appearBlend < 1.0f && frames < 200)
    {
        const bool justAppeared = a.Update(true, kDt);
        EXPECT_EQ(justAppeared, frames == 0) << "frame " << frames;
        appearedOnce |= justAppeared;
        ++frames;
        if (a.appearBlend < 1.0f)
        {
            EXPECT_EQ(a.Shown(GRUMWICK_Idle), GRUMWICK_Enter);
        }
        EXPECT_GE(a.Scale(), 0.01f);
    }
    EXPECT_TRUE(appearedOnce);
    EXPECT_NEAR(frames, 54, 1) << "0.9 s at 60 frames a second, give or take the sum's rounding";
    EXPECT_FALSE(a.appearing);
    EXPECT_EQ(a.Shown(GRUMWICK_Idle), GRUMWICK_Idle);
    EXPECT_EQ(a.Shown(GRUMWICK_ZapMiss), GRUMWICK_ZapMiss) << "the helper's answers other than Idle stand";

    frames = 0;
    while (a.visible && frames < 200)
    {
        a.Update(false, kDt);
        ++frames;
        EXPECT_GE(a.Scale(), 0.01f);
        if (a.visible)
        {
            EXPECT_EQ(a.Shown(GRUMWICK_Idle), GRUMWICK_Exit);
        }
    }
    EXPECT_NEAR(frames, 54, 1);
    EXPECT_EQ(a.appearBlend, 0.0f);
    EXPECT_EQ(a.Shown(GRUMWICK_Idle), GRUMWICK_Hidden);
}

TEST(GrumwickAppearance, AJoinWhileDisappearingLetsTheFadeOutFinishThenAppears)
{
    zGrumwickAppearance a;
    for (int i = 0; i < 60; ++i)
        a.Update(true, kDt);
    ASSERT_EQ(a.appearBlend, 1.0f);
    for (int i = 0; i < 10; ++i)
        a.Update(false, kDt);
    ASSERT_TRUE(a.disappearing);
    float last = a.appearBlend;
    int frames = 0;
    while (a.visible && frames < 200)
    {
        a.Update(true, kDt);
        EXPECT_LT(a.appearBlend, last) << "the fade-out goes on";
        last = a.appearBlend;
        ++frames;
    }
    EXPECT_EQ(a.appearBlend, 0.0f);
    EXPECT_TRUE(a.Update(true, kDt)) << "then it appears again";
    EXPECT_TRUE(a.appearing);
}

TEST(GrumwickHover, SpotsLieBesideTheHeroHigherWhileTheHeroIsInGoo)
{
    const struct
    {
        bool goo;
        xVec3 hover;
    } cases[] = {{false, {-0.45f, 1.0f, -0.25f}}, {true, {-0.45f, 1.9f, -0.7f}}};
    const xVec3 heroPos{10, 0, 5};
    for (const auto& c : cases)
    {
        zGrumwickHover h;
        h.PlaceSpots(Facing(0.0f), heroPos, c.goo, true, kDt);
        EXPECT_NEAR(xVec3::Distance(h.hover, heroPos + c.hover), 0.0f, kEps) << "goo " << c.goo;
        const xVec3 mirrored{-c.hover.x, c.hover.y, c.hover.z};
        EXPECT_NEAR(xVec3::Distance(h.mirror, heroPos + mirrored), 0.0f, kEps);
        EXPECT_NEAR(xVec3::Distance(h.appear, heroPos + xVec3{0, 0.75f, 0}), 0.0f, kEps);
    }
    // Turned half round the offsets turn with the hero; the height eases at 2 a second.
    zGrumwickHover h;
    h.PlaceSpots(Facing(3.14159265f), heroPos, false, true, kDt);
    EXPECT_NEAR(xVec3::Distance(h.hover, heroPos + xVec3{0.45f, 1.0f, 0.25f}), 0.0f, kEps);
    h.PlaceSpots(Facing(3.14159265f), heroPos, true, false, 0.1f);
    EXPECT_NEAR(h.yOffsetFromPlayer, 1.2f, kEps);
    EXPECT_NEAR(h.hover.y, 1.2f, kEps);
}

TEST(GrumwickHover, ABlockedSpotMovesItToTheMirrorWhichItKeepsUntilThatSideIsCloser)
{
    zGrumwickHover h;
    h.PlaceSpots(Facing(0.0f), {}, false, true, kDt);
    xVec3 pos = h.hover;
    h.ChooseSide(pos);
    ASSERT_FALSE(h.usingMirrorHoverPosition);
    h.velocity = {1, 0, 1};
    h.Probed(true, false);
    EXPECT_TRUE(h.forceHoverPosition);
    EXPECT_TRUE(h.usingMirrorHoverPosition);
    EXPECT_EQ(h.velocity.length(), 0.0f);
    // Forced, the farther mirror stays the target as it flies over.
    int frames = 0;
    for (; h.forceHoverPosition && frames < 600; ++frames)
    {
        h.ChooseSide(pos);
        EXPECT_EQ(h.target.x, h.mirror.x);
        if (h.forceHoverPosition)
        {
            EXPECT_GT((h.mirror - pos).length2(), (h.hover - pos).length2()) << "frame " << frames;
        }
        pos = h.Move(pos, kDt, false);
    }
    EXPECT_FALSE(h.forceHoverPosition) << "ended once the mirror is closer";
    EXPECT_GT(frames, 1);
    h.ChooseSide(pos);
    EXPECT_TRUE(h.usingMirrorHoverPosition);
    // Both spots blocked, or already forced: no change.
    h.Probed(true, true);
    EXPECT_FALSE(h.forceHoverPosition);
}

TEST(GrumwickHover, SettlesOnItsSpotAndTakesNoStepForAFrameTooShort)
{
    zGrumwickHover h;
    h.PlaceSpots(Facing(0.0f), {}, false, true, kDt);
    h.ChooseSide({});
    xVec3 pos{3, 0, 3};
    for (int i = 0; i < 300; ++i)
        pos = h.Move(pos, kDt, false);
    EXPECT_LT(xVec3::DistanceXZ(pos, h.target), 0.1f + kEps);
    EXPECT_EQ(pos.y, h.target.y);
    for (const float dt : {0.0f, 0.000009f})
    {
        const xVec3 far{5, 2, 5};
        const xVec3 kept = h.velocity;
        const xVec3 moved = h.Move(far, dt, false);
        EXPECT_EQ(moved.x, far.x) << "dt " << dt;
        EXPECT_EQ(moved.y, far.y);
        EXPECT_TRUE(std::isfinite(h.velocity.x) && h.velocity.x == kept.x);
    }
    EXPECT_EQ(xVec3::Distance(h.Move({7, 7, 7}, kDt, true), h.target), 0.0f) << "just appeared: on the spot";
    EXPECT_EQ(h.velocity.length(), 0.0f);
}

TEST(GrumwickRotate, TurnsAtMostTwoPiASecondAndTiltsAtMostTwoASecondToFortyFiveDegrees)
{
    const float tiltLimit = std::sin(3.14159265f / 4.0f);
    // Straight above: the forward's height climbs 2 a second and stops at sin 45 degrees.
    xMat4x3 m = Facing(0.0f);
    xMat3x3 out;
    for (int i = 0; i < 120; ++i)
    {
        const float before = m.at.y;
        zGrumwickRotateToLookAt(out, m, m.pos + xVec3{0, 10, 0}, kDt);
        EXPECT_LE(out.at.y - before, 2.0f * kDt + kEps);
        static_cast<xMat3x3&>(m) = out;
    }
    EXPECT_NEAR(m.at.y, tiltLimit, kEps);
    EXPECT_NEAR(m.left.y, 0.0f, kEps) << "no roll";
    EXPECT_NEAR(m.at.length(), 1.0f, kEps);

    // Behind: the yaw turns 2 pi x dt a frame until it faces the target.
    const struct
    {
        float dt, turned;
    } cases[] = {{0.1f, 6.28318531f * 0.1f}, {0.01f, 6.28318531f * 0.01f}, {1.0f, 3.14159265f}};
    for (const auto& c : cases)
    {
        const xMat4x3 start = Facing(0.0f);
        zGrumwickRotateToLookAt(out, start, xVec3{0.001f, 0, -10}, c.dt);
        const float yaw = std::atan2(out.at.x, out.at.z);
        EXPECT_NEAR(std::fabs(yaw), c.turned, 1e-3f) << "dt " << c.dt;
    }
}

TEST(GrumwickOwner, TheFirstHumanFrameAfterStartOrResetPlaysNoSoundALaterChangeDoes)
{
    constexpr uint32_t kNone = zGrumwickOwnerChange::kNoPort;
    const struct
    {
        bool isAI;
        uint32_t port;
        bool changed, showHud;
        uint32_t off, on;
        bool sound;
    } frames[] = {
        {false, 1, true, true, kNone, 1, false}, // human from the first frame: no sound
        {false, 1, false, false, kNone, kNone, false},
        {true, 1, true, false, 1, kNone, false}, // dropped: pointer off
        {true, 1, false, false, kNone, kNone, false},
        {false, 2, true, true, kNone, 2, true}, // a later join sounds
    };
    zGrumwickOwnerWatch watch;
    int i = 0;
    for (const auto& f : frames)
    {
        const zGrumwickOwnerChange c = watch.Update(f.isAI, f.port);
        EXPECT_EQ(c.changed, f.changed) << "frame " << i;
        if (c.changed)
        {
            EXPECT_EQ(c.showHud, f.showHud) << "frame " << i;
        }
        EXPECT_EQ(c.pointerOff, f.off) << "frame " << i;
        EXPECT_EQ(c.pointerOn, f.on) << "frame " << i;
        EXPECT_EQ(c.speakerSound, f.sound) << "frame " << i;
        ++i;
    }
    // A reset forgets the owner, not the port: the next human frame switches
    // nothing on the same port and plays no sound.
    watch.Reset();
    zGrumwickOwnerChange c = watch.Update(false, 2);
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.pointerOn, kNone);
    EXPECT_FALSE(c.speakerSound);
    // AI on the first frame after a reset, human later: that one sounds.
    watch.Reset();
    EXPECT_FALSE(watch.Update(true, 2).changed);
    c = watch.Update(false, 3);
    EXPECT_EQ(c.pointerOff, 2u);
    EXPECT_EQ(c.pointerOn, 3u);
    EXPECT_TRUE(c.speakerSound);
}

TEST(GrumwickEmitter, StaysFortyFiveDegreesFromItsRestAxis)
{
    const xVec3 axis{1, 0, 0};
    const float limit = std::cos(3.14159265f / 4.0f);
    const struct
    {
        xVec3 dir;
        bool moved;
    } cases[] = {
        {{0, 1, 0}, false},
        {{-1, 0, 0}, false},
        {{0.6f, 0.8f, 0}, false}, // 53 degrees off
        {{0.8f, 0.6f, 0}, true},  // 37 degrees off
        {{0.9f, 0, -0.43589f}, true},
        {{1, 0, 0}, true}, // along the axis: turned to a side all the same
    };
    for (const auto& c : cases)
    {
        xVec3 local = c.dir;
        EXPECT_EQ(zGrumwickConstrainEmitter(local, axis), c.moved) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
        EXPECT_NEAR(local.length(), 1.0f, kEps);
        EXPECT_LE(local.dot(axis), limit + kEps);
        if (c.moved)
        {
            EXPECT_NEAR(local.dot(axis), limit, kEps);
            // It leans the way it pointed.
            xVec3 side = c.dir - axis * c.dir.dot(axis);
            if (side.length2() > 0.0f)
            {
                EXPECT_GT(local.dot(side), 0.0f);
            }
        }
        else
        {
            EXPECT_EQ(xVec3::Distance(local, c.dir), 0.0f);
        }
    }
}

// Receives one talk-line event and reads it as the villain does.
class TalkListener final : public xBase
{
public:
    TalkListener() : xBase(nullptr)
    {
        baseFlags = XBASE_ENABLED;
        eventFunc = [](xBase*, xBase* to, uint32_t, Sext::EventAny* params) {
            auto* self = static_cast<TalkListener*>(to);
            self->read = zGrumwickReadTalkLine(params, self->line);
            return 1;
        };
    }

    bool Deliver(uint32_t kind, uint64_t id, uint32_t entry, uint32_t bytes)
    {
        unsigned char params[20] = {};
        Endian::StoreBig(params, kind);
        Endian::StoreBig(params + 8, id);
        Endian::StoreBig(params + 16, entry);
        read = false;
        line = {};
        zEntEvent(nullptr, 0, this, kEventGrumwickTalkLine, reinterpret_cast<Sext::EventAny*>(params), bytes, FE_NO);
        return read;
    }

    bool read = false;
    zGrumwickTalkLine line;
};

TEST(GrumwickTalkLine, ReadsAnAnimationOrAPackageEntryAndRefusesEntryZeroAndShortParameters)
{
    const struct
    {
        uint32_t kind;
        uint32_t entry, bytes;
        bool read, fromPackage;
        uint32_t index;
    } cases[] = {
        {0, 0, 16, true, false, 0},  // a raw animation needs no entry word
        {0, 7, 20, true, false, 0},
        {1, 1, 20, true, true, 0},   // entries count from 1
        {5, 3, 20, true, true, 2},
        {1, 0, 20, false, false, 0}, // entry 0 would ask for entry -1
        {1, 2, 16, false, false, 0}, // the entry word is missing
        {0, 0, 12, false, false, 0}, // the id is cut short
    };
    TalkListener listener;
    for (const auto& c : cases)
    {
        EXPECT_EQ(listener.Deliver(c.kind, 0x1122334455667788ull, c.entry, c.bytes), c.read)
            << "kind " << c.kind << " entry " << c.entry << " bytes " << c.bytes;
        if (!c.read)
            continue;
        EXPECT_EQ(listener.line.id, 0x1122334455667788ull);
        EXPECT_EQ(listener.line.fromPackage, c.fromPackage);
        EXPECT_EQ(listener.line.entry, c.index);
    }
}

} // namespace zGrumwickPlayerTest
