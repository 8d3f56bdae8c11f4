// The NPC effect set and its three kinds of effect.
#include "Game/NPC/zNPCFX.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Memory/Factory.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Frame/zViewport.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/Services/zGameServices.h"

#include <cmath>

// Turns an NPC's effect records into nodes and plays them by name hash. Attached picks a node
// class by the record's kind and lets the node set itself up; running, stopping and querying then
// go by hash, so records that share a name act together. PostUpdate updates a node only while its
// isRunning flag is set, and the flag takes whatever Update answers. Scripts play through spawn
// points borrowed from the game's effect pool, while the card ring draws its own quads into the
// scene. Detached stops the effects before it frees their nodes.
zNPCFXParams gDefaultNPCFXParams;

namespace {

constexpr float kTwoPi = 6.2831855f;

// One instantiation per node class gives makers of a single signature, which the table below can
// hold as plain function pointers.
template <class T>
zNPCFXNode* MakeNode(Memory::Factory* factory)
{
    return Memory::Creator<Memory::eFactoryMemType_NPCFXNode, T, zNPCFXNode>::Create(factory);
}

// The node makers, by kind.
struct zNPCFXTypeInfo
{
    eNPCFXType type;
    zNPCFXNode* (*fxNodeCreator)(Memory::Factory* factory);
};
// Attached indexes this table with the number stored in the record, so a row's position has to
// match that number; the row's type is what the node then carries.
const zNPCFXTypeInfo gNPCFXTypeInfo[] = {
    {eNPCFXType::eNPCFXTypeOneShot, &MakeNode<zNPCFXOneShotFXScript>},
    {eNPCFXType::eNPCFXTypeLoop, &MakeNode<zNPCFXLoopFXScript>},
    {eNPCFXType::eNPCFXTypeImmediateInstanceLoop, &MakeNode<zNPCFXImmediateInstanceLoop>},
};

// Where an effect script plays: its offset and Euler orientation in the frame
// of its bone (scale included), in the world.
xMat4x3 ScriptPlacement(const Sext::NPCFX::FXTypeFXScript& asset, const zNPCEntity* body)
{
    xMat4x3 local;
    xMat3x3Euler(&local, asset.AttachOrientation.yaw.get(), asset.AttachOrientation.pitch.get(),
                 asset.AttachOrientation.roll.get());
    local.pos.assign(asset.AttachOffset.x.get(), asset.AttachOffset.y.get(), asset.AttachOffset.z.get());
    const World::xOGModel* model = body ? body->Model() : nullptr;
    // Without a model the bone step drops out and the local offset and orientation are used as
    // they are.
    if (!model)
        return local;
    xMat4x3 bone;
    xModelGetBoneMatScaled(&bone, model, asset.AttachedBone.get());
    xMat4x3 placed;
    xMat4x3Mul(&placed, &local, &bone);
    return placed;
}

// The record's bone is one of the body's model: an effect at a bone the model
// lacks is not started.
bool BoneUsable(const Sext::NPCFX::FXTypeFXScript& asset, const zNPCEntity* body)
{
    const World::xOGModel* model = body ? body->Model() : nullptr;
    const int bone = asset.AttachedBone.get();
    // Bones count from 0: a model with 20 bones accepts 0 to 19.
    return model && bone >= 0 && bone < xModelGetBoneCount(model);
}

// The placed effect script a record names; null for none.
xBase* ScriptOf(const Sext::NPCFX::FXTypeFXScript& asset)
{
    const uint64_t id = asset.FXSpawnID.Get();
    return id ? zSceneFindObject(id) : nullptr;
}

// Starts a pooled effect of `script` at the placement.
void StartAt(FX::zFXSpawn* spawn, xBase* script, const xMat4x3& placement)
{
    g_game.effectSpawns->InitSpawnAt(spawn, script, placement, true);
}

} // namespace

// --- One-shot and looping scripts ---------------------------------------------------------

void zNPCFXOneShotFXScript::Setup(const Sext::NPCFX* record)
{
    // Points into the record instead of copying it, so the record has to outlive the node.
    asset = &record->FXScript;
    script = ScriptOf(*asset);
}

void zNPCFXOneShotFXScript::Run(zNPCEntity* body)
{
    if (!asset || !BoneUsable(*asset, body))
        return;
    // The spawn point is held only in this local, so the effect stays where it started and is not
    // moved along with the bone. With no point to be had from the pool, nothing plays.
    FX::zFXSpawn* spawn = g_game.effectSpawns->GetNewPoolSpawnPoint("zNPCFXOneShotFXScript::Run");
    if (spawn)
        StartAt(spawn, script, ScriptPlacement(*asset, body));
}

