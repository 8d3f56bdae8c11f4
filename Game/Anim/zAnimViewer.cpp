// The animation viewer's states, sequence, frame stepper and logic.
#include "Game/Anim/zAnimViewer.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xModel.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Game/Cameras/zCam.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a step's blend frames into seconds and a layer's time into a frame number.
constexpr float kFramesPerSecond = 30.0f;
// The settings' text is read inside a temporary block of this size.
constexpr unsigned kSettingsBlock = 20480;
// The camera starts this far from the NPC's centre, this far above it.
constexpr float kStartDistance = 9.0f;
// Radians, about 15 degrees: at a distance of 9 the camera starts about 2.33 above the centre.
constexpr float kStartPitch = 0.2617994f;

constexpr const char* kBuiltInSequence = "a";
// Holds 255 characters and the terminator; SetSequence cuts a longer sequence. The text takes
// effect only when CreateAnimTable parses it.
char s_sequence[256] = "a";

void NoHider(int) {}
// Holds NoHider rather than null, so AllAttached can call it unchecked.
zAnimViewerHidePlayerFn s_hidePlayer = NoHider;

} // namespace

void zAnimViewerSetPlayerHider(zAnimViewerHidePlayerFn hide)
{
    s_hidePlayer = hide ? hide : NoHider;
}

bool zAnimViewerPlayerHiderStandIn()
{
    return s_hidePlayer == NoHider;
}

// --- States -------------------------------------------------------------------------

AnimViewerStates::AnimViewerStates()
{
    for (int i = 0; i < kNumStates; ++i)
    {
        StateConfig& cfg = mStates[i];
        std::snprintf(cfg.mName, sizeof cfg.mName, "Anim%c", 'A' + i);
        cfg.mHashID = xStrHash(cfg.mName);
        // Copies all 8 bytes of mName, terminator included, so the longer mFileName is a complete
        // string as well.
        std::memcpy(cfg.mFileName, cfg.mName, sizeof cfg.mName);
        cfg.mLooped = true;
        cfg.mHasInfo = false;
        cfg.mAnimState = nullptr;
    }
}

void AnimViewerStates::CreateAnimTable(xAnimTable* table)
{
    mNumActive = 0;
    for (StateConfig& cfg : mStates)
    {
        // Cleared before the mHasInfo test, so a state no longer configured cannot keep a pointer
        // into an earlier table.
        cfg.mAnimState = nullptr;
        if (!cfg.mHasInfo)
            continue;
        cfg.mAnimState = xAnimTableNewState(table, cfg.mFileName, cfg.mLooped ? uint32_t{AnimState_EndLoop} : 0u, 0, 1.0f,
                                            nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, 0, 0);
        mNumActive += cfg.mAnimState != nullptr;
    }
}

// --- Sequence -----------------------------------------------------------------------

xAnimTransition* AnimSequence::Step::GetTransition() const
{
    // The state is looked up when the step plays, not when the sequence is parsed, so the table
    // may be built after Init.
    if (!stateCfg || !stateCfg->mAnimState)
        return nullptr;
    xAnimTransition* tran = xAnimTempTransitionAlloc(nullptr);
    if (!tran)
        return nullptr;
    tran->Dest = stateCfg->mAnimState;
    tran->SrcTime = 0.0f;
    // 15 blend frames give 30 / 15 = 2, the reciprocal of a half-second blend.
    tran->DestTime = 0.0f;
    // No blend frames is a cut, not a blend of 30 / 0.
    tran->BlendRecip = blendFrames > 0 ? kFramesPerSecond / static_cast<float>(blendFrames) : 0.0f;
    // Added with |= so that the flags the pool has already set survive.
    tran->Flags |= AnimTran_Viewer;
    return tran;
}

