// Section-table queries, the loaded tables and the query module.
#include "Engine/AssetManager/MSTQuery.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/Util/StringHash.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Loader {

// Answers section queries from loaded tables and loads the tables that are missing. Update moves
// the front table load one step, then the front query. A query whose domain table is absent queues
// a load of the pack file's master table, then one of the domain table, and stays at the front
// until the table is registered in tableManager or a load ends without one. TellLoadEnded carries
// a load's failure back to the waiting query. Loads share workFile, so they run one after another.
Domains::MemCallbacks memCB_SectTable{"SectionTable"};
Domains::MemCallbacks memCB_MetaRecord{"MetaRecord"};

MSTQueryModule mstQueryMod;
MSTQueryModule* const mstQueryModule = &mstQueryMod;

namespace {

System::ModuleRegistrator s_mstQueryRegistrator(&mstQueryMod, "MSTQueryModule");

// Copies a name into a 256-byte field, cut to 255 characters.
void CopyName(char (&field)[256], const char* name)
{
    std::snprintf(field, sizeof field, "%s", name ? name : "");
}

template <class T>
typename Util::PoolList<T>::Node* MakePool(Util::PoolList<T>& list, int count)
{
    auto* nodes = Memory::NewArray<typename Util::PoolList<T>::Node>(Memory::GlobalHeap, eMemMgrTag_AssetManager,
                                                                     unsigned(count));
    if (!nodes)
        OSReport("Loader: no memory for the section-table queries\n");
    list.SetPool(nodes, nodes ? count : 0);
    return nodes;
}

template <class T>
void FreePool(Util::PoolList<T>& list, typename Util::PoolList<T>::Node*& nodes, int count)
{
    // The list is emptied and cut off from its nodes before the array goes, because its links run
    // through that memory.
    list.Clear();
    list.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, nodes, unsigned(count));
    nodes = nullptr;
}

} // namespace

DomainDirMgr* DomainDirectoryManager()
{
    return &mstQueryMod.domainDirMgr;
}

// --- Tables ---------------------------------------------------------------------

bool TableTrack::Init(bool isMaster, TableTrack* parent, const char* name, Domains::MemHandle* memory, int size,
                      int tableSectorSize)
{
    tableType = isMaster ? TYPE_MASTER : TYPE_DOMAIN;
    parentTable = parent;
    sectorSize = tableSectorSize;
    CopyName(tableName, name);
    tableNameHash = Util::StringHash(tableName);
    tableMem = memory;
    tableBytes = size;
    // The order of the tests matters: a null block is refused first, then a size larger than the
    // block, so the fix-up runs on bytes the block really has.
    return memory && size <= memory->Size() && SectionTable::FixUpPointers(memory->Data(), size, tableName);
}

TableTrack* TableManager::AddSectionTable(const char* name, Domains::MemHandle* memory, int size, int sectorSize,
                                          TableTrack* parent)
{
    TableTrack* table = tableList.PushBack();
    if (table && table->Init(parent == nullptr, parent, name, memory, size, sectorSize))
        return table;
    if (table)
        tableList.Erase(table);
    else
        OSReport("Loader: all %d section-table slots are in use; table '%s' is dropped\n", kMaxTables, name);
    // Both failures end here, a refused table and a full list. The memory has changed hands either
    // way, so the caller must not release it after this call.
    Domains::DynaMem::Release(memory);
    return nullptr;
}

TableTrack* TableManager::FindTable(TableTrack::enTableType type, const char* name)
{
    const uint32_t hash = Util::StringHash(name);
    for (TableTrack& table : tableList)
    {
        if (table.tableType == type && table.tableNameHash == hash && std::strcmp(table.tableName, name) == 0)
            return &table;
    }
    return nullptr;
}

void TableManager::DiscardSectionTable(const char* name)
{
    if (!name)
        return;
    const uint32_t hash = Util::StringHash(name);
    for (TableTrack& table : tableList)
    {
        if (table.tableNameHash == hash && std::strcmp(table.tableName, name) == 0)
        {
            DiscardSectionTableTree(&table);
            return;
        }
    }
}

void TableManager::DiscardSectionTableTree(TableTrack* table)
{
    for (TableList::Iterator it = tableList.Begin(); it != tableList.End();)
    {
        TableTrack* child = &*it;
        ++it;
        if (child->parentTable == table)
        {
            // The next table may be a child of this child and go with it.
            DiscardSectionTableTree(child);
            // The walk starts over because the iterator may stand on an erased table. Each restart
            // follows the loss of at least one table, so the recursion and the loop come to an
            // end.
            it = tableList.Begin();
        }
    }
    // A domain table still loading from this master would name a table that
    // is gone: it is dropped when it ends.
    for (MSTLoadItem& item : mstQueryMod.loadQueue)
    {
        if (item.parentTrack == table)
        {
            // The load itself is not stopped: UpdateLoadQueue runs it to its end, releases its
            // memory instead of registering it, and TellLoadEnded sends the waiting query back to
            // the start.
            item.parentTrack = nullptr;
            item.orphaned = true;
        }
    }
    // The children are gone by now, so no table is left with a parentTable that points at this
    // slot. The memory goes first because its handle is read from the slot.
    Domains::DynaMem::Release(table->tableMem);
    tableList.Erase(table);
}

