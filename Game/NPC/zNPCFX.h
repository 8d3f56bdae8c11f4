// An NPC's effect set: the named effects its character lists (at most 8), each
// a one-shot effect script, a looping effect script held at a bone, or a ring
// of camera-facing cards turning above the NPC (the stunned look). Behaviour
// actions start and stop them by name hash; the set updates the running ones
// once a frame.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCComponent.h"
#include "Schema/Sext/NPC.h"

#include <cstdint>

class zNPCEntity;
class zNPCFX;
namespace FX {
class zFXSpawn;
}
namespace Math {
struct Matrix43;
}
namespace Memory {
class Factory;
}
namespace World {
class ImmediatePrototypeEntity;
}

using eNPCFXType = Sext::NPCFX::eNPCFXType;

// The card ring's settings.
struct zNPCFXParams
{
    float stunnedCardScale = 0.35f; // half-size of a card once grown
    float stunnedCardTurnRadius = 1.0f;
    float stunnedCardTurnRate = 6.2831855f; // radians a second
    float stunnedCardTurnRateVarFreq = 10.0f; // of the cards' bob
    xVec3 stunnedNPCOffset{0.0f, 2.5f, 0.0f}; // ring centre from the model position
    uint32_t stunnedNumberOfCards = 4;
    float stunnedFadeInTime = 0.1f; // seconds to grow to full size
    float stunnedDelayTime = 0.0f;  // seconds before any card shows
};
extern zNPCFXParams gDefaultNPCFXParams;

// One effect of the set. Every operation does nothing in the base; Update
// answers whether the effect is still to be updated.
class zNPCFXNode
{
public:
    virtual ~zNPCFXNode() = default;
    virtual void Setup(const Sext::NPCFX* /*record*/) {}
    // Before the node's memory goes back to the factory.
    virtual void Cleanup() {}
    virtual bool Update(zNPCEntity* /*body*/, float /*dt*/) { return false; }
    virtual void Run(zNPCEntity* /*body*/) {}
    virtual void Stop() {}
    virtual void Pause() {}
    virtual void Resume() {}

    uint32_t nameHash = 0;
    eNPCFXType fxType = eNPCFXType::eNPCFXTypeOneShot;
    zNPCFX* owner = nullptr;
};

// A one-shot effect script: each Run starts a pooled effect at the bone, which
// plays on by itself and goes back to the pool when it ends.
class zNPCFXOneShotFXScript : public zNPCFXNode
{
public:
    void Setup(const Sext::NPCFX* record) override;
    void Run(zNPCEntity* body) override;

    const Sext::NPCFX::FXTypeFXScript* asset = nullptr;
    xBase* script = nullptr; // the placed effect script; null for none
};

// A looping effect script held at its bone while it plays.
class zNPCFXLoopFXScript : public zNPCFXNode
{
public:
    void Setup(const Sext::NPCFX* record) override;
    // The playing effect back to the pool, a new one started.
    void Run(zNPCEntity* body) override;
    // Keeps the effect at its bone; false once it has stopped (or none plays).
    bool Update(zNPCEntity* body, float dt) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    const Sext::NPCFX::FXTypeFXScript* asset = nullptr;
    xBase* script = nullptr;
    FX::zFXSpawn* spawnPoint = nullptr; // the pooled effect playing; null when none
};

// The ring of cards: turns until stopped.
class zNPCFXImmediateInstanceLoop : public zNPCFXNode
{
public:
    static constexpr int kMaxTextures = 4;
    static constexpr uint32_t kCardColor = 0x80FFFFFF;
    static constexpr uint16_t kCardIndices[6] = {0, 1, 2, 0, 2, 3};

    // One card of the ring this frame.
    struct Card
    {
        xVec3 position;
        int partner; // the card half-way round the ring
        int texture; // index into `textures`
    };

    void Setup(const Sext::NPCFX* record) override;
    void Run(zNPCEntity* body) override;
    // Turns the ring and draws its cards at the body; false without textures.
    bool Update(zNPCEntity* body, float dt) override;

    // The half-size of a card at curFXTime: 0 before the delay, growing over
    // the fade-in time, then the full scale.
    static float CardHalfSize(const zNPCFXParams& params, float time);
    // Card j of the ring about `centre` at the current angle and time.
    Card CardAt(const zNPCFXParams& params, const xVec3& centre, int j) const;
    // The card's vertices (x, y, z, colour, u, v) in its own plane.
    static void CardVertices(float halfSize, float (&xyzuv)[4][5]);
    // Draws one card of `texture` with `transform` into the world's primary scene.
    static void RenderCard(World::ImmediatePrototypeEntity* texture, float halfSize, const Math::Matrix43* transform);

    const Sext::NPCFX::FXTypeImmediateInstance* asset = nullptr;
    World::ImmediatePrototypeEntity* textures[kMaxTextures] = {};
    uint32_t numberOfTextures = 0;
    float curFXAngle = 0.0f; // radians
    float curFXTime = 0.0f;  // seconds since Run
};

class zNPCFX : public zNPCComponent
{
public:
    static constexpr int kMaxFX = 8;

    // A node of each record of the owner's character (the first 8); records
    // of unknown kind give none.
    void Attached(const zNPCStatus* status) override;
    // Everything stopped and the nodes given back.
    void Detached(zNPCStatus* status) override;
    void Reset(const zNPCStatus* /*status*/) override { StopAllFX(); }
    // Each running node's update; a node that answers false stops being updated.
    void PostUpdate(float dt) override;
    void Paused() override { PauseAllFX(); }
    void Resumed() override { ResumeAllFX(); }

    // Runs every node of the name hash; true when there was one. A one-shot
    // node is never marked running.
    bool RunFX(unsigned int nameHash);
    bool IsFXRunning(unsigned int nameHash) const;
    void StopFX(unsigned int nameHash);
    void StopAllFX();
    void PauseAllFX();
    void ResumeAllFX();

    // The body the effects follow: customEnt, else the owner's body.
    zNPCEntity* Body() const;

    zNPCFXNode* FXs[kMaxFX] = {};
    bool isRunning[kMaxFX] = {};
    uint32_t numberOfFXs = 0;
    zNPCFXParams* params = nullptr; // gDefaultNPCFXParams once attached, unless set before
    zNPCEntity* customEnt = nullptr;
};
