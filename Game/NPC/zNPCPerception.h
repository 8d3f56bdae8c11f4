// NPC perception: what an NPC senses of up to four targets (usually players).
// For each target and each of six perception types the NPC's perception asset
// lists shapes (spheres, a sound sphere, cylinders, view cones as spheres or
// cylinders, the inside of the NPC's wall net) with line-of-sight and wall-net
// conditions; a type counts as perceived while a target lies in one of its
// shapes, widened by the shape's hysteresis while the type is remembered.
// Results are computed lazily, at most once a frame per type; line of sight is
// cast at most every 0.5 s per target. A target is told by event when it starts
// and stops being perceived by any type.
#pragma once

#include "Core/x/xVec3.h"
#include "Game/NPC/zNPCComponent.h"
#include "Schema/Sext/NPC.h"

#include <cfloat>
#include <cstdint>

class xBase;
class xEnt;
class zNPCEntity;
class zNPCPerception;
class zNPCPerceptionTarget;
class zWallNet;

// Told to a target that some type of the NPC now perceives it, and that none
// does any more (the event ids have no display names).
constexpr uint32_t eEventNPCPerceivesTarget = 0xEE71365E;
constexpr uint32_t eEventNPCNoLongerPerceivesTarget = 0x03EECE48;

// A target's line of sight from the NPC, kept for half a second.
struct zLOSCache
{
    static constexpr float kLifetime = 0.5f; // seconds

    // The cached answer unless forced or expired; otherwise the rays are cast
    // again from the NPC's bound centre (for a player: to its centre, its extra
    // spheres and a high bone until one is clear).
    bool CheckLineOfSight(const zNPCEntity* npc, const xEnt* target, uint32_t layer, bool force);

    float LOSTimer = -0.1f; // seconds until the answer expires; below 0: expired
    bool isInLOS = false;
};

// One perception type of one target.
class zPerceptionType
{
public:
    using TypeAsset = Sext::NPCPerceptionAsset::PerceptionType;
    using Node = Sext::NPCPerceptionAsset::PerceptionNode;

    // Computed when dirty: the first node that passes makes the type perceived
    // (and restarts its memory); none passing makes it not perceived.
    bool IsPerceived();
    void Clear();

    const TypeAsset* typeAsset = nullptr; // null when the asset does not define the type
    zNPCPerceptionTarget* ownerTarget = nullptr;
    float perceivedTimer = FLT_MAX; // seconds since last perceived
    bool isDirty = true;
    bool isPerceived = false;

private:
    bool NodePasses(const Node& node, float hysteresis);
};

class zNPCPerceptionTarget
{
public:
    // Each type slot takes the first asset entry of its type; nothing perceived yet.
    void Setup(const Sext::NPCPerceptionAsset* asset, zNPCPerception* perception);
    // No owner, every type cleared.
    void Cleanup();
    // A set target is told it is no longer perceived; the slot is freed.
    void DisableTarget();
    // Ages the memories and the line of sight, marks the types dirty and tells
    // the target when "some type perceives it" changed.
    void PostUpdate(float dt);
    // False for a free slot or a type the asset does not define.
    bool IsPerceived(int type);

    zNPCEntity* GetNPCEntity() const;
    // A player's first bone, an NPC body's, platform's or simple object's model
    // position, else the origin.
    void GetTargetEntityCenter(xVec3& center) const;
    float GetTargetEntityRadiusXZ() const;
    float GetTargetEntityRadiusY() const;
    // A circle of the NPC's horizontal bound radius goes straight from the NPC's
    // place on its wall net to the point without crossing the net's boundary.
    bool IsInDirectPath(const xVec3& center) const;

    xEnt* targetEnt = nullptr; // null: the slot is free
    zNPCPerception* ownerNpcPerc = nullptr;
    zPerceptionType types[uint32_t(Sext::eNPCPerceptionType::END_eNPCPerception_ENUM)];
    zLOSCache losCache;
    bool perceivedAny = false;
};

class zNPCPerception : public zNPCComponent
{
public:
    static constexpr int kMaxTargets = 4;
    static constexpr uint32_t kAnyType = uint32_t(Sext::eNPCPerceptionType::END_eNPCPerception_ENUM);

    enum eStatus
    {
        Normal = 0,
        Never = 1,
        Always = 2,
    };

    // The asset named by the NPC's character asset (DefaultPerception); null
    // when none is named or loaded.
    void SetAssetAuto(const Sext::NPCAsset* npcAsset);

    // Loads the asset when none is set, computes the cones' tangents and sets up
    // the slots that have targets.
    void Attached(const zNPCStatus* status) override;
    // Every target is disabled; the asset is dropped.
    void Detached(zNPCStatus* status) override;
    void Reset(const zNPCStatus*) override {}
    // The NPC's wall net from its asset.
    void AllAttached() override;
    void PostUpdate(float dt) override;
    // "Switch WallNet" (a net uid; anything but a wall net leaves the net as it
    // is) and the three status events. Never consumes an event: the NPC's
    // other components take "Switch WallNet" too.
    bool SystemEvent(xBase* from, xBase* to, unsigned int event, Sext::EventAny* params) override;

    void SetTarget(int index, xEnt* target);
    void RemoveTarget(int index);

    // Over the targets named by the mask's bits: with `all`, whether every one is
    // perceived by the type; without, whether any is. An empty mask answers `all`.
    bool AreTargetsPerceived(uint32_t mask, uint32_t type, bool all);
    // Among the set targets whose perception by the type equals `wanted` (every
    // set target for kAnyType), the one nearest the NPC; -1 without one.
    int GetTargetIndexClosestMatching(uint32_t type, bool wanted);
    // The nearest set target, or null.
    xEnt* GetTargetClosest();

    // One ray through the physics world on the layer: true when no body other
    // than triggers, the NPC's body and the target blocks it.
    static bool CheckLineOfSight(const xVec3* from, const xVec3* to, const zNPCEntity* npc, const xEnt* target,
                                 uint32_t layer);

    zWallNet* npcWallNet = nullptr;
    Sext::NPCPerceptionAsset* perceptionAsset = nullptr;
    zNPCPerceptionTarget targets[kMaxTargets];
    uint32_t targetBitMask = 0;
    eStatus status = Normal;
};