void zNPCFXLoopFXScript::Setup(const Sext::NPCFX* record)
{
    asset = &record->FXScript;
    script = ScriptOf(*asset);
    spawnPoint = nullptr;
}

void zNPCFXLoopFXScript::Run(zNPCEntity* body)
{
    // A run while the effect still plays would otherwise overwrite spawnPoint and lose the point
    // that is owed to the pool. It also means the old effect ends even when the checks below
    // refuse the new one.
    Stop();
    if (!asset || !BoneUsable(*asset, body))
        return;
    spawnPoint = g_game.effectSpawns->GetNewPoolSpawnPoint("zNPCFXLoopFXScript::Run");
    if (spawnPoint)
        StartAt(spawnPoint, script, ScriptPlacement(*asset, body));
}

// Moves the effect to where the bone is now, then reports whether it still plays. A false answer
// ends the updates, but the spawn point is kept until the next Stop, which Run also calls first.
bool zNPCFXLoopFXScript::Update(zNPCEntity* body, float)
{
    if (!spawnPoint)
        return false;
    g_game.effectSpawns->SetSpawnMat(spawnPoint, ScriptPlacement(*asset, body));
    return g_game.effectSpawns->SpawnPlaying(spawnPoint);
}

void zNPCFXLoopFXScript::Stop()
{
    if (spawnPoint)
        g_game.effectSpawns->ReturnPoolSpawnPoint(spawnPoint);
    // Cleared so that a second Stop does nothing: StopAllFX calls it on nodes that are not running
    // as well.
    spawnPoint = nullptr;
}

void zNPCFXLoopFXScript::Pause()
{
    if (spawnPoint)
        g_game.effectSpawns->SetSpawnPaused(spawnPoint, true);
}

void zNPCFXLoopFXScript::Resume()
{
    if (spawnPoint)
        g_game.effectSpawns->SetSpawnPaused(spawnPoint, false);
}

// --- Card ring ----------------------------------------------------------------------------

void zNPCFXImmediateInstanceLoop::Setup(const Sext::NPCFX* record)
{
    asset = &record->ImmediateInstance;
    numberOfTextures = 0;
    World::EntityManager* manager = World::GetEntityManager();
    for (const World::ImmediateInstanceAsset* t :
         {&asset->Texture1, &asset->Texture2, &asset->Texture3, &asset->Texture4})
    {
        const uint64_t id = t->immediatePrototypeID.Get();
        World::EntityHandleBase* handle = id && manager ? manager->FindHandle(id) : nullptr;
        // Only a loaded immediate prototype is drawn with.
        auto* proto = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
        // Missing textures leave no gap: if only the second and fourth are found, they land in
        // slots 0 and 1 and the count is 2.
        if (proto)
            textures[numberOfTextures++] = proto;
    }
    curFXAngle = 0.0f;
    curFXTime = 0.0f;
}

void zNPCFXImmediateInstanceLoop::Run(zNPCEntity*)
{
    // Only the clock restarts, so the delay and the fade-in play again; curFXAngle is kept and the
    // ring goes on from where it had turned to.
    curFXTime = 0.0f;
}

// Zero during the delay, then a linear rise to the full size. With a delay of 0.5, a fade-in of
// 0.25 and a scale of 0.4, time 0.6 gives 0.1 * 0.4 / 0.25 = 0.16, and from 0.75 on it is 0.4. A
// fade-in time of 0 never reaches the division, because the second test then fails.
float zNPCFXImmediateInstanceLoop::CardHalfSize(const zNPCFXParams& params, float time)
{
    const float shown = time - params.stunnedDelayTime;
    if (shown < 0.0f)
        return 0.0f;
    if (time < params.stunnedDelayTime + params.stunnedFadeInTime)
        return shown * params.stunnedCardScale / params.stunnedFadeInTime;
    return params.stunnedCardScale;
}

