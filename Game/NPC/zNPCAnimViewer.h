// The animation viewer's NPC: shows the viewed character (named by the
// viewer's model name) with the viewer tool's logic driving its animations.
// Its body and logic are made at each activation and given back at each
// deactivation.
#pragma once

#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCLogic.h"
#include "Game/NPC/zNPCType.h"

namespace Sext {
struct CharacterAssets;
}

class zNPCAnimViewer final : public zNPCBase
{
public:
    static constexpr uint32_t kType = 238; // "AnimViewer"

    // No body at initialisation; the viewer's states in its set's table.
    class Type : public zNPCType
    {
    public:
        void CreateAnimTable(xAnimTable* table) override;
    };

    explicit zNPCAnimViewer(World::EntityHandleBase* handle) : zNPCBase(handle) {}

    // The record, with the viewed character as the NPC's character.
    bool Load(const zNPCType* type, Sext::NPCAsset* asset, unsigned int recordSize) override;
    // Makes the viewer's logic and a body and attaches both; false (the
    // caller deactivates) when the factory or the heap has no room.
    bool Activate(const zNPCStatus* status) override;
    // Every info node and component, the body included, detached and given back.
    void DeactivateNPC(zNPCStatus* status) override;
    void Render() override;
    void Update(float dt) override;

    // The loaded character the viewer's model name names; null when none.
    static const Sext::CharacterAssets* ViewedCharacter();

    // True while a viewer is activated.
    static bool mIsPresent;

private:
    // The body as the viewer's logic reads it.
    class BodyView final : public zNPCLogicEntity
    {
    public:
        explicit BodyView(const zNPCAnimViewer& v) : viewer(v) {}
        xModelInstance* GetModel() override;
        void GetAABBCenter(xVec3& center) const override;

        const zNPCAnimViewer& viewer;
    };
    BodyView bodyView{*this};
};
