// The animation viewer: a development NPC whose logic plays a scripted sequence
// of up to 26 animation states ("AnimA" to "AnimZ") on the NPC's model, steps
// the animation itself at a chosen rate, and shows it through its orbit camera.
// Which states exist and the sequence come from its settings; the built-in
// sequence is "a" with no state configured.
#pragma once

#include "Game/Anim/zAnimViewerCamera.h"
#include "Game/NPC/zNPCLogic.h"

#include <cstdint>

struct xAnimState;
struct xAnimTable;
struct xAnimTransition;
struct xModelInstance;

// The 26 state configurations.
struct AnimViewerStates
{
    static constexpr int kNumStates = 26;

    struct StateConfig
    {
        char mName[8];      // "AnimA" to "AnimZ"
        uint32_t mHashID;   // xStrHash of the name
        char mFileName[64]; // the state's name in the table; a copy of mName
        bool mLooped;
        bool mHasInfo; // only configured states are built
        xAnimState* mAnimState;
    };

    AnimViewerStates();
    // Builds a state for every configuration with info: looping (0x10) or
    // holding, speed 1, no callbacks.
    void CreateAnimTable(xAnimTable* table);

    int mNumStates = kNumStates;
    int mNumActive = 0;
    StateConfig mStates[kNumStates];
};

// The scripted sequence: up to 16 steps, each a state, the frames its blend in
// lasts and its repeats (0: a held step, which advances only on an action).
struct AnimSequence
{
    static constexpr int kMaxSteps = 16;

    struct Step
    {
        AnimViewerStates::StateConfig* stateCfg;
        int blendFrames;
        int numRepeats;

        // A temporary transition (flag 0x01 besides the pool's 0x02) to the
        // step's state at source and destination time 0, blending over
        // blendFrames at 30 frames a second; 0 frames cut. Null when the
        // state was not built or the pool is empty.
        xAnimTransition* GetTransition() const;
    };

    // Reads `seqString` (letters case-insensitive): a decimal number sets the
    // blend frames of the next step; a letter names the state of that letter,
    // the letter of the step before adding a repeat to it and any other
    // starting a new step with the pending blend frames and one repeat; '!'
    // right after a letter makes its step held, and the next letter starts a
    // new step. A number left at the end is the first step's blend frames.
    void Init(const char* seqString, AnimViewerStates& animStates);
    // The current step while it has loops left, else the next (wrapping).
    int NextIndex() const;

    Step mSteps[kMaxSteps] = {};
    int mNumSteps = 0;
    int mCurStep = 0;
    int mLoopsLeft = 0;
    xModelInstance* mModel = nullptr;
};

// Steps the viewed model's animation itself: at 30 steps a second by the
// frame's time, or one 1/30 s frame at a time at a slower rate.
struct AnimFrameStepper
{
    static constexpr float kFrameTime = 1.0f / 30.0f;

    // Sets timeToAdvance for a frame of dt seconds whose layer 0 is at
    // `layerTime`: a pending single step advances one frame; paused, nothing;
    // at 30 steps a second, dt x timeScale; otherwise, when the timer runs out,
    // one frame (less layerTime's remainder of a frame while aligning).
    void Advance(float dt, float layerTime);
    // frame = floor(30 t + 0.5) + 1 for layer time t.
    void SetFrame(float layerTime);

    bool paused = false;
    bool pendingStep = false;
    float timer = 0.0f;
    float timeScale = 1.0f;
    uint32_t stepFPS = 30;
    float timeToAdvance = 0.0f;
    int frame = 1;
    bool needsAligning = false;
    xModelInstance* model = nullptr;
};

// Hides the first player's model while the viewer runs; the player framework
// installs one (null: the stand-in, which hides nothing).
using zAnimViewerHidePlayerFn = void (*)(int player);
void zAnimViewerSetPlayerHider(zAnimViewerHidePlayerFn hide);
bool zAnimViewerPlayerHiderStandIn();

class zCompLogicAnimViewer final : public zNPCLogic
{
public:
    // The viewer's settings: the sequence and each configured state's looping.
    static void SetSequence(const char* sequence);
    static void ConfigureState(char letter, bool looped);
    // Back to the built-in settings ("a", nothing configured).
    static void ResetSettings();

    // Reads the settings (the sequence parsed inside a temporary block) and
    // builds the configured states.
    static void CreateAnimTable(xAnimTable* table);
    // The uid of the object named by the viewed model's name hash.
    static uint64_t FindCharacterAssetID();

    void Attached(const zNPCStatus* status) override;
    void Detached(zNPCStatus* status) override;
    void Reset(const zNPCStatus* /*status*/) override {}
    void AllAttached() override;
    void Update(float dt) override;

    // Starts the current step's transition on the model's player and takes its
    // file's duration; without a body or a built state, the duration is 0.
    void SetAnimationState();
    // i above 4 becomes 0; the automatic timer runs (2 + 0.2 i) cycles.
    void SetAutoActionIteration(int i);

    // The body shown; null for a viewer without one.
    zNPCLogicEntity* npcEntity = nullptr;
    float mCurAnimCycleDuration = 0.0f;
    float mAutoActionTimer = 0.0f;
    int mAutoActionCount = 0;
    float mTimer = 0.0f;

    // Class-wide values.
    static uint32_t mModelNameHash;
    static bool mAutoAction;
    static bool mActionPressed;
    static int mNeedTweaks;
    static bool mIsActive;

    // One of each for the program.
    static AnimViewerStates sStates;
    static AnimSequence sSequence;
    static AnimFrameStepper sStepper;
    static zAnimViewerCamera sCamera;
    static zCompLogicAnimViewer* sViewer; // the attached viewer, or null

private:
    xModelInstance* Model() const;
    // Moves the sequence on when its step is done.
    void AdvanceSequence(float dt);
};
