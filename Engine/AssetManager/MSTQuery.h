// Section-table queries: whoever wants a section of a domain (a parcel)
// describes it with a SectionKey and submits a query; the query module finds
// the section's entry, loading the pack file's master table and the domain's
// section table on demand, and answers with the entry, its table, the pack
// file's path and its sector size. Loaded tables stay until the domain that
// needed them unloads. Each frame the module does one step of one query and one
// step of one table load.
#pragma once

#include "Engine/AssetManager/DomainDirectory.h"
#include "Engine/AssetManager/FileLoaders.h"
#include "Engine/AssetManager/SectionTable.h"
#include "Engine/System/Module.h"
#include "Engine/Util/PoolList.h"

#include <cstdint>

namespace Loader {

class TableTrack;

// The answer to a query.
struct QueryResults
{
    const TableEntry* tableEntry;  // inside the loaded table; valid during QueryDone only
    TableTrack* tableContext;
    IO::enMediaTarget onMediaTarget; // always MEDIA_TGT_HDLOCAL
    const char* packfileName;      // the owning master table's name
    int sectorSize;
};

// Receives the answer, or one error, exactly once per query.
class QueryAnswerCB : public LoadErrorCB
{
public:
    virtual void QueryDone(SectionKey* key, QueryResults* results) = 0;
};

// One loaded section table, in the track volume.
class TableTrack
{
public:
    enum enTableType
    {
        TYPE_MASTER = 0,
        TYPE_DOMAIN = 1,
    };

    // Takes the table's memory and checks and fixes up its `size` bytes; false
    // (reported) when the table is refused. The memory then stays the caller's.
    bool Init(bool isMaster, TableTrack* parent, const char* name, Domains::MemHandle* memory, int size,
              int tableSectorSize);
    SectionTable Table() const { return SectionTable(tableMem->Data(), tableBytes); }

    enTableType tableType = TYPE_MASTER;
    TableTrack* parentTable = nullptr; // the master a domain table came from; null for a master
    int sectorSize = 0;
    char tableName[256] = {}; // the pack file's path for a master table, the domain's name for a domain table
    uint32_t tableNameHash = 0;
    Domains::MemHandle* tableMem = nullptr;
    int tableBytes = 0; // bytes of the table proper (the block holds whole sectors)
};

class TableManager
{
public:
    static constexpr int kMaxTables = 50;

    using TableList = Util::PoolList<TableTrack>;

    // Appends a table and initialises it (a master when `parent` is null). Null
    // when the table is refused or the list is full; the memory is then released.
    TableTrack* AddSectionTable(const char* name, Domains::MemHandle* memory, int size, int sectorSize,
                                TableTrack* parent);
    // Discards the first table of that name with every table loaded from it; a
    // name that matches nothing discards nothing.
    void DiscardSectionTable(const char* name);
    void DiscardAllTables();
    // The loaded table of that kind and name, or null.
    TableTrack* FindTable(TableTrack::enTableType type, const char* name);

    TableList tableList;

private:
    void DiscardSectionTableTree(TableTrack* table);
};

// One pending query.
struct QueryData
{
    enum enStatus
    {
        STATUS_READY = 0,
        STATUS_LOADING_MST = 1, // waits for the master table it asked for
        STATUS_LOADING_DST = 2, // waits for the domain table it asked for
        STATUS_DONE = 3,
    };

    void Prepare(QueryAnswerCB* answerCB, SectionKey* key);

    QueryAnswerCB* userAnswerCB = nullptr;
    SectionKey* userSectionKey = nullptr;
    QueryResults queryResults = {};
    enStatus status = STATUS_READY;
    LoadErrorCB::enError loadError = LoadErrorCB::LOADERROR_NONE; // why its table load ended without a table
};

// One table to load.
struct MSTLoadItem
{
    enum enStatus
    {
        BEGIN = 0,
        UPDATE = 1,
        FINISH = 2,
        DONE = 3,
    };

    // A master table: its name is the pack file's path.
    void Prepare(const char* packfilePath);
    // A domain table, as the master's entry locates it.
    void Prepare(TableTrack* master, const TableEntry& entry, const char* domainName);

    enStatus status = BEGIN;
    bool loadingMaster = false;
    bool orphaned = false;    // its master was discarded while it loaded: the table is dropped
    DrudgeLoadErrorCB errorCB; // the load's own error; the waiting queries are told at its end
    TableTrack* parentTrack = nullptr;
    char tableName[256] = {};
    char packfileName[256] = {};
    int tableOffset = 0;
    int tableSize = 0;
    int pfSectorSize = -1;
    ExtractMastST extractMast;
    ExtractNormST extractNorm;
};

class MSTQueryModule : public System::Module
{
public:
    static constexpr int kMaxQueries = 8;
    static constexpr int kMaxLoads = 32;

    MSTQueryModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;
    void Update(int stage) override;

    // Appends a query; the key and the callback must live until the answer or
    // until CancelQuery. Null when the module is not started or its queries are
    // all in use (the caller asks again later).
    QueryData* SubmitQuery(QueryAnswerCB* answerCB, SectionKey* key);
    // Withdraws a query that has not been answered; nothing for an unknown one.
    void CancelQuery(QueryData* query);

    void QueueMSTLoad(const char* packfilePath);
    // Queues the load of the domain's table from the master; false, reported to
    // `errorCB`, when the master has no entry for the domain.
    bool QueueDSTLoad(TableTrack* masterTrack, const char* domainName, LoadErrorCB* errorCB);

    bool IsStarted() const { return queryList.poolHead != nullptr; }

    TableManager tableManager;
    DomainDirMgr domainDirMgr;
    Util::PoolList<QueryData> queryList;
    Util::PoolList<MSTLoadItem> loadQueue;
    bool workFileInUse = false;
    IO::MediaFile workFile;

private:
    void UpdateLoadQueue();
    void UpdateQueries();
    // One step of the query; true when it is done.
    bool Process(QueryData& query);
    // Answers from the domain table: the entry, or LOADERROR_NO_SECTION_ENTRY.
    void ExamineTable(QueryData& query, TableTrack* table);
    // The queued load of that kind and name, or null.
    MSTLoadItem* FindLoad(bool master, const char* name);
    void TellLoadEnded(const MSTLoadItem& item, bool registered);

    Util::PoolList<QueryData>::Node* queryNodes_ = nullptr;
    Util::PoolList<MSTLoadItem>::Node* loadNodes_ = nullptr;
    TableManager::TableList::Node* tableNodes_ = nullptr;
    uint32_t lastMissingDomainHash_ = 0; // the last domain reported missing from the directory
};

extern MSTQueryModule mstQueryMod;
extern MSTQueryModule* const mstQueryModule;

// The memory kinds of section tables and of meta-record copies.
extern Domains::MemCallbacks memCB_SectTable;
extern Domains::MemCallbacks memCB_MetaRecord;

} // namespace Loader