// Makes one pass over the text. "aa10b!" becomes two steps: A with blend 0 and 2 repeats, then B
// with blend 10, held. The steps keep pointers into animStates, which must outlive the sequence,
// but none into the text.
void AnimSequence::Init(const char* seqString, AnimViewerStates& animStates)
{
    // Far more frames than any blend; keeps a long digit run from overflowing.
    constexpr int kMaxBlendFrames = 1000000;
    mNumSteps = 0;
    mCurStep = 0;
    int pending = -1;        // blend frames read and not yet used
    int lastLetter = -1;     // the letter of the step before
    bool afterLetter = false; // the character before was a letter
    for (const char* c = seqString ? seqString : ""; *c; ++c)
    {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch >= '0' && ch <= '9')
        {
            // Clamping after every digit bounds the next product to about 10,000,000, which fits
            // an int.
            pending = std::min((pending < 0 ? 0 : pending) * 10 + (ch - '0'), kMaxBlendFrames);
            afterLetter = false;
        }
        else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') // ASCII letters only, whatever the locale
        {
            const int letter = (ch | 0x20) - 'a';
            afterLetter = true;
            // Only letters, '!' and the full-sequence case change lastLetter, so "a a" repeats A
            // just as "aa" does. In "a10a" the number is not used by the repeat and stays pending.
            if (letter == lastLetter)
                ++mSteps[mNumSteps - 1].numRepeats;
            else if (mNumSteps < kMaxSteps)
            {
                mSteps[mNumSteps++] = {&animStates.mStates[letter], pending < 0 ? 0 : pending, 1};
                pending = -1;
            }
            else
            {
                afterLetter = false; // a letter past the last step is ignored
                // Forgetting the letter keeps a later one from being counted as a repeat of the
                // last stored step.
                lastLetter = -1;
                continue;
            }
            lastLetter = letter;
        }
        else
        {
            if (ch == '!' && afterLetter && mNumSteps > 0)
            {
                mSteps[mNumSteps - 1].numRepeats = 0;
                // Without this, the second letter of "a!a" would raise the held step's 0 repeats
                // to 1 and so end its hold.
                lastLetter = -1;
            }
            afterLetter = false;
        }
    }
    // A trailing number is the blend used when the sequence wraps to its start: "a5b10" blends B
    // over 5 frames and A over 10.
    if (pending >= 0 && mNumSteps > 0)
        mSteps[0].blendFrames = pending;
    mLoopsLeft = mNumSteps > 0 ? mSteps[0].numRepeats : 0;
}

int AnimSequence::NextIndex() const
{
    // More than one loop left means the same step plays again. The test for no steps also keeps
    // the modulo below from dividing by zero.
    if (mLoopsLeft > 1 || mNumSteps == 0)
        return mCurStep;
    return (mCurStep + 1) % mNumSteps;
}

// --- Frame stepper ------------------------------------------------------------------

void AnimFrameStepper::Advance(float dt, float layerTime)
{
    timeToAdvance = 0.0f;
    // Tested before the pause, so a single step still works while paused.
    if (pendingStep)
    {
        pendingStep = false;
        needsAligning = false;
        timeToAdvance = kFrameTime;
    }
    else if (paused)
        return;
    else if (stepFPS == 30)
    {
        timeToAdvance = dt * timeScale;
        // Running by real time can leave the layer between frames, so a later switch to a slower
        // rate must align first.
        needsAligning = true;
    }
    else
    {
        timer -= dt;
        if (timer > 0.0f)
            return;
        timeToAdvance = kFrameTime;
        if (needsAligning)
        {
            // At a layer time of 0.05 the remainder is about 0.0167, so the advance is cut to
            // 0.0167 and lands on frame boundary 2/30.
            timeToAdvance -= std::fmod(layerTime, kFrameTime);
            needsAligning = false;
        }
        // A rate of 0 steps no faster than one frame a frame.
        const float step = stepFPS > 0 ? 1.0f / static_cast<float>(stepFPS) : 0.0f;
        // Adding to the timer carries the overshoot over, which keeps the average rate: 10 steps a
        // second adds 0.1. Taking at least dt stops long frames from driving the timer ever
        // further below zero, as each call makes one step at most.
        timer += std::max({step, kFrameTime, dt});
    }
}

void AnimFrameStepper::SetFrame(float layerTime)
{
    // Rounds to the nearest frame, so small float errors do not drop one; frames count from 1. A
    // time of 0.1 gives floor(3.5) + 1 = 4.
    frame = static_cast<int>(std::floor(kFramesPerSecond * layerTime + 0.5f)) + 1;
}

// --- Logic --------------------------------------------------------------------------