void TableManager::DiscardAllTables()
{
    for (TableTrack& table : tableList)
        Domains::DynaMem::Release(table.tableMem);
    tableList.Clear();
}

// --- Queries and table loads ---------------------------------------------------------

void QueryData::Prepare(QueryAnswerCB* answerCB, SectionKey* key)
{
    userAnswerCB = answerCB;
    userSectionKey = key;
    queryResults = {nullptr, nullptr, IO::MEDIA_NOMORE, nullptr, -1};
    status = STATUS_READY;
    loadError = LoadErrorCB::LOADERROR_NONE;
}

void MSTLoadItem::Prepare(const char* packfilePath)
{
    status = BEGIN;
    loadingMaster = true;
    CopyName(tableName, packfilePath);
    CopyName(packfileName, packfilePath);
}

void MSTLoadItem::Prepare(TableTrack* master, const TableEntry& entry, const char* domainName)
{
    status = BEGIN;
    loadingMaster = false;
    parentTrack = master;
    CopyName(tableName, domainName);
    // The path is copied, not pointed to, because the master can be discarded while this load
    // runs.
    CopyName(packfileName, master->tableName);
    // With 2048-byte sectors a table at sector 10 starts at byte 20480. QueueDSTLoad has already
    // refused a product that does not fit an int.
    tableOffset = int(int64_t(master->sectorSize) * entry.startSector);
    tableSize = entry.sizeOnDisk;
    pfSectorSize = master->sectorSize;
}

// --- Module ---------------------------------------------------------------------------

MSTQueryModule::MSTQueryModule()
{
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE;
}

const System::RelativePriority* MSTQueryModule::GetPriority(int& count) const
{
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "Test::TestSuite", EB_STARTUP},
        {System::PRIORITY_BEFORE, "Test::TestSuite", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "IO::MediaModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "IO::MediaModule", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "DynaMemModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "DynaMemModule", EB_SHUTDOWN},
    };
    return Relations(kRelations, count);
}

void MSTQueryModule::Startup(int)
{
    workFileInUse = false;
    queryNodes_ = MakePool(queryList, kMaxQueries);
    loadNodes_ = MakePool(loadQueue, kMaxLoads);
    tableNodes_ = MakePool(tableManager.tableList, TableManager::kMaxTables);
    domainDirMgr.domainDirMem = nullptr;
    lastMissingDomainHash_ = 0;
}

void MSTQueryModule::Shutdown(int)
{
    // The file comes to rest before the extractors' blocks are released, so that no read can still
    // be writing into them.
    if (workFileInUse)
        SettleMediaFile(&workFile);
    workFileInUse = false;
    for (MSTLoadItem& item : loadQueue)
    {
        Domains::DynaMem::Release(item.extractMast.memHandle);
        Domains::DynaMem::Release(item.extractMast.finfHandle);
        Domains::DynaMem::Release(item.extractNorm.memHandle);
    }
    tableManager.DiscardAllTables();
    FreePool(queryList, queryNodes_, kMaxQueries);
    FreePool(loadQueue, loadNodes_, kMaxLoads);
    FreePool(tableManager.tableList, tableNodes_, TableManager::kMaxTables);
    Domains::DynaMem::Release(domainDirMgr.domainDirMem);
    domainDirMgr.domainDirMem = nullptr;
}

void MSTQueryModule::Update(int)
{
    // Loads go first, so a table registered in this frame can answer its query in the same frame.
    UpdateLoadQueue();
    UpdateQueries();
}

QueryData* MSTQueryModule::SubmitQuery(QueryAnswerCB* answerCB, SectionKey* key)
{
    QueryData* query = queryList.PushBack();
    if (query)
        query->Prepare(answerCB, key);
    return query;
}

void MSTQueryModule::CancelQuery(QueryData* query)
{
    // The pointer is compared and not followed, so one that is no longer in the list is ignored. A
    // table load the query asked for carries on.
    for (QueryData& pending : queryList)
    {
        if (&pending == query)
        {
            queryList.Erase(query);
            return;
        }
    }
}

void MSTQueryModule::QueueMSTLoad(const char* packfilePath)
{
    if (MSTLoadItem* item = loadQueue.PushBack())
        item->Prepare(packfilePath);
}

