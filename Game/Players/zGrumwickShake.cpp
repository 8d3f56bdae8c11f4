// The shake of a grabbed enemy: gestures read from the remote and the shared
// state the enemy reads.
#include "Game/Players/zGrumwickShake.h"

#include "Game/Players/zPlayerInput.h"
#include "Schema/Sext/Control.h"

#include <algorithm>
#include <cmath>

// Turns accelerometer records into a swing direction and a shake rate, and moves a grabbed enemy's
// offset from such values. The two gestures filter the same records independently, and UpdateShake
// receives direction and rate as arguments. StartShake comes first, since UpdateShake builds on
// the state left by the frame before.
zGrumwickShakeManager g_grumwickShakeManager;
zGrumwickShakeManager g_shootingShakeManager;

namespace {

constexpr float kHalfPi = 1.57079633f;

float SignOf(float v)
{
    return v > 0.0f ? 1.0f : -1.0f; // zero counts as negative
}

} // namespace

// --- Shake manager -------------------------------------------------------------------

bool zGrumwickShakeManager::StartShake(xEnt* ent, const xVec3& lookAt)
{
    currentEnt = ent;
    // Replacing the whole state is what drops an earlier slam and the swing counts, because
    // UpdateShake only ever adds to them.
    currentShakeState = zGrumwickShakeState{};
    currentShakeState.lookAtPoint = lookAt;
    return true;
}

void zGrumwickShakeManager::UpdateShake(xEnt*, const xVec3& lookAt, float dt, const xVec2* shakeDir, xVec2& freq,
                                        bool slam)
{
    zGrumwickShakeState& s = currentShakeState;
    s.lookAtPoint = lookAt;
    if (slam)
        s.performSlam = true;

    xVec2 autoDir{};
    if (freq.x >= kAutoShakeFreq)
    {
        // A fast shaker gets a steady left-right shake: it reverses a moment
        // after the sideways motion has stopped.
        if (s.swingVel.x == 0.0f)
            s.autoShakeDelay += dt;
        // The first fast frame pushes at once; later ones wait for the sideways rest to exceed
        // 0.05 s. With dt 0.02 the delay runs 0.02, 0.04, 0.06, so the third resting frame
        // reverses.
        if (!s.performingAutoShake || s.autoShakeDelay > kAutoShakeReverse)
        {
            autoDir = s.swingPos.x < 0.0f ? xVec2{1.0f, 0.0f} : xVec2{-1.0f, 0.0f};
            shakeDir = &autoDir;
            s.autoShakeDelay = 0.0f;
            s.performingAutoShake = true;
        }
        else
        {
            // Between reversals the caller's direction is dropped, so it can't disturb the
            // automatic motion.
            shakeDir = nullptr;
        }
    }
    else
    {
        s.performingAutoShake = false;
        s.autoShakeDelay = 0.0f;
    }

    if (shakeDir)
    {
        // The swing snaps to its dominant axis.
        const bool horizontal = std::fabs(shakeDir->x) > std::fabs(shakeDir->y);
        // (0.8, -0.5) becomes (1, 0); equal components go to the y axis.
        const xVec2 snapped = horizontal ? xVec2{SignOf(shakeDir->x), 0.0f} : xVec2{0.0f, SignOf(shakeDir->y)};
        const xVec2 d = snapped - s.swingPos;
        // The squared distance must exceed 0.25, that is half a unit. At (0.9, 0) a push to (1, 0)
        // gives 0.01, so it is neither counted nor given a new velocity.
        if (d.length2() > 0.25f)
        {
            freq.x = std::min(freq.x, 2.0f);
            freq.y = std::min(freq.y, 2.0f);
            // From (-1, 0) to (1, 0) the distance is 2; with the rate capped at 2 the velocity is
            // 8 a second, a crossing of 0.25 s.
            s.swingVel = d * freq * 2.0f;
            if (horizontal)
                ++s.shakeCountX;
            else
                ++s.shakeCountY;
        }
    }

    s.swingPos.AddScale(s.swingVel, dt);
    if (std::sqrt(s.swingVel.length2()) <= 1e-5f)
        s.swingPos *= std::pow(0.5f, dt / 0.2f); // at rest it settles back, halving every 0.2 s
    const float reach = std::sqrt(s.swingPos.length2());
    if (reach >= 1.0f)
    {
        // Pulled back onto the unit circle and stopped. The zero velocity lets the automatic delay
        // build up and the settling begin on later frames.
        s.swingPos *= 1.0f / reach;
        s.swingVel = {0.0f, 0.0f};
    }
    // The sine eases the ends: 0.5 gives about 0.71, and 1 gives 1.
    s.x = std::sin(kHalfPi * s.swingPos.x);
    s.y = std::sin(kHalfPi * s.swingPos.y);
}

// --- Swing gesture -------------------------------------------------------------------

bool zGrumwickSwingGesture::Update(zPlayerInput* input)
{
    bool started = false;
    if (!input)
        return false;
    const unsigned count = input->GetAccRecordCount(Sext::ePad::ePad_Primary);
    for (unsigned i = 0; i < count; ++i)
    {
        xVec3 acc;
        input->GetAccRecord(Sext::ePad::ePad_Primary, i, acc);
        // The record is processed even after an earlier one started a swing, since the filter
        // needs them in sequence.
        started |= Update(acc);
    }
    return started;
}

