// The quest-card object's create function.
#include "Game/Players/zQvQuestCard.h"

#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Interaction.h"

namespace {

// Registers a creator for the QvQuestCard type that builds the live object from its handle alone
// and ignores the asset passed along.
World::Entity* CreateQuestCard(World::EntityHandleBase* handle, Sext::zQvQuestCardAsset*)
{
    return xBaseNew<zQvQuestCardDummy>(handle);
}

Util::RTTID_CreateRegistration s_questCardCreate(
    "QvQuestCard", &xBaseCreateEntry<Sext::zQvQuestCardAsset, &CreateQuestCard>);

} // namespace