zNPCFXImmediateInstanceLoop::Card zNPCFXImmediateInstanceLoop::CardAt(const zNPCFXParams& params,
                                                                      const xVec3& centre, int j) const
{
    // Update's loop uses the same cast, so n is at least 1 when it calls this and the divisions
    // below hold.
    const int n = static_cast<int>(params.stunnedNumberOfCards);
    const float step = kTwoPi / static_cast<float>(n);
    // Even spacing plus a sway of at most a tenth of the turn rate either way. Four cards stand
    // about 1.571 radians apart before the sway.
    const float angle = curFXAngle + static_cast<float>(j) * step +
                        0.1f * params.stunnedCardTurnRate * std::sin(step * static_cast<float>(j) + curFXTime);
    // The card about half a ring further on, whose index sets the phase of this card's bob. Of 4
    // cards, card 1 gets 3 and card 3 gets 5 % 4 = 1; an odd count rounds the half up, so of 5
    // cards card 0 gets 3.
    const int partner = static_cast<int>(0.5f * static_cast<float>(n) + static_cast<float>(j) + 0.5f) % n;
    const float bob = std::sin(params.stunnedCardTurnRateVarFreq * curFXTime + step * static_cast<float>(partner));
    Card card;
    card.position = centre + xVec3{params.stunnedCardTurnRadius * std::cos(angle), 0.075f * bob,
                                   params.stunnedCardTurnRadius * std::sin(angle)};
    card.partner = partner;
    // Textures repeat round the ring: with 3 of them, cards 0 to 4 take 0, 1, 2, 0, 1. The test
    // keeps the remainder from dividing by zero.
    card.texture = numberOfTextures ? j % static_cast<int>(numberOfTextures) : 0;
    return card;
}

bool zNPCFXImmediateInstanceLoop::Update(zNPCEntity* body, float dt)
{
    // Answering false makes PostUpdate clear the running flag, so a ring without textures ends at
    // its first update.
    if (numberOfTextures == 0 || !owner)
        return false;
    const zNPCFXParams& params = owner->params ? *owner->params : gDefaultNPCFXParams;
    const World::xOGModel* model = body ? body->Model() : nullptr;
    const Graphics::Viewport* view = zViewportGet3DViewport(0);
    // All cards share the camera's orientation; the loop below replaces just the position before
    // each one is drawn.
    Math::Matrix43 orientation = view ? view->cameraMat : Math::_matIdentity;
    const xVec3 centre = (model ? model->Mat.pos : xVec3{}) + params.stunnedNPCOffset;

    curFXAngle += dt * params.stunnedCardTurnRate;
    if (curFXAngle > kTwoPi)
        curFXAngle -= kTwoPi;
    curFXTime += dt;
    // The answer has to be true during the delay, or PostUpdate would end the effect before a card
    // was drawn.
    if (curFXTime < params.stunnedDelayTime)
        return true;
    const float halfSize = CardHalfSize(params, curFXTime);
    // A ring of no cards turns without drawing.
    for (int j = 0; j < static_cast<int>(params.stunnedNumberOfCards); ++j)
    {
        const Card card = CardAt(params, centre, j);
        orientation.SetPos(card.position.x, card.position.y, card.position.z);
        RenderCard(textures[card.texture], halfSize, &orientation);
    }
    return true;
}