bool zGrumwickSwingGesture::Update(const xVec3& sample)
{
    if (swing2Stability >= 0)
        ++swing2Stability;
    if (firstUpdate)
    {
        // The first record serves as its own predecessor, so the remote's resting pull isn't taken
        // for a sudden change.
        lastAcc = sample;
        firstUpdate = false;
    }
    xVec3 acc = sample;
    // A saturated axis is extrapolated from its last change, damped.
    float* const axes[3] = {&acc.x, &acc.y, &acc.z};
    float* const deltas[3] = {&deltaAcc.x, &deltaAcc.y, &deltaAcc.z};
    const float last[3] = {lastAcc.x, lastAcc.y, lastAcc.z};
    for (int a = 0; a < 3; ++a)
    {
        // With a last value of 3.0 and a change of 0.5, a saturated axis reads 3.3, then 3.48,
        // each step 0.6 of the one before.
        if (std::fabs(*axes[a]) > ACC_MAX)
        {
            *deltas[a] *= ACC_DAMP;
            *axes[a] = last[a] + *deltas[a];
        }
    }
    deltaAcc = acc - lastAcc;
    lastAcc = acc;

    dirVec2 *= DIR_VEC_DAMP;
    // A z change of 0.5 leaves a weight of 0.75; from 1 upwards the record adds nothing.
    const float w = 1.0f - deltaAcc.z * deltaAcc.z; // motion along the remote's length counts less
    if (w > 0.0f)
    {
        dirVec2.x += w * deltaAcc.x;
        dirVec2.y += w * deltaAcc.y;
    }
    dirVec2.x = std::clamp(dirVec2.x, -DIR_VEC_CLAMP, DIR_VEC_CLAMP);
    dirVec2.y = std::clamp(dirVec2.y, -DIR_VEC_CLAMP, DIR_VEC_CLAMP);

    dirSpeedMax2 *= DIR_SPEED_DAMP;
    const float speed = dirVec2.length();
    // The peak fades 2% a record: after 1.5 it stands at 1.47, so 1.4 starts nothing. The minimum
    // of 1 also keeps the division below away from zero.
    if (speed >= DIR_SPEED_MIN && speed > dirSpeedMax2)
    {
        dirSpeedMax2 = speed;
        swing2D = {-dirVec2.x / speed, dirVec2.y / speed};
        swing2Stability = 0;
        return true;
    }
    return false;
}

void zGrumwickSwingGesture::Reset()
{
    lastAcc = {};
    deltaAcc = {};
    dirSpeedMax2 = 0.0f;
    swing2Stability = -1;
    firstUpdate = true;
}

// --- Shake gesture -------------------------------------------------------------------

void zGrumwickShakeGesture::Update(zPlayerInput* input)
{
    const System::Time now = System::GetStartupTime();
    if (input)
    {
        const unsigned count = input->GetAccRecordCount(Sext::ePad::ePad_Primary);
        for (unsigned i = 0; i < count; ++i)
        {
            xVec3 acc;
            input->GetAccRecord(Sext::ePad::ePad_Primary, i, acc);
            Update(acc, now);
        }
    }
    // Runs even without input or records, so the rate falls to zero once the remote goes quiet.
    Expire(now);
}

void zGrumwickShakeGesture::Update(const xVec3& acc, System::Time now)
{
    // The average follows 1% of the difference per record, so a slow tilt is absorbed while a
    // quick shake stands out in d.
    filteredAcc += (acc - filteredAcc) * tweakParams.ShakeAccelFilter;
    const xVec3 d = acc - filteredAcc;
    const float axes[2] = {d.x, d.y};
    for (int a = 0; a < 2; ++a)
    {
        // Departures of 1.5, 1.8 and -1.2 make two entries, as the second keeps the sign of the
        // first. An emptied ring accepts either sign.
        if (std::fabs(axes[a]) > tweakParams.ShakeThreshold &&
            (swingCount[a] == 0 || SignOf(axes[a]) != swingLastDir[a]))
        {
            AddShake(a, now);
            swingLastDir[a] = SignOf(axes[a]);
        }
    }
}

void zGrumwickShakeGesture::Expire(System::Time now)
{
    const System::Time window(kWindow);
    for (int a = 0; a < 2; ++a)
    {
        // Entries lie oldest first, so the loop can stop at the first one still inside the window.
        while (swingCount[a] > 0 && now - swingTimes[a][swingFirstIndex[a]] > window)
        {
            swingFirstIndex[a] = (swingFirstIndex[a] + 1) % kRing;
            --swingCount[a];
        }
    }
}

void zGrumwickShakeGesture::AddShake(int axis, System::Time time)
{
    // A full ring overwrites its oldest entry and moves the start on; the count stays 20, which
    // caps the rate at 19.
    if (swingCount[axis] == kRing)
    {
        swingTimes[axis][swingFirstIndex[axis]] = time;
        swingFirstIndex[axis] = (swingFirstIndex[axis] + 1) % kRing;
        return;
    }
    swingTimes[axis][(swingFirstIndex[axis] + swingCount[axis]) % kRing] = time;
    ++swingCount[axis];
}

xVec2 zGrumwickShakeGesture::GetShakeFreq() const
{
    // Seven entries enclose six reversals. One entry still counts as 1, the same as two.
    auto reversals = [](uint32_t n) { return static_cast<float>(n > 1 ? n - 1 : n); };
    return {reversals(swingCount[0]), reversals(swingCount[1])};
}

void zGrumwickShakeGesture::Reset()
{
    for (int a = 0; a < 2; ++a)
    {
        // The old times may stay, since a zero count keeps them from being read.
        swingCount[a] = 0;
        swingFirstIndex[a] = 0;
        swingLastDir[a] = 0.0f;
    }
    filteredAcc = {};
}
