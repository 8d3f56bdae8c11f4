// NPC actions that play effects at the NPC: an effect script at one of its
// bones or at an offset from it, an effect of the NPC's own effect set, and a
// private copy of a placed electric arc switched on while the action runs.
#pragma once

#include "Core/x/xStrHash.h"
#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

class ElectricArc;
namespace FX {
class zFXSpawn;
}
namespace Sext {
struct Action_NPC_PlayFX;
struct OffsetsAt12And20;
}

// Runs while the effect plays, then completes; fails when no effect could be
// started (no such script, an empty pool, a bone the model lacks). An effect
// still playing when the action ends is stopped at once with the record's
// `kill`, else left to play out.
class zNPCBTPlayFXAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PlayFX");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    void Deinitialize() override { End(); }

    const Sext::Action_NPC_PlayFX* asset = nullptr;
    FX::zFXSpawn* fxSpawn = nullptr; // the effect started; null when none
    xVec3 pos{};                     // where an effect without a bone plays

private:
    // The NPC's position plus the offset turned by its orientation, with the
    // model's axes: the effect's placement without a bone.
    bool Placement(xMat4x3& out);
};

// Runs an effect of the NPC's effect set by name hash while it runs.
class zNPCBTPlayNPCFXAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PlayNPCFX");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;

    uint32_t FXNameHash = 0;
    bool FXFound = false;
};

// A private electric arc, made from the placed arc the record names, on while
// the action runs (which it does until its parent ends it). An arc uid that
// names no placed arc makes no arc: the action then only runs.
class zNPCBTPlayEELFXAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PlayEELFX");
    static constexpr uint32_t kElectricArcType = 105;
    static constexpr uint32_t kEventOn = 0x28BB;
    static constexpr uint32_t kEventOff = 0x14D3DF;

    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    void End() override;
    void Deinitialize() override;

    ElectricArc* arc = nullptr;
    // The record: the placed arc's uid (words 0 and 1, high first), then the
    // bone and section lists (counted lists at 8 and 16), which are not read.
    const Sext::OffsetsAt12And20* asset = nullptr;
};
