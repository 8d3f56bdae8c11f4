// Player-AI command groups: made from their assets, with no behaviour of their own.
#include "Game/Players/zPlayerAICommandGroup.h"

#include "Engine/Util/RTTID.h"

namespace {

Util::RTTID_CreateRegistration s_commandGroupCreate(
    "PlayerAICommandGroup",
    &xBaseCreateEntry<Sext::PlayerAICommandGroup, &Sext::PlayerAICommandGroup::Create>);

} // namespace

World::Entity* Sext::PlayerAICommandGroup::Create(World::EntityHandleBase* handle, PlayerAICommandGroup* asset)
{
    zPlayerAICommandGroup* group = xBaseNew<zPlayerAICommandGroup>(handle);
    if (group)
        group->Init(asset);
    return group;
}

void zPlayerAICommandGroup::Init(Sext::PlayerAICommandGroup* groupAsset)
{
    xBaseInit(this, &groupAsset->base);
    asset = groupAsset;
}
