// The class-wide animation tables of an animated world-object kind.
#include "Game/WorldObjects/zAnimTableList.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"

// Keeps one animation table per set uid in a list linked through the tables' Next pointers, and
// tells them apart by the uid that UserContext points to; a table without a context has key 0.
// Install registers the list as owner of its set type, so that tables can be made and unlinked
// through the owner interface. GiveModelPlayer looks the table up with Find, so CreateAnimTable
// must have run for that uid before a model can get a player. The build callback fills a new
// table, using State and Transition.
uint64_t zAnimTableList::KeyOf(const xAnimTable* table)
{
    return table->UserContext ? *static_cast<const uint64_t*>(table->UserContext) : 0;
}

xAnimTable* zAnimTableList::Find(uint64_t setUid) const
{
    for (xAnimTable* table = tables; table; table = table->Next)
    {
        if (KeyOf(table) == setUid)
            return table;
    }
    return nullptr;
}

xAnimTable* zAnimTableList::CreateAnimTable(uint64_t setUid)
{
    if (xAnimTable* existing = Find(setUid))
        return existing;
    // The key lives with the table, in the memory of the level that loads the set.
    auto* key = static_cast<uint64_t*>(xMemAlloc(Memory::GlobalHeap, sizeof(uint64_t), 0, eMemMgrTag_Anim));
    if (!key)
        return nullptr;
    *key = setUid;
    xAnimTable* table = xAnimTableNew(name, 0, key, &tables);
    if (table && build)
        build(table, setUid);
    return table;
}

void zAnimTableList::RemoveAnimTable(uint64_t setUid)
{
    // link is the address of the pointer that leads to the current table, either the head or a
    // predecessor's Next, so unlinking the first table needs no case of its own.
    for (xAnimTable** link = &tables; *link;)
    {
        xAnimTable* table = *link;
        if (KeyOf(table) != setUid)
        {
            link = &table->Next;
            continue;
        }
        *link = table->Next;
        table->Next = nullptr;
        table->UserContext = nullptr;
    }
}

void zAnimTableList::Install()
{
    xAnimSetInstallObjectOwner(type, this);
}

void zAnimTableList::Remove()
{
    xAnimSetInstallObjectOwner(type, nullptr);
    tables = nullptr;
}

bool zAnimTableList::GiveModelPlayer(World::xOGModel* model, void* object, uint64_t setUid) const
{
    xAnimTable* table = Find(setUid);
    if (!model || !table || !globals.sceneCur)
        return false;
    // A model that has a player keeps it, whatever table it plays. To change sets, a caller frees
    // the player and nulls Anim first, as zBreakawayPlatform::DebugReset does.
    if (!model->Anim)
        model->Anim = xAnimPoolAlloc(&globals.sceneCur->mempool, object, table, model);
    return model->Anim != nullptr;
}

void zAnimTableList::Restart(World::xOGModel* model)
{
    if (model && model->Anim && model->Anim->Single && model->Anim->Table && model->Anim->Table->StateList)
        xAnimPlaySetState(&model->Anim->Single[0], model->Anim->Table->StateList, 0.0f);
}

xAnimState* zAnimTableList::State(xAnimTable* table, const char* stateName, uint32_t flags, xAnimStateCB beforeEnd)
{
    return xAnimTableNewState(table, stateName, flags, 0, 1.0f, nullptr, nullptr, 0.0f, nullptr, nullptr, nullptr,
                              beforeEnd, nullptr, nullptr, 0, 0);
}

void zAnimTableList::Transition(xAnimTable* table, const char* from, const char* to, xAnimConditional check,
                                uint32_t flags, float blend, xAnimConditional callback)
{
    xAnimTableNewTransition(table, from, to, check, nullptr, callback, flags, 0, 0.0f, 0.0f, 0, 0, blend, nullptr);
}
