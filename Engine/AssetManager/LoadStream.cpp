// Load streams and their pool module.
#include "Engine/AssetManager/LoadStream.h"

#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace Loader {

// Keeps a pool of load streams and, on each module update, moves every one in use a step further
// through connecting to a pack file's section, reading its sectors or closing the file. A stream's
// worker runs the one machine that workState names, and all three drive the same mediaFile.
// Connecting comes first: the query's answer, copied by TakeAnswer, sets the base offset and
// sector size that transfers count with. Once worker.isError is set, every status poll reports
// STREAM_FAILED, whatever the stages say.
LSPoolModule lsPoolMod;
LSPoolModule* const lsPoolModule = &lsPoolMod;

namespace {

// Defined after lsPoolMod, so the module is already constructed when its address is passed on
// here.
System::ModuleRegistrator s_lsPoolRegistrator(&lsPoolMod, "LSPoolModule");

// `sectors` × `sectorSize` bytes from `offset`, when that stays within a file's
// 32-bit range; -1 otherwise.
int64_t SectorBytes(int64_t sectors, int sectorSize)
{
    // Worked out in 64 bits so that the range test sees the true product. With 2,048-byte sectors,
    // 1,048,575 sectors give 2,147,481,600 bytes and pass; one more gives 2,147,483,648 and
    // returns -1.
    const int64_t bytes = sectors * sectorSize;
    return bytes >= 0 && bytes <= INT_MAX ? bytes : -1;
}

} // namespace

// --- Query answers --------------------------------------------------------------------

void OurQueryCB::HandleError(enError error)
{
    errorStatus = error;
    connectInfo->stage = ConnectInfo::STAGE_ERROR;
    // The query is over, so FreeLoadStream must not cancel it any more.
    connectInfo->pendingQuery = nullptr;
    loadStream->worker.isError = true;
}

void OurQueryCB::QueryDone(SectionKey*, QueryResults* results)
{
    connectInfo->pendingQuery = nullptr;
    // A missing answer, an answer without a table entry and one that TakeAnswer refuses all end as
    // the same error.
    if (!results || !results->tableEntry || !loadStream->TakeAnswer(*results->tableEntry, *results))
    {
        HandleError(LOADERROR_UNKNOWN);
        return;
    }
    connectInfo->stage = ConnectInfo::STAGE_PF_FILEOPEN;
}

bool LoadStream::TakeAnswer(const TableEntry& entry, const QueryResults& results)
{
    // Sector 300 at 2,048 bytes per sector starts at byte 614,400, which becomes the stream's
    // baseOffset.
    const int64_t offset = SectorBytes(entry.startSector, results.sectorSize);
    // The sector size needs its own test: a size of 0 would give offset 0, which looks valid.
    if (results.sectorSize < 1 || offset < 0)
    {
        OSReport("Loader: pack file %s: section at sector %d lies outside any file\n", results.packfileName,
                 int32_t(entry.startSector));
        return false;
    }

    // The section's meta records are copied in one piece: the table they live
    // in may be discarded while the stream reads.
    const MetaRecords meta = results.tableContext->Table().Meta(entry);
    if (meta.count > 0)
    {
        // The stream owns this block until Done releases it. Without room for it the answer is
        // refused and the connection fails.
        myMetaDataMem = Domains::DynaMem::Acquire(meta.bytes, -1, &memCB_MetaRecord, Domains::MEMVOL_IDX_WORK);
        if (!myMetaDataMem)
            return false;
        std::memcpy(myMetaDataMem->Data(), meta.first, size_t(meta.bytes));
        myMetaDataMem->Unlock();
        metaDataBytes = meta.bytes;
    }

    myTableEntry = entry;
    // These offsets refer to the table the entry was copied from, which may be gone later, so they
    // are blanked. metaBlockCount stays, because GetMetaRecords counts the copied records with it.
    myTableEntry.namePtr = kNoOffset;
    myTableEntry.externName = kNoOffset;
    myTableEntry.metaRecord = kNoOffset;
    baseOffset = int(offset);
    sectorSize = results.sectorSize;
    myMediaTarget = results.onMediaTarget;
    std::snprintf(myPackfileName, sizeof myPackfileName, "%s", results.packfileName);
    return true;
}

// --- Connect, transfer, disconnect ------------------------------------------------------

