// Random model lists.
#include "Game/WorldObjects/zRandomModelList.h"

#include "Core/x/xEvent.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Breakables.h"

namespace {

Util::RTTID_CreateRegistration s_randomModelListCreate(
    "RandomModelList", &xBaseCreateEntry<Sext::zRandomModelListAsset, &zRandomModelList::Create>);

// An object of another type answers 0, whereas HandleEvent answers 1 for every event.
int RandomModelListEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zRandomModelList* list = xBaseCast<zRandomModelList>(to);
    return list ? list->HandleEvent(from, event, params) : 0;
}

} // namespace

World::Entity* zRandomModelList::Create(World::EntityHandleBase* handle, Sext::zRandomModelListAsset* asset)
{
    zRandomModelList* list = xBaseNew<zRandomModelList>(handle);
    if (list)
        list->Init(asset);
    return list;
}

void zRandomModelList::Init(Sext::zRandomModelListAsset* a)
{
    asset = a;
    xBaseInit(this, &a->base);
    linkArray = &a->EventLinksNew;
    eventFunc = RandomModelListEventCB;
    // Cleared before summing, so a repeated Init does not add to the old sum. Weights 1, 2.5 and
    // 0.5 give 4; an empty list gives 0.
    totalWeight = 0.0f;
    for (uint32_t i = 0; i < a->ModelList.size(); ++i)
        totalWeight += a->ModelList[i].Weight.get();
}

int zRandomModelList::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventDebugReset)
    {
        const World::EntityManager* manager = World::GetEntityManager();
        // When the manager or the record is not found, the old record and links stay in use. The
        // links point into the record, so both are replaced together.
        if (auto* found = manager ? static_cast<Sext::zRandomModelListAsset*>(manager->FindAssetOfType(id, kType))
                                  : nullptr)
        {
            asset = found;
            linkArray = &found->EventLinksNew;
        }
    }
    // Runs after the lookup, so a DebugReset restores the base state from the record just found.
    if (event == eEventDebugReset || event == eEventReset)
        xBaseReset(this, &asset->base);
    return 1;
}

void zRandomModelList::DumpState(System::JsonWriter& json) const
{
    json.Key("totalWeight");
    json.Float(totalWeight);
}