uint32_t zCompLogicAnimViewer::mModelNameHash = 0;
bool zCompLogicAnimViewer::mAutoAction = false;
bool zCompLogicAnimViewer::mActionPressed = false;
int zCompLogicAnimViewer::mNeedTweaks = 0;
bool zCompLogicAnimViewer::mIsActive = false;
AnimViewerStates zCompLogicAnimViewer::sStates;
AnimSequence zCompLogicAnimViewer::sSequence;
AnimFrameStepper zCompLogicAnimViewer::sStepper;
zAnimViewerCamera zCompLogicAnimViewer::sCamera;
zCompLogicAnimViewer* zCompLogicAnimViewer::sViewer = nullptr;

void zCompLogicAnimViewer::SetSequence(const char* sequence)
{
    // Passing the text through "%s" keeps any percent sign in it from being read as a format.
    std::snprintf(s_sequence, sizeof s_sequence, "%s", sequence ? sequence : "");
}

void zCompLogicAnimViewer::ConfigureState(char letter, bool looped)
{
    // 'C' and 'c' both give 2. Characters outside the letters fall below 0 or above 25 and are
    // rejected below.
    const int index = (static_cast<unsigned char>(letter) | 0x20) - 'a';
    if (index < 0 || index >= AnimViewerStates::kNumStates)
    {
        OSReport("qx: animation viewer: no state of letter '%c'\n", letter);
        return;
    }
    sStates.mStates[index].mHasInfo = true;
    sStates.mStates[index].mLooped = looped;
}

void zCompLogicAnimViewer::ResetSettings()
{
    // Assigned in place, so the steps' pointers into sStates stay valid; their states are null
    // until CreateAnimTable runs again.
    sStates = AnimViewerStates();
    SetSequence(kBuiltInSequence);
    mAutoAction = false;
}

void zCompLogicAnimViewer::CreateAnimTable(xAnimTable* table)
{
    void* block = xMemPushTemp(kSettingsBlock);
    if (block)
    {
        char* text = static_cast<char*>(block);
        std::snprintf(text, kSettingsBlock, "%s", s_sequence);
        sSequence.Init(text, sStates);
        // The block can go now, since the parsed steps refer to sStates and not to the text.
        xMemPopTemp(block);
    }
    else
        sSequence.Init(s_sequence, sStates);
    sStates.CreateAnimTable(table);
}

uint64_t zCompLogicAnimViewer::FindCharacterAssetID()
{
    return xUIDMgrFindUID(mModelNameHash);
}

void zCompLogicAnimViewer::Attached(const zNPCStatus*)
{
    sViewer = this;
    mIsActive = true;
}

void zCompLogicAnimViewer::Detached(zNPCStatus*)
{
    // A viewer attached after this one keeps its place in sViewer.
    if (sViewer == this)
        sViewer = nullptr;
    mIsActive = false;
}

xModelInstance* zCompLogicAnimViewer::Model() const
{
    return npcEntity ? npcEntity->GetModel() : nullptr;
}

void zCompLogicAnimViewer::SetAnimationState()
{
    // Zeroed first, so every early return leaves a duration of 0 and not that of the step before.
    mCurAnimCycleDuration = 0.0f;
    xModelInstance* model = Model();
    if (!model || !model->Anim || sSequence.mNumSteps == 0)
        return;
    const AnimSequence::Step& step = sSequence.mSteps[sSequence.mCurStep];
    xAnimTransition* tran = step.GetTransition();
    if (!tran)
    {
        OSReport("qx: animation viewer: step %d plays %s, which its settings do not configure\n", sSequence.mCurStep,
                 step.stateCfg ? step.stateCfg->mName : "nothing");
        return;
    }
    xAnimPlayStartTransition(model->Anim, tran);
    if (tran->Dest->Data)
        mCurAnimCycleDuration = tran->Dest->Data->Duration;
}

void zCompLogicAnimViewer::SetAutoActionIteration(int i)
{
    if (i > 4)
        i = 0;
    mAutoActionCount = i;
    // The wait grows from 2 cycles at i = 0 to 2.8 at i = 4, then starts over. A 2 s animation at
    // i = 3 waits 5.2 s.
    mAutoActionTimer = (2.0f + 0.2f * static_cast<float>(i)) * mCurAnimCycleDuration;
}

