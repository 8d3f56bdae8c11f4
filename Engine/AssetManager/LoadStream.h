// Load streams: the loader's handle on one section of a pack file while it is
// read. A stream asks the query module where the section is, opens the pack
// file at the section's first sector ("connect"), reads runs of sectors on
// request ("transfer") and closes the file ("disconnect"). Streams come from a
// fixed pool whose module steps every stream once per frame.
//
// A failed query, open, seek or read marks the stream as failed: its user sees
// it in IsConnected / ReadIsDone and never takes data from a failed transfer.
#pragma once

#include "Engine/AssetManager/MSTQuery.h"

namespace Loader {

class LoadStream;
struct ConnectInfo;

// The stream's side of its section query.
class OurQueryCB : public QueryAnswerCB
{
public:
    void HandleError(enError error) override;
    void QueryDone(SectionKey* key, QueryResults* results) override;

    LoadStream* loadStream = nullptr;
    ConnectInfo* connectInfo = nullptr;
    enError errorStatus = LOADERROR_NONE;
};

struct ConnectInfo
{
    enum enStage
    {
        STAGE_BLANK = 0,
        STAGE_QUERY_FOR_PACKFILE = 1,
        STAGE_QUERY_FOR_PACKFILE_WAIT = 2,
        STAGE_PF_FILEOPEN = 3,
        STAGE_PF_FILEOPEN_WAIT = 4,
        STAGE_PF_FILESEEK = 5,
        STAGE_PF_FILESEEK_WAIT = 6,
        STAGE_ERROR = 7,
        STAGE_DONE = 8,
    };

    void Update(LoadStream* stream);

    enStage stage = STAGE_BLANK;
    SectionKey sectionKey;
    OurQueryCB ourQuery;
    IO::MediaObject::enPriority readPriority = IO::MediaObject::PRIORITY_NORMAL;
    QueryData* pendingQuery = nullptr; // the submitted query until it is answered
};

struct TransferInfo
{
    enum enStage
    {
        STAGE_BLANK = 0,
        STAGE_SEEK = 1,
        STAGE_SEEK_WAIT = 2,
        STAGE_TRANSFER = 3,
        STAGE_TRANSFER_WAIT = 4,
        STAGE_DONE = 5,
    };

    // Reads `sectors` sectors into `buffer` from sector `startSector` of the
    // section, or from where the file stands when `startSector` is negative.
    // The caller then sets the work state to WORK_STATE_TRANSFER.
    void Start(LoadStream* stream, char* buffer, int sectors, int startSector);
    void Update(LoadStream* stream);

    enStage stage = STAGE_BLANK;
    char* destBuffer = nullptr;
    int startSector = 0;
    int numSectors = 0;
};

struct DisconnectInfo
{
    enum enStage
    {
        STAGE_BLANK = 0,
        STAGE_PF_CLOSE = 1,
        STAGE_PF_CLOSE_WAIT = 2,
        STAGE_DONE = 3,
    };

    void Update(LoadStream* stream);

    enStage stage = STAGE_BLANK;
};

class LSWorker
{
public:
    enum enWorkState
    {
        WORK_STATE_UNSPECIFIED = 0,
        WORK_STATE_CONNECT = 1,
        WORK_STATE_TRANSFER = 2,
        WORK_STATE_DISCONNECT = 3,
    };

    void Init();
    void Update(LoadStream* stream);

    enWorkState workState = WORK_STATE_UNSPECIFIED;
    bool isError = false;
    ConnectInfo connectInfo;
    TransferInfo transferInfo;
    DisconnectInfo disconnectInfo;
};

class LoadStream
{
public:
    // Answers of IsConnected, ReadIsDone and IsDisconnected.
    enum
    {
        STREAM_FAILED = 0,
        STREAM_DONE = 1,
        STREAM_NOT_YET = 2,
    };

    void Init();
    // Releases the copy of the meta records.
    void Done();

    int IsConnected() const;
    int ReadIsDone() const;
    int IsDisconnected() const;
    void Disconnect();
    // The copy of the section's meta records and their count; null with count 0
    // when the section has none.
    const MetaRecord* GetMetaRecords(int* count) const;
    // Bytes of that copy.
    int MetaBytes() const { return myMetaDataMem ? metaDataBytes : 0; }
    // Marks the stream as failed with the error.
    void Fail(LoadErrorCB::enError error) { worker.connectInfo.ourQuery.HandleError(error); }
    LoadErrorCB::enError Error() const { return worker.connectInfo.ourQuery.errorStatus; }

    // Fills the stream from the query's answer: false (nothing kept) when the
    // section lies beyond any file or its meta records cannot be copied.
    bool TakeAnswer(const TableEntry& entry, const QueryResults& results);

    IO::MediaFile mediaFile;
    LSWorker worker;
    int baseOffset = 0;     // bytes from the pack file's start to the section
    int sectorSize = 2048;  // the pack file's, once connected
    TableEntry myTableEntry = {}; // the section's entry; its offsets are cleared
    IO::enMediaTarget myMediaTarget = IO::MEDIA_TGT_HDLOCAL;
    char myPackfileName[256] = {};
    Domains::MemHandle* myMetaDataMem = nullptr; // in the work volume
    int metaDataBytes = 0;
};

class LSPoolModule : public System::Module
{
public:
    static constexpr int kMaxStreams = 16;

    LSPoolModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;
    void Update(int stage) override;

    // A new stream; null when the pool is used up or not made.
    LoadStream* GrabLoadStream();
    // Withdraws the stream's query, waits for its file to be idle and closed,
    // and gives the stream back.
    void FreeLoadStream(LoadStream* stream);

    Util::PoolList<LoadStream> streamList;

private:
    Util::PoolList<LoadStream>::Node* streamNodes_ = nullptr;
};

extern LSPoolModule lsPoolMod;
extern LSPoolModule* const lsPoolModule;

} // namespace Loader