void ConnectInfo::Update(LoadStream* stream)
{
    // One stage per call. Each media request has a stage that sends it and a wait stage that polls
    // it, so a call never waits for the disc.
    switch (stage)
    {
    case STAGE_BLANK:
    case STAGE_QUERY_FOR_PACKFILE_WAIT: // the query's callbacks move on
    case STAGE_DONE:
        break;
    case STAGE_QUERY_FOR_PACKFILE:
        ourQuery.loadStream = stream;
        ourQuery.connectInfo = this;
        if (!mstQueryModule->IsStarted())
        {
            // Takes the same path as a failure reported by the query itself: the stream is marked
            // failed and the stage becomes STAGE_ERROR.
            ourQuery.HandleError(LoadErrorCB::LOADERROR_UNKNOWN);
            break;
        }
        pendingQuery = mstQueryModule->SubmitQuery(&ourQuery, &sectionKey);
        if (pendingQuery) // else every query is in use: ask again next frame
            stage = STAGE_QUERY_FOR_PACKFILE_WAIT;
        break;
    case STAGE_PF_FILEOPEN:
        if (OpenForRead(&stream->mediaFile, stream->myPackfileName, stream->myMediaTarget, readPriority))
            stage = STAGE_PF_FILEOPEN_WAIT;
        else
            stream->Fail(LoadErrorCB::LOADERROR_FILE_NOT_FOUND);
        break;
    case STAGE_PF_FILEOPEN_WAIT:
        switch (PollMediaFile(&stream->mediaFile))
        {
        case MediaWait::BUSY:
            break;
        case MediaWait::FAILED:
            stream->Fail(LoadErrorCB::LOADERROR_FILE_NOT_FOUND);
            break;
        case MediaWait::READY:
            // The file's size is known only once it is open, so this is the first point where the
            // table entry can be checked against it, ahead of any seek or read.
            if (CheckSectionExtent(stream->myTableEntry, stream->sectorSize, stream->mediaFile.GetSize(),
                                   stream->myPackfileName))
                stage = STAGE_PF_FILESEEK;
            else
                stream->Fail(LoadErrorCB::LOADERROR_READING_FILE);
            break;
        }
        break;
    case STAGE_PF_FILESEEK:
        // Leaves the file at the section's start, so a first transfer that asks for no seek reads
        // from there.
        stream->mediaFile.SeekAsync(IO::MediaFile::ORIGIN_START, stream->baseOffset);
        stage = STAGE_PF_FILESEEK_WAIT;
        break;
    case STAGE_PF_FILESEEK_WAIT:
        switch (PollMediaFile(&stream->mediaFile))
        {
        case MediaWait::BUSY:
            break;
        case MediaWait::FAILED:
            stream->Fail(LoadErrorCB::LOADERROR_READING_FILE);
            break;
        case MediaWait::READY:
            stage = STAGE_DONE;
            break;
        }
        break;
    case STAGE_ERROR:
        stage = STAGE_DONE; // the stream reads as failed
        break;
    }
}

// A negative firstSector reads on from the file's current position. Otherwise firstSector counts
// from the section's start, not the file's. The buffer must hold sectors × sectorSize bytes and
// stay in place until the read is done.
void TransferInfo::Start(LoadStream*, char* buffer, int sectors, int firstSector)
{
    destBuffer = buffer;
    numSectors = sectors;
    startSector = firstSector;
    stage = firstSector < 0 ? STAGE_TRANSFER : STAGE_SEEK;
}

