// The custom-animation action (10): a scene event makes a common player play a
// stored sequence of animations (Sext::PlayerAnimSeq). Two one-shot and two
// looping states take the entries in turn, so that every entry blends from
// the one before; events start, advance and stop a sequence, and the player
// hears CustomAnimDone when the action ends.
#pragma once

#include "Game/Players/zCommonPlayerAction.h"

namespace Sext {
struct PlayerAnimSeq;
}

class zPlayerCustomAnim : public zCommonPlayerAction
{
public:
    static constexpr uint32_t kTypePlayerAnimSeq = 173;
    static constexpr float kDefaultBlend = 0.15f; // seconds, for a blend below 0

    uint32_t GetID() override { return PLAYER_ACTION_CUSTOM_ANIM; }
    void AddStates(xAnimTable* table) override;
    void AddInternalTransitions(xAnimTable* table) override;
    void AddActionTransitions(xAnimTable* table) override;
    // Into "CustomTran01" and "CustomLoop01" by the kind of the prepared entry.
    void AddTransitionsFrom(xAnimTable* table, const char* fromName, Conditional conditional, Conditional callback,
                            uint16_t priority, float blendTime, uint32_t flags, uint32_t userFlags,
                            SpecialActions special) override;
    // The four states looked up in the player's table.
    void Setup() override;
    void Reset() override;
    void Begin() override;
    void Update(float dt) override;
    void Move(xScene* scene, float dt, xEntFrame* frame) override;
    void UpdateFall(float) override { player->fallingTime = 0.0f; }
    void End() override;

    // The sequence stored under `id` prepared; an unknown id, a sequence
    // without entries or a table without the four states starts nothing.
    void StartSequence(uint64_t id);
    void PlayNext();
    bool IsLastEntry() const;
    // The next entry's animation loaded into the free state of its kind.
    void SetAnim();
    // The prepared entry entered: its loop time, and the one after prepared.
    void SetNextState();
    // The entered entry's blend on the transition taken: below 0 the default,
    // 0 a cut.
    void SetBlend(xAnimTransition* tran) const;

    const Sext::PlayerAnimSeq* currSeq = nullptr;
    uint32_t nextEntry = 0;
    bool startNewState = false;
    bool stop = false;
    bool looping = false;   // the prepared entry loops
    float loopTime = 0.0f;  // seconds left of the looping entry
    float blend = 0.0f;     // seconds, of the prepared entry
    xAnimState* tranStates[2] = {};
    xAnimState* loopStates[2] = {};
    uint32_t tranBackBuffer = 0; // which one-shot state takes the next one-shot entry
    uint32_t loopBackBuffer = 0;
    bool aiState = false; // AI-driven when the action began
};
