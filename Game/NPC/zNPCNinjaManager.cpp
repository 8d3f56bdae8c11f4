// The NPC ninja manager's attack slots.
#include "Game/NPC/zNPCNinjaManager.h"

namespace {

// Rations attacks so that each slot has at most one attacker, with the rest waiting in order of
// arrival. An NPC repeats _RequestAttack every frame until it returns true; the slot comes free
// through _ReleaseAttack or when Timestep runs its time out. Asking marks a waiter, and Timestep
// clears the mark and drops whoever did not renew it.
zNPCNinjaManager s_ninjaManager;

zNPCNinjaManager::AttackSlot* SlotOf(int slot)
{
    return slot >= 0 && slot < zNPCNinjaManager::kSlots ? &s_ninjaManager.slots[slot] : nullptr;
}

// The waiting queue is left alone, so those in line keep their turn when the attacker goes.
void FreeSlot(zNPCNinjaManager::AttackSlot& slot)
{
    slot.curAttacker = nullptr;
    slot.remainingAttackTime = 0.0f;
    slot.delayReleaseTime = 0.0f;
}

} // namespace

zNPCNinjaManager& zNPCNinjaManager::Manager()
{
    return s_ninjaManager;
}

void zNPCNinjaManager::Clear()
{
    for (AttackSlot& slot : slots)
    {
        slot.waitingQueue.reset();
        FreeSlot(slot);
    }
}

void zNPCNinjaManager::ModulePrepUse()
{
    flags &= ~(flg_updateWhenPaused | flg_updateInCinematic);
    Clear();
}

void zNPCNinjaManager::SceneExit()
{
    Clear();
}

void zNPCNinjaManager::_AddToWaitingQueue(AttackSlot& slot, const zNPCBase* npc)
{
    for (NinjaSlot& waiting : slot.waitingQueue)
    {
        if (waiting.npc == npc)
        {
            waiting.requested = 1;
            return;
        }
    }
    slot.waitingQueue.push_back({npc, 1}); // a full queue (32) takes no one more
}

bool zNPCNinjaManager::_RequestAttack(const zNPCBase* npc, int slotIndex, float attackTime)
{
    AttackSlot* slot = SlotOf(slotIndex);
    if (!slot || !npc)
        return false;
    if (slot->curAttacker)
    {
        // The holder may ask again and is told yes, but its time is not renewed. Once a delayed
        // release is pending it must queue like the others.
        if (slot->curAttacker == npc && slot->delayReleaseTime <= 0.0f)
            return true;
        _AddToWaitingQueue(*slot, npc);
        return false;
    }
    auto oldest = slot->waitingQueue.begin();
    const bool empty = oldest == slot->waitingQueue.end();
    // A free slot goes to the head of the queue only; a newcomer gets it at once just when nobody
    // waits.
    if (!empty && oldest->npc != npc)
    {
        _AddToWaitingQueue(*slot, npc);
        return false;
    }
    if (!empty)
        slot->waitingQueue.free(oldest);
    slot->curAttacker = npc;
    slot->remainingAttackTime = attackTime;
    slot->delayReleaseTime = 0.0f;
    return true;
}

void zNPCNinjaManager::_ReleaseAttack(const zNPCBase* npc, int slotIndex, float delay)
{
    AttackSlot* slot = SlotOf(slotIndex);
    if (!slot || !npc || slot->curAttacker != npc)
        return;
    if (delay <= 0.0f)
        FreeSlot(*slot);
    else
        slot->delayReleaseTime = delay;
}

void zNPCNinjaManager::Timestep(float dt)
{
    for (AttackSlot& slot : slots)
    {
        if (slot.curAttacker)
        {
            // The attack time runs on during a delayed release, so whichever ends first frees the
            // slot: with 0.5 left and a delay of 1, it is free after about 0.5.
            slot.remainingAttackTime -= dt;
            if (slot.remainingAttackTime < 0.0f)
                FreeSlot(slot);
        }
        // A release delay that runs down to 0 exactly frees the slot too: left
        // at 0 it would no longer count down, and the slot would stay held.
        if (slot.curAttacker && slot.delayReleaseTime > 0.0f)
        {
            slot.delayReleaseTime -= dt;
            if (slot.delayReleaseTime <= 0.0f)
                FreeSlot(slot);
        }
        // Only NPCs that asked this frame stay queued, for the next frame.
        for (auto it = slot.waitingQueue.begin(); it != slot.waitingQueue.end();)
        {
            if (!it->requested)
                it = slot.waitingQueue.free(it);
            else
            {
                it->requested = 0;
                ++it;
            }
        }
    }
}