void TransferInfo::Update(LoadStream* stream)
{
    switch (stage)
    {
    case STAGE_BLANK:
    case STAGE_DONE:
        break;
    case STAGE_SEEK:
    {
        const int64_t offset = SectorBytes(startSector, stream->sectorSize);
        // The sum is 64-bit, so it cannot wrap before the test. With baseOffset 614,400 and
        // startSector 3 at 2,048 bytes, the seek goes to 620,544.
        if (offset < 0 || stream->baseOffset + offset > INT_MAX)
        {
            stream->Fail(LoadErrorCB::LOADERROR_READING_FILE);
            // Ends the transfer here, so later updates send no request for it.
            stage = STAGE_DONE;
            break;
        }
        stream->mediaFile.SeekAsync(IO::MediaFile::ORIGIN_START, int(stream->baseOffset + offset));
        stage = STAGE_SEEK_WAIT;
        break;
    }
    case STAGE_SEEK_WAIT:
    case STAGE_TRANSFER_WAIT:
        switch (PollMediaFile(&stream->mediaFile))
        {
        case MediaWait::BUSY:
            break;
        case MediaWait::FAILED:
            stream->Fail(LoadErrorCB::LOADERROR_READING_FILE);
            stage = STAGE_DONE;
            break;
        case MediaWait::READY:
            // Both waits share this code: a finished seek leads to the read, a finished read ends
            // the transfer.
            stage = stage == STAGE_SEEK_WAIT ? STAGE_TRANSFER : STAGE_DONE;
            break;
        }
        break;
    case STAGE_TRANSFER:
    {
        const int64_t bytes = SectorBytes(numSectors, stream->sectorSize);
        if (bytes < 0)
        {
            stream->Fail(LoadErrorCB::LOADERROR_READING_FILE);
            stage = STAGE_DONE;
            break;
        }
        // All sectors go in one request; 10 sectors of 2,048 bytes ask for 20,480 bytes.
        stream->mediaFile.ReadAsync(destBuffer, int(bytes));
        stage = STAGE_TRANSFER_WAIT;
        break;
    }
    }
}

void DisconnectInfo::Update(LoadStream* stream)
{
    switch (stage)
    {
    case STAGE_BLANK:
    case STAGE_DONE:
        break;
    case STAGE_PF_CLOSE:
        stream->mediaFile.CloseAsync();
        stage = STAGE_PF_CLOSE_WAIT;
        break;
    case STAGE_PF_CLOSE_WAIT:
        // A failed close loses nothing: the data is in.
        if (PollMediaFile(&stream->mediaFile) != MediaWait::BUSY)
            stage = STAGE_DONE;
        break;
    }
}

// Streams are reused, and a stage left at STAGE_DONE by the last user would make a new stream look
// connected or read at once.
void LSWorker::Init()
{
    workState = WORK_STATE_UNSPECIFIED;
    isError = false;
    connectInfo.stage = ConnectInfo::STAGE_BLANK;
    connectInfo.pendingQuery = nullptr;
    connectInfo.ourQuery.errorStatus = LoadErrorCB::LOADERROR_NONE;
    transferInfo.stage = TransferInfo::STAGE_BLANK;
    disconnectInfo.stage = DisconnectInfo::STAGE_BLANK;
}

void LSWorker::Update(LoadStream* stream)
{
    // Only the chosen machine moves; the others keep their stages, so IsConnected still reports
    // done while a transfer runs.
    switch (workState)
    {
    case WORK_STATE_UNSPECIFIED:
        break;
    case WORK_STATE_CONNECT:
        connectInfo.Update(stream);
        break;
    case WORK_STATE_TRANSFER:
        transferInfo.Update(stream);
        break;
    case WORK_STATE_DISCONNECT:
        disconnectInfo.Update(stream);
        break;
    }
}

// --- Stream -------------------------------------------------------------------------

void LoadStream::Init()
{
    baseOffset = 0;
    // A starting value only; TakeAnswer replaces it with the pack file's own sector size.
    sectorSize = 2048;
    mediaFile.Reset();
    myTableEntry = TableEntry{};
    myMediaTarget = IO::MEDIA_TGT_HDLOCAL;
    myPackfileName[0] = '\0';
    // Drops the pointer without releasing the block, so Done must have run for the previous user,
    // as FreeLoadStream sees to.
    myMetaDataMem = nullptr;
    metaDataBytes = 0;
    worker.Init();
    worker.connectInfo.ourQuery.loadStream = this;
    worker.connectInfo.ourQuery.connectInfo = &worker.connectInfo;
}

void LoadStream::Done()
{
    Domains::DynaMem::Release(myMetaDataMem);
    myMetaDataMem = nullptr;
}

int LoadStream::IsConnected() const
{
    // The error is tested first because a failed query also ends at STAGE_DONE, which alone would
    // read as success.
    return worker.isError                                         ? STREAM_FAILED
           : worker.connectInfo.stage == ConnectInfo::STAGE_DONE ? STREAM_DONE
                                                                 : STREAM_NOT_YET;
}