// Each row is x, y, z, u, v. As s is half a side, 0.2 gives a square of 0.4 centred on the origin.
// The corners go round the quad in order, and RenderCard's indices refer to them by row.
void zNPCFXImmediateInstanceLoop::CardVertices(float s, float (&v)[4][5])
{
    const float corners[4][5] = {{-s, -s, 0.0f, 0.0f, 0.0f},
                                 {-s, s, 0.0f, 0.0f, 1.0f},
                                 {s, s, 0.0f, 1.0f, 1.0f},
                                 {s, -s, 0.0f, 1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k)
            v[i][k] = corners[i][k];
}

void zNPCFXImmediateInstanceLoop::RenderCard(World::ImmediatePrototypeEntity* texture, float halfSize,
                                             const Math::Matrix43* transform)
{
    Graphics::Renderable3DTransform* xform = nullptr;
    // Room for one quad: 4 vertices, 2 triangles, 6 indices. The loops below fill just these
    // counts, so they have to change together.
    World::ImmediateContext<Sext::ImmediateVertex> ctx(texture, 0, 4, 2, 6, false, nullptr, &xform,
                                                       Graphics::PRIMTYPE_TRIANGLELIST);
    if (ctx.state == World::STATE_ERROR)
        return;
    float v[4][5];
    CardVertices(halfSize, v);
    for (int i = 0; i < 4; ++i)
        ctx.verts[i].Assign(v[i][0], v[i][1], v[i][2], kCardColor, v[i][3], v[i][4]);
    for (int i = 0; i < 6; ++i)
        ctx.indices[i] = kCardIndices[i];
    // Vertices and indices have to be written before this. A null result gives up this card alone;
    // Update goes on with the next.
    Graphics::Renderable3D* renderable = ctx.Commit();
    if (!renderable)
        return;
    if (xform && transform)
    {
        xform->worldMat = *transform;
        renderable->SetTransform(xform, true);
    }
    if (Graphics::Scene* scene = World::WorldPrivate::primaryScene)
        ctx.AddToScene(scene, renderable);
}

// --- The set --------------------------------------------------------------------------------

zNPCEntity* zNPCFX::Body() const
{
    // A custom entity takes precedence over the NPC's own body. Runs and updates ask anew, so a
    // change moves a looping effect at the next update.
    if (customEnt)
        return customEnt;
    return owner ? owner->npcEntity : nullptr;
}

void zNPCFX::Attached(const zNPCStatus*)
{
    if (!params)
        params = &gDefaultNPCFXParams;
    const Sext::CharacterAssets* character = owner ? owner->characterAsset : nullptr;
    const uint32_t count = character ? character->NPCFXs.size() : 0;
    numberOfFXs = count < kMaxFX ? count : kMaxFX;
    // Slot i belongs to record i even when no node comes of it, which is why the loops over FXs
    // test for null. Records from kMaxFX on are left out.
    for (uint32_t i = 0; i < numberOfFXs; ++i)
    {
        const Sext::NPCFX& record = character->NPCFXs[i];
        const uint32_t kind = static_cast<uint32_t>(record.kind.get());
        isRunning[i] = false;
        if (kind >= std::size(gNPCFXTypeInfo))
            continue; // no node: the other records still work
        zNPCFXNode* node = gNPCFXTypeInfo[kind].fxNodeCreator(&zNPCManager::factory);
        if (!node)
            continue; // the factory is full
        node->nameHash = record.name.get();
        node->fxType = gNPCFXTypeInfo[kind].type;
        node->owner = this;
        node->Setup(&record);
        FXs[i] = node;
    }
}

// Stopping comes first because a looping node has to return its spawn point while it still exists.
// Clearing the pointers and the count leaves nothing for a later call to find.
void zNPCFX::Detached(zNPCStatus*)
{
    StopAllFX();
    for (zNPCFXNode*& node : FXs)
    {
        if (!node)
            continue;
        node->Cleanup();
        zNPCManager::Free(node);
        node = nullptr;
    }
    for (bool& running : isRunning)
        running = false;
    numberOfFXs = 0;
}

void zNPCFX::PostUpdate(float dt)
{
    zNPCEntity* body = Body();
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i] && isRunning[i])
            isRunning[i] = FXs[i]->Update(body, dt);
}

// The answer tells whether a node has this name, not whether an effect started: a missing bone or
// an empty pool still gives true. A looping kind is flagged as running even then, until its next
// Update answers false.
bool zNPCFX::RunFX(unsigned int nameHash)
{
    bool found = false;
    zNPCEntity* body = Body();
    for (uint32_t i = 0; i < numberOfFXs; ++i)
    {
        zNPCFXNode* node = FXs[i];
        if (!node || node->nameHash != nameHash)
            continue;
        found = true;
        node->Run(body);
        if (node->fxType != eNPCFXType::eNPCFXTypeOneShot)
            isRunning[i] = true;
    }
    return found;
}

// False for a one-shot even while it is still playing, since RunFX sets no flag for that kind.
bool zNPCFX::IsFXRunning(unsigned int nameHash) const
{
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i] && FXs[i]->nameHash == nameHash && isRunning[i])
            return true;
    return false;
}

void zNPCFX::StopFX(unsigned int nameHash)
{
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i] && FXs[i]->nameHash == nameHash)
        {
            FXs[i]->Stop();
            isRunning[i] = false;
        }
}

void zNPCFX::StopAllFX()
{
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i])
        {
            FXs[i]->Stop();
            isRunning[i] = false;
        }
}

// The isRunning flags stay as they are, so ResumeAllFX picks up the same effects. Nodes that are
// not running are called too; a script loop without a spawn point ignores it.
void zNPCFX::PauseAllFX()
{
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i])
            FXs[i]->Pause();
}

void zNPCFX::ResumeAllFX()
{
    for (uint32_t i = 0; i < numberOfFXs; ++i)
        if (FXs[i])
            FXs[i]->Resume();
}