void zCompLogicAnimViewer::AllAttached()
{
    mNeedTweaks = 2;
    sSequence.mCurStep = 0;
    sSequence.mLoopsLeft = sSequence.mNumSteps > 0 ? sSequence.mSteps[0].numRepeats : 0;
    // Must come before mTimer is set, which uses the duration found here.
    SetAnimationState();
    mTimer = sSequence.mNumSteps > 0 && sSequence.mSteps[0].numRepeats >= 1 ? mCurAnimCycleDuration : 0.0f;
    mAutoActionTimer = 0.0f;
    mAutoActionCount = 0;
    s_hidePlayer(0);

    xModelInstance* model = Model();
    sSequence.mModel = model;
    // Returns pause, rate and time scale to their defaults for each new viewing.
    sStepper = AnimFrameStepper();
    sStepper.model = model;
    sStepper.timer = AnimFrameStepper::kFrameTime;
    sStepper.needsAligning = true;
    xVec3 center{};
    float facing = 0.0f;
    if (model)
    {
        // The viewer steps the animation; the model code must not advance it.
        model->Flags &= static_cast<uint16_t>(~xModel_Animate);
        facing = std::atan2(model->Mat.at.x, model->Mat.at.z);
        npcEntity->GetAABBCenter(center);
    }
    sCamera.create();
    sCamera.Aim(center, kStartDistance, kStartPitch, facing);
}

// A step with repeats ends when its timer runs out; a held one waits for the action button or,
// with mAutoAction, the automatic timer.
void zCompLogicAnimViewer::AdvanceSequence(float dt)
{
    if (sSequence.mNumSteps == 0)
        return;
    const AnimSequence::Step& step = sSequence.mSteps[sSequence.mCurStep];
    bool advance = false;
    if (step.numRepeats >= 1)
    {
        // Counts the time the stepper gives the animation rather than dt, so pausing or slowing
        // the animation holds the sequence back equally.
        mTimer -= sStepper.timeToAdvance;
        advance = mTimer <= 0.0f;
    }
    else if (mActionPressed)
        advance = true;
    else if (mAutoAction)
    {
        mAutoActionTimer -= dt;
        if (mAutoActionTimer <= 0.0f)
        {
            advance = true;
            SetAutoActionIteration(mAutoActionCount + 1);
        }
    }
    // Cleared even when unused, so a press during a timed step does not release a held step later.
    mActionPressed = false;
    if (!advance || !npcEntity)
        return;
    // With 3 repeats the loops left run 3, 2, 1 and then the sequence moves on. A held step has 0
    // and moves on at once.
    if (sSequence.mLoopsLeft < 2)
    {
        sSequence.mCurStep = sSequence.NextIndex();
        sSequence.mLoopsLeft = sSequence.mSteps[sSequence.mCurStep].numRepeats;
    }
    else
        --sSequence.mLoopsLeft;
    SetAnimationState();
    if (sSequence.mSteps[sSequence.mCurStep].numRepeats >= 1)
    {
        // The next step's blend ends with this step's animation.
        const float nextBlend =
            static_cast<float>(sSequence.mSteps[sSequence.NextIndex()].blendFrames) / kFramesPerSecond;
        // The old timer is at or below zero after a timed step, so adding it carries the
        // overshoot: -0.01 + 2 s less a 0.5 s blend gives 1.49.
        mTimer = std::max(0.0f, mTimer + mCurAnimCycleDuration - nextBlend);
    }
}

void zCompLogicAnimViewer::Update(float dt)
{
    xCamGroup& group = zViewportGetCamera(0).camGroup;
    // Takes the view back whenever another camera has become the primary one.
    if (group.primary != &sCamera)
        group.transition_to(sCamera, nullptr, false, false);
    if (mNeedTweaks > 0)
        --mNeedTweaks;
    mActionPressed = mActionPressed || zAnimViewerReadPad().action;

    xModelInstance* model = Model();
    xAnimPlay* play = model ? model->Anim : nullptr;
    const float layerTime = play && play->NumSingle > 0 ? play->Single[0].Time : 0.0f;
    // The stepper goes first because AdvanceSequence counts down by its timeToAdvance. The player
    // is updated last, so a transition started here already receives this frame's time.
    sStepper.Advance(dt, layerTime);
    AdvanceSequence(dt);
    if (sStepper.timeToAdvance > 0.0f && play)
    {
        xAnimPlayUpdate(play, sStepper.timeToAdvance, true);
        sStepper.SetFrame(play->Single[0].Time);
    }
}