bool MSTQueryModule::QueueDSTLoad(TableTrack* masterTrack, const char* domainName, LoadErrorCB* errorCB)
{
    // Each failure below is reported to errorCB before false is returned. Process passes the
    // query's own callback, so a false here means that the query has had its answer.
    const TableEntry* entry = masterTrack->Table().FindDomainTable(domainName);
    if (!entry)
    {
        OSReport("Loader: pack file %s has no section table for domain '%s'\n", masterTrack->tableName, domainName);
        errorCB->HandleError(LoadErrorCB::LOADERROR_NO_MASTER_ENTRY);
        return false;
    }
    // The product is formed in 64 bits so that the range test sees its true value: 2048 * 1048576
    // is 2147483648, one more than INT_MAX, and is refused, while sector 1048575 still passes.
    const int64_t offset = int64_t(masterTrack->sectorSize) * entry->startSector;
    if (offset < 0 || offset > INT_MAX)
    {
        OSReport("Loader: pack file %s: section table of '%s' at sector %d lies outside any file\n",
                 masterTrack->tableName, domainName, int32_t(entry->startSector));
        errorCB->HandleError(LoadErrorCB::LOADERROR_NO_SECTION_TABLE);
        return false;
    }
    MSTLoadItem* item = loadQueue.PushBack();
    if (!item)
    {
        OSReport("Loader: all %d table loads are in use; '%s' is not loaded\n", kMaxLoads, domainName);
        errorCB->HandleError(LoadErrorCB::LOADERROR_UNKNOWN);
        return false;
    }
    item->Prepare(masterTrack, *entry, domainName);
    return true;
}

MSTLoadItem* MSTQueryModule::FindLoad(bool master, const char* name)
{
    for (MSTLoadItem& item : loadQueue)
    {
        // Orphaned loads do not count, so a new load of the same table can be queued while the old
        // one runs out.
        if (item.loadingMaster == master && !item.orphaned && std::strcmp(item.tableName, name) == 0)
            return &item;
    }
    return nullptr;
}

void MSTQueryModule::UpdateLoadQueue()
{
    MSTLoadItem* item = loadQueue.Front();
    if (!item)
        return;
    switch (item->status)
    {
    case MSTLoadItem::BEGIN:
        workFileInUse = true;
        workFile.Reset();
        if (item->loadingMaster)
        {
            item->extractMast.Init(Domains::MEMVOL_IDX_TRACK, &workFile, &memCB_SectTable, &item->errorCB);
            CopyName(item->extractMast.pfInfo.packfileName, item->packfileName);
            item->extractMast.loadStage = ExtractMastST::OPEN;
        }
        else
        {
            item->extractNorm.Init(Domains::MEMVOL_IDX_TRACK, &workFile, &memCB_SectTable, &item->errorCB);
            item->extractNorm.Begin(item->packfileName, item->tableOffset, item->tableSize, item->pfSectorSize);
        }
        item->status = MSTLoadItem::UPDATE;
        break;
    case MSTLoadItem::UPDATE:
        // True means that the extractor has ended, with or without a table; the FINISH step in a
        // later frame tells the two apart by the memory handle.
        if (item->loadingMaster ? item->extractMast.Update() : item->extractNorm.Update())
            item->status = MSTLoadItem::FINISH;
        break;
    case MSTLoadItem::FINISH:
    case MSTLoadItem::DONE:
    {
        Domains::MemHandle* memory = nullptr;
        int size = 0;
        int sectorSize = 0;
        if (item->loadingMaster)
        {
            memory = item->extractMast.memHandle;
            size = item->extractMast.pfInfo.tableSize;
            sectorSize = item->extractMast.pfInfo.sectorSize;
            item->extractMast.Done();
        }
        else
        {
            memory = item->extractNorm.memHandle;
            size = item->tableSize;
            sectorSize = item->pfSectorSize;
        }
        bool registered = false;
        // AddSectionTable takes over the memory whether or not it accepts the table, so the
        // release below is for the other case alone: no memory or an orphaned load.
        if (memory && !item->orphaned)
            registered = tableManager.AddSectionTable(item->tableName, memory, size, sectorSize,
                                                      item->loadingMaster ? nullptr : item->parentTrack) != nullptr;
        else
            Domains::DynaMem::Release(memory);
        item->status = MSTLoadItem::DONE;
        // The waiting queries are told before the pop, because item lives in the node that
        // PopFront gives back.
        TellLoadEnded(*item, registered);
        loadQueue.PopFront();
        workFileInUse = false;
        break;
    }
    }
}