int LoadStream::ReadIsDone() const
{
    return worker.isError                                           ? STREAM_FAILED
           : worker.transferInfo.stage == TransferInfo::STAGE_DONE ? STREAM_DONE
                                                                   : STREAM_NOT_YET;
}

int LoadStream::IsDisconnected() const
{
    // A stream that failed earlier stays STREAM_FAILED here even after its file is closed, so
    // waiting for STREAM_DONE alone would never end.
    return worker.isError                                               ? STREAM_FAILED
           : worker.disconnectInfo.stage == DisconnectInfo::STAGE_DONE ? STREAM_DONE
                                                                       : STREAM_NOT_YET;
}

void LoadStream::Disconnect()
{
    // From here on the connect and transfer stages no longer advance. The close itself is sent by
    // the next update and followed with IsDisconnected.
    worker.workState = LSWorker::WORK_STATE_DISCONNECT;
    worker.disconnectInfo.stage = DisconnectInfo::STAGE_PF_CLOSE;
}

const MetaRecord* LoadStream::GetMetaRecords(int* count) const
{
    // count is written on both paths and must not be null. The records belong to the stream and
    // are gone after Done.
    const int records = myTableEntry.metaBlockCount;
    if (records <= 0 || !myMetaDataMem)
    {
        *count = 0;
        return nullptr;
    }
    *count = records;
    return static_cast<const MetaRecord*>(myMetaDataMem->Data());
}

// --- Pool module -------------------------------------------------------------------------

LSPoolModule::LSPoolModule()
{
    events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_UPDATE;
}

const System::RelativePriority* LSPoolModule::GetPriority(int& count) const
{
    // Streams use media files, so the media module must be up before this one and still be up
    // while Shutdown settles files that are open.
    static const System::RelativePriority kRelations[] = {
        {System::PRIORITY_AFTER, "Test::TestSuite", EB_STARTUP},
        {System::PRIORITY_BEFORE, "Test::TestSuite", EB_SHUTDOWN},
        {System::PRIORITY_AFTER, "IO::MediaModule", EB_STARTUP},
        {System::PRIORITY_BEFORE, "IO::MediaModule", EB_SHUTDOWN},
    };
    return Relations(kRelations, count);
}

void LSPoolModule::Startup(int)
{
    streamNodes_ = Memory::NewArray<Util::PoolList<LoadStream>::Node>(Memory::GlobalHeap, eMemMgrTag_AssetManager,
                                                                      kMaxStreams);
    if (!streamNodes_)
        OSReport("Loader: no memory for the load streams\n");
    // Without memory the pool has size 0, and GrabLoadStream has no stream to give.
    streamList.SetPool(streamNodes_, streamNodes_ ? kMaxStreams : 0);
}

void LSPoolModule::Shutdown(int)
{
    // FreeLoadStream takes the stream off the list, which is what ends this loop. It must finish
    // before the nodes are deleted, because the streams live in them.
    while (LoadStream* stream = streamList.Front())
        FreeLoadStream(stream);
    streamList.SetPool(nullptr, 0);
    Memory::DeleteArray(Memory::GlobalHeap, streamNodes_, kMaxStreams);
    streamNodes_ = nullptr;
}

void LSPoolModule::Update(int)
{
    for (LoadStream& stream : streamList)
        stream.worker.Update(&stream);
}

LoadStream* LSPoolModule::GrabLoadStream()
{
    // Null when all kMaxStreams are in use, so callers must be ready to try again. A stream is
    // given back with FreeLoadStream.
    LoadStream* stream = streamList.PushBack();
    if (stream)
        stream->Init();
    return stream;
}

void LSPoolModule::FreeLoadStream(LoadStream* stream)
{
    // Looking the pointer up first means that null, or a stream already given back, is ignored.
    for (LoadStream& pooled : streamList)
    {
        if (&pooled != stream)
            continue;
        // The query holds a pointer to the callback inside this stream and would otherwise answer
        // into a stream that is free or has a new user.
        if (stream->worker.connectInfo.pendingQuery)
            mstQueryModule->CancelQuery(stream->worker.connectInfo.pendingQuery);
        // Waits for a running request, so the call can block. It comes before the erase because a
        // read still under way would go on writing to the caller's buffer.
        SettleMediaFile(&stream->mediaFile);
        stream->Done();
        streamList.Erase(stream);
        // Leaves at once, since the loop's current element has just been erased.
        return;
    }
}

} // namespace Loader
