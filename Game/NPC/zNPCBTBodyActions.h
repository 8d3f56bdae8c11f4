// NPC actions on the NPC's body: showing, hiding and fading its model,
// switching its collision, an extra collision sphere that follows one of its
// bones, placing another object at one of its bones, swapping its texture, and
// the two head-tracking actions (which change nothing).
#pragma once

#include "Core/x/xStrHash.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Game/NPC/zNPCBTLeaves.h"

#include <cstdint>

namespace Sext {
struct Action_NPC_Extra_Collision;
struct Action_NPC_PositionEntAtBone;
}

class zNPCBTShowAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Show");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

class zNPCBTHideAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Hide");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float dt) override;
};

// The model's alpha from 1 to 0 (fade out) or 0 to 1 (fade in) over the
// record's time in seconds; complete once it is there.
class zNPCBTFadeAction : public zNPCBTAction
{
public:
    void Setup(const Sext::EventAny* record) override;
    void Begin() override { elapsedTime = 0.0f; }
    eTaskState Update(float dt) override;

    float fadeTime = 0.0f;    // seconds
    float elapsedTime = 0.0f; // seconds since Begin

protected:
    // The alpha `elapsedTime` gives, and where the fade ends.
    virtual float Alpha() const = 0;
    virtual float EndAlpha() const = 0;
};

class zNPCBTFadeOutAction final : public zNPCBTFadeAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_FadeOut");
    uint32_t GetTypeID() const override { return kTypeID; }

protected:
    float Alpha() const override;
    float EndAlpha() const override { return 0.0f; }
};

class zNPCBTFadeInAction final : public zNPCBTFadeAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_FadeIn");
    uint32_t GetTypeID() const override { return kTypeID; }

protected:
    float Alpha() const override;
    float EndAlpha() const override { return 1.0f; }
};

// The body's collision on or off, as the record says; only when it changes.
class zNPCBTSetCollidesAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_SetCollides");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    bool collides = false;
};

// A key-framed sphere on the layer that meets no NPC, following a bone of the
// body's model (its radius scaled with the bone) while the action runs. A bone
// the model lacks (or -1) builds no sphere and fails the action.
class zNPCBTExtraCollisionAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_Extra_Collision");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    void Begin() override;
    eTaskState Update(float dt) override;
    // The sphere leaves the world and is taken apart.
    void End() override;
    void Cleanup() override { End(); }

    const Sext::Action_NPC_Extra_Collision* asset = nullptr;
    xHavokPhysicsObject physicsObject;

private:
    bool BoneValid() const;
};

// Puts a shape trigger (type 93) or an entity with a model at a bone of the
// NPC's model plus an offset in the bone's frame; completes at once with
// `StopWhenSet`, else keeps it there every update. Any other object, a missing
// one or a bone the model lacks fails the action.
class zNPCBTPositionEntAtBoneAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_PositionEntAtBone");
    static constexpr uint32_t kTriggerType = 93;
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    const Sext::Action_NPC_PositionEntAtBone* asset = nullptr;
};

// The texture asset of the record becomes the diffuse map of every renderable
// of the NPC's model; uid 0 fails.
class zNPCBTTextureSwapAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_TextureSwap");
    uint32_t GetTypeID() const override { return kTypeID; }
    void Setup(const Sext::EventAny* record) override;
    eTaskState Update(float dt) override;

    uint64_t texture = 0;
};

class zNPCBTStartHeadTrackingAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_StartHeadTracking");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float) override { return eTaskState_Complete; }
};

class zNPCBTStopHeadTrackingAction final : public zNPCBTAction
{
public:
    static constexpr uint32_t kTypeID = xStrHash("Action_NPC_StopHeadTracking");
    uint32_t GetTypeID() const override { return kTypeID; }
    eTaskState Update(float) override { return eTaskState_Complete; }
};