void MSTQueryModule::TellLoadEnded(const MSTLoadItem& item, bool registered)
{
    // The queries that asked for this load learn how it ended: a query whose
    // load was orphaned starts again; one whose table did not arrive gets the
    // load's error at its next step.
    const auto waitStatus = item.loadingMaster ? QueryData::STATUS_LOADING_MST : QueryData::STATUS_LOADING_DST;
    for (QueryData& query : queryList)
    {
        if (query.status != waitStatus || registered)
            continue;
        const char* name = item.loadingMaster ? domainDirMgr.PackFilePath(query.userSectionKey->sectionName)
                                              : query.userSectionKey->sectionName;
        if (!name || std::strcmp(name, item.tableName) != 0)
            continue;
        // A load can end without an error of its own, for instance when AddSectionTable refuses
        // the table; the query then gets the general reading error for that kind of table.
        if (item.orphaned)
            query.status = QueryData::STATUS_READY;
        else
            query.loadError = item.errorCB.errorStatus != LoadErrorCB::LOADERROR_NONE
                                  ? item.errorCB.errorStatus
                                  : (item.loadingMaster ? LoadErrorCB::LOADERROR_READING_MASTER_TABLE
                                                        : LoadErrorCB::LOADERROR_READING_SECTION_TABLE);
    }
}

void MSTQueryModule::UpdateQueries()
{
    // Queries are served strictly in order: one that waits for a load holds back those behind it.
    QueryData* query = queryList.Front();
    if (query && Process(*query))
        queryList.Erase(query);
}

// The checks run from the finished state backwards: domain table loaded, domain load queued,
// master loaded, master load queued. From a cold start the query queues the master load and waits,
// queues the domain load once the master is found, and is answered once the domain table is found.
// Since each step looks at what is loaded, a table brought in by an earlier query shortens the
// path.
bool MSTQueryModule::Process(QueryData& query)
{
    const char* domainName = query.userSectionKey->sectionName;
    QueryAnswerCB* answer = query.userAnswerCB;
    const auto fail = [&](LoadErrorCB::enError error) {
        query.status = QueryData::STATUS_DONE;
        answer->HandleError(error);
        return true;
    };

    if (TableTrack* table = tableManager.FindTable(TableTrack::TYPE_DOMAIN, domainName))
    {
        ExamineTable(query, table);
        return true;
    }
    if (FindLoad(false, domainName))
        return false;
    // No table and no load, though the query had asked for one: the load ended empty-handed.
    // Failing here keeps a broken table from being loaded again and again.
    if (query.status == QueryData::STATUS_LOADING_DST)
        return fail(query.loadError != LoadErrorCB::LOADERROR_NONE ? query.loadError
                                                                     : LoadErrorCB::LOADERROR_READING_SECTION_TABLE);

    const char* packfile = domainDirMgr.PackFilePath(domainName);
    if (!packfile)
    {
        const uint32_t hash = Util::StringHash(domainName);
        // Repeated queries for the same missing domain print one line; the message returns when
        // another domain has been missing in between.
        if (hash != lastMissingDomainHash_)
            OSReport("Loader: domain '%s' is not in the domain directory; it has no pack file\n",
                     OSQuoted(domainName).c_str());
        lastMissingDomainHash_ = hash;
        return fail(LoadErrorCB::LOADERROR_FILE_NOT_FOUND);
    }
    if (TableTrack* master = tableManager.FindTable(TableTrack::TYPE_MASTER, packfile))
    {
        // On false the callback already has its error, so fail is not used; it would answer twice.
        if (!QueueDSTLoad(master, domainName, answer))
        {
            query.status = QueryData::STATUS_DONE;
            return true;
        }
        query.status = QueryData::STATUS_LOADING_DST;
        return false;
    }
    if (FindLoad(true, packfile))
        return false;
    if (query.status == QueryData::STATUS_LOADING_MST)
        return fail(query.loadError != LoadErrorCB::LOADERROR_NONE ? query.loadError
                                                                     : LoadErrorCB::LOADERROR_READING_MASTER_TABLE);
    QueueMSTLoad(packfile);
    // The status changes when the load really got a slot. With a full queue it stays as it was,
    // and the next step tries again.
    if (FindLoad(true, packfile))
        query.status = QueryData::STATUS_LOADING_MST;
    return false;
}

void MSTQueryModule::ExamineTable(QueryData& query, TableTrack* table)
{
    query.status = QueryData::STATUS_DONE;
    const TableEntry* entry = table->Table().FindSection(*query.userSectionKey);
    if (!entry)
    {
        query.userAnswerCB->HandleError(LoadErrorCB::LOADERROR_NO_SECTION_ENTRY);
        return;
    }
    query.queryResults = {entry, table, IO::MEDIA_TGT_HDLOCAL,
                          table->parentTable ? table->parentTable->tableName : "", table->sectorSize};
    query.userAnswerCB->QueryDone(query.userSectionKey, &query.queryResults);
}

} // namespace Loader
