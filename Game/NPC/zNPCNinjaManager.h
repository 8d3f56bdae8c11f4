// The NPC ninja manager ('NNMG'): four exclusive attack slots, so that only
// one NPC at a time attacks through a slot while the others wait their turn in
// the slot's queue. An NPC stays queued only while it asks every frame; the
// holder keeps the slot for its attack time, or until it releases it (at once
// or after a delay).
#pragma once

#include "Core/x/xFixedStackList.h"
#include "Game/Frame/zModule.h"

class zNPCBase;

class zNPCNinjaManager final : public zModule
{
public:
    static constexpr int kSlots = 4;
    static constexpr int kQueueSize = 32;

    struct NinjaSlot
    {
        const zNPCBase* npc = nullptr;
        int requested = 0; // the NPC asked again this frame
    };

    struct AttackSlot
    {
        fixed_stack_list<NinjaSlot, kQueueSize> waitingQueue; // in arrival order
        const zNPCBase* curAttacker = nullptr;
        float remainingAttackTime = 0.0f; // seconds
        float delayReleaseTime = 0.0f;    // seconds
    };

    static zNPCNinjaManager& Manager();

    // Not while paused, not in cinematics; every slot empty.
    void ModulePrepUse() override;
    // The scene's NPCs go: every slot is emptied, so that none names an NPC of
    // the old scene.
    void SceneExit() override;
    // Attack and release timers run; queued NPCs that did not ask this frame
    // leave their queue.
    void Timestep(float dt) override;

    // True when `npc` holds the slot (it takes a free slot when no one waits
    // before it, for attackTime seconds); otherwise it waits in the slot's
    // queue. A slot outside 0 to 3 is refused.
    static bool _RequestAttack(const zNPCBase* npc, int slot, float attackTime);
    // The holder gives the slot back: at once with delay <= 0, else after
    // delay seconds. Nothing for another NPC or a slot outside 0 to 3.
    static void _ReleaseAttack(const zNPCBase* npc, int slot, float delay);

    // Empties every slot and queue.
    void Clear();

    AttackSlot slots[kSlots];

private:
    static void _AddToWaitingQueue(AttackSlot& slot, const zNPCBase* npc);
};
