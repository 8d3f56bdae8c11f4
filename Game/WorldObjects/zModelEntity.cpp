/*
 * Hands out pointers into the entity's own model for attachments and sounds, or null without a
 * model.
 */
#include "Game/WorldObjects/zModelEntity.h"

#include "Core/x/xOGModel.h"

xMat4x3* zModelEntity::GetAttachMat()
{
    World::xOGModel* model = ogModel.data;
    return model ? &model->Mat : nullptr;
}

const xVec3* zModelEntity::GetSoundPosition() const
{
    const World::xOGModel* model = ogModel.data;
    return model ? &model->Mat.pos : nullptr;
}
