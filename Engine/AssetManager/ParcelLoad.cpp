// Parcel loads: stream, read, slice, register.
#include "Engine/AssetManager/ParcelLoad.h"

#include "Engine/AssetManager/BlobGlob.h"
#include "Engine/AssetManager/LoadStream.h"
#include "Engine/AssetManager/ParcelLayout.h"
#include "Engine/Memory/Allocators.h"
#include "Platform/OS/OS.h"

#include <climits>
#include <cstdio>

namespace Domains {

// Loads one parcel of a domain in stages. Prepare asks for a stream, Execute moves on as far as it
// can without waiting through connect, read, parse and disconnect, and Finish gives the stream
// back. SectionType and UserKey pick the section to look for. The bytes are read into memDomData,
// which ParseAndSlice cuts into slices and SliceDATABlock into blobs, each registered with
// BlobGlob for the domain. A skipped parcel is noted on the domain and still goes on to COMPLETE.
MemCallbacks memCB_ParcelLoadAndParse{"ParcelLoadAndParse"};
MemCallbacks memCB_ParcelTOC{"ParcelTOC"};
MemCallbacks memCB_ParcelData{"ParcelData"};
MemCallbacks blobMemCB{"Blob"};

namespace {

// Clears the caller's variable as well, so a second call on it does nothing. The parse and Abort
// count on this when they release a parcel that may already be gone.
void Release(MemHandle*& handle)
{
    if (!handle)
        return;
    handle->Unlock();
    DynaMem::Release(handle);
    handle = nullptr;
}

// The parcel's name in reports: kind, language and user key.
struct ParcelName
{
    ParcelName(uint32_t kind, uint16_t langID, int userKey)
    {
        // The kind is printed from its high byte down: 0x50544558 with language 0 and key 1 gives
        // PTEX/0x0/1.
        std::snprintf(text, sizeof text, "%c%c%c%c/0x%X/%d", char(kind >> 24), char(kind >> 16), char(kind >> 8),
                      char(kind), langID, userKey);
    }
    char text[32];
};

} // namespace

uint32_t ActLoadParcel::SectionType() const
{
    return Loader::SECTION_TYPE_PARCEL;
}

uint32_t ActLoadTextureParcel::SectionType() const
{
    return Loader::SECTION_TYPE_TEXTURE;
}

uint32_t ActLoadMemFastParcel::SectionType() const
{
    return Loader::SECTION_TYPE_MEMFAST;
}

void ActLoadParcel::Prepare(DomainPriv* domain)
{
    stage = CONNECTING;
    memDomData = nullptr;
    // The result can be ignored: without a stream the stage stays CONNECTING, and Execute tries
    // again.
    Connect(domain);
}

bool ActLoadParcel::Connect(DomainPriv* domain)
{
    loadStream = Loader::lsPoolModule->GrabLoadStream();
    if (!loadStream)
        return false;
    Loader::ConnectInfo& connect = loadStream->worker.connectInfo;
    connect.sectionKey.SetValues(int(SectionType()), domain->domainName, parcelLangID,
                                 Loader::PARCEL_TYPE_EXCLUSIVE, nullptr, UserKey());
    connect.readPriority = IO::MediaObject::PRIORITY_NORMAL;
    connect.stage = Loader::ConnectInfo::STAGE_QUERY_FOR_PACKFILE;
    // Set after the request is filled in, so that the worker finds it complete when it takes up
    // the connect.
    loadStream->worker.workState = Loader::LSWorker::WORK_STATE_CONNECT;
    return true;
}

// Only notes and reports. The caller still has to release the memory and choose the next stage.
void ActLoadParcel::Skip(DomainPriv* domain, const char* why)
{
    domain->NoteParcelSkipped(why);
    OSReport("Domains: parcel %s of domain '%s' skipped: %s\n",
             ParcelName(SectionType(), parcelLangID, UserKey()).text, OSQuoted(domain->domainName).c_str(), why);
}

void ActLoadParcel::Execute(DomainPriv* domain)
{
    using Loader::LoadStream;
    switch (stage)
    {
    case CONNECTING:
    {
        if (!loadStream && !Connect(domain))
            return; // every stream is in use: try again next frame
        const int connected = loadStream->IsConnected();
        if (connected == LoadStream::STREAM_NOT_YET)
            return;
        if (connected == LoadStream::STREAM_FAILED)
        {
            // A parcel the tables do not list is normal (no content in that
            // language); anything else is worth a report.
            if (loadStream->Error() != Loader::LoadErrorCB::LOADERROR_NO_SECTION_ENTRY)
                Skip(domain, Loader::LoadErrorCB::ErrorName(loadStream->Error()));
            // No disconnect stage follows a failed connect; the stream stays held until Finish
            // frees it.
            stage = COMPLETE;
            return;
        }
        domain->NoteParcelFound();
        stage = DOM_DATA_LOAD;
        [[fallthrough]];
    }
    case DOM_DATA_LOAD:
    {
        const Loader::TableEntry& entry = loadStream->myTableEntry;
        const int size = entry.sizeOnDisk;
        // An empty section counts as found and is not reported as skipped; there is just nothing
        // to read.
        if (size < 1)
        {
            loadStream->Disconnect();
            stage = DISCONNECTING;
            return;
        }
        const int sectorSize = loadStream->sectorSize;
        // The transfer reads whole sectors, so the buffer must hold the size rounded up: 5000
        // bytes in 2048-byte sectors take 3 sectors, 6144 bytes.
        const int64_t sectors = (int64_t(size) + sectorSize - 1) / sectorSize;
        const int64_t bytes = sectors * sectorSize;
        const int alignment = entry.memoryAlignment < 1 ? -1 : int(entry.memoryAlignment);
        // Rounding up can push the byte count past what an int holds. That case gives null and
        // shares the path of a failed Acquire.
        memDomData = bytes <= INT_MAX
                         ? DynaMem::Acquire(int(bytes), alignment, &memCB_ParcelLoadAndParse, MEMVOL_IDX_MAIN)
                         : nullptr;
        if (!memDomData)
        {
            Skip(domain, "no room in the main volume");
            loadStream->Disconnect();
            stage = DISCONNECTING;
            return;
        }
        // The connect left the file at the parcel's first sector.
        loadStream->worker.transferInfo.Start(loadStream, static_cast<char*>(memDomData->Data()), int(sectors), -1);
        loadStream->worker.workState = Loader::LSWorker::WORK_STATE_TRANSFER;
        stage = DOM_DATA_LOAD_WAIT;
        return;
    }
    case DOM_DATA_LOAD_WAIT:
    {
        const int read = loadStream->ReadIsDone();
        if (read == LoadStream::STREAM_NOT_YET)
            return;
        if (read == LoadStream::STREAM_FAILED)
        {
            // Whatever arrived is not a parcel: nothing is cut from it.
            Skip(domain, Loader::LoadErrorCB::ErrorName(loadStream->Error()));
            Release(memDomData);
            loadStream->Disconnect();
            stage = DISCONNECTING;
            return;
        }
        stage = DOM_DATA_PARSE;
        [[fallthrough]];
    }
    case DOM_DATA_PARSE:
        // Parsing comes before the disconnect because it reads the meta records and the table
        // entry from the stream. A refused parcel disconnects in the same way.
        ParseAndSlice(domain);
        loadStream->Disconnect();
        stage = DISCONNECTING;
        return;
    case DISCONNECTING:
        // A failed disconnect ends the load too; only STREAM_NOT_YET keeps it waiting.
        if (loadStream->IsDisconnected() != LoadStream::STREAM_NOT_YET)
            stage = COMPLETE;
        return;
    case COMPLETE:
        return;
    }
}

void ActLoadParcel::Finish(DomainPriv*)
{
    if (loadStream)
        Loader::lsPoolModule->FreeLoadStream(loadStream);
    loadStream = nullptr;
}

void ActLoadParcel::Abort(DomainPriv* domain)
{
    // The stream first: freeing it waits for a read in flight into the parcel.
    Finish(domain);
    Release(memDomData);
}

void ActLoadParcel::ParseAndSlice(DomainPriv* domain)
{
    int metaCount = 0;
    const Loader::MetaRecord* meta = loadStream->GetMetaRecords(&metaCount);
    const Loader::MetaRecord* slices =
        Loader::FindMetaBlock(meta, loadStream->MetaBytes(), metaCount, Loader::META_TYPE_PARCEL_SLICES);
    const ParcelName name(SectionType(), parcelLangID, UserKey());
    Loader::ParcelLayout layout;
    // The layout is checked against the size on disk, not the rounded buffer size, so no slice can
    // reach into the padding of the last sector.
    if (!layout.Init(slices, static_cast<const uint8_t*>(memDomData->Data()), loadStream->myTableEntry.sizeOnDisk,
                     name.text))
    {
        Skip(domain, "its slices do not fit it");
        Release(memDomData);
        return;
    }

    // Every blob of the parcel takes an entry of the volume's table: a parcel
    // that holds more than the table can give is refused whole, not cut off
    // part way through.
    int blobs = 0;
    int dataOffset = 0;
    int dataSize = 0;
    // This pass only counts and changes nothing, so a refusal leaves no blob registered. Elements
    // without data take no table entry: sizes 64, 0 and 32 count as 2.
    for (int rank = 0; layout.FindSlice(Loader::SLICE_TYPE_DATA, rank, &dataOffset, &dataSize); ++rank)
    {
        const Loader::TOCEntry* entries = layout.TOCEntries(rank);
        for (int i = 0; i < layout.TOC(rank)->elementCount; ++i)
            blobs += entries[i].elementSize >= 1;
    }
    const int room = DynaMem::FreeTableEntries(MEMVOL_IDX_MAIN);
    if (blobs > room)
    {
        OSReport("Domains: parcel %s of domain '%s' holds %d blobs; the main volume's tables have room for %d more\n",
                 name.text, OSQuoted(domain->domainName).c_str(), blobs, room);
        Skip(domain, "it holds more blobs than the main volume's tables");
        Release(memDomData);
        return;
    }

    // Slices follow one another from the parcel's first byte: each is cut off
    // the front of what is left. Tables of contents are kept until their data
    // slice is done; other slices go at once.
    const int numSlices = layout.NumSlices();
    // One place per slice is enough even if every slice is a table of contents.
    MemHandle** tocHandles = numSlices > 0 ? Memory::NewArray<MemHandle*>(Memory::GlobalHeap,
                                                                          eMemMgrTag_AssetManager, unsigned(numSlices))
                                           : nullptr;
    if (numSlices > 0 && !tocHandles)
    {
        Skip(domain, "no memory to slice it");
        Release(memDomData);
        return;
    }
    int tocCount = 0;
    // Counts present data slices alone, which matches the ranks that the layout's lookups use.
    int dataRank = 0;
    // Slice receives the address of memDomData and may change it; once it is null there is nothing
    // left to cut.
    for (int i = 0; i < numSlices && memDomData; ++i)
    {
        const Loader::MetaParcelSlicesEntry& slice = layout.Slice(i);
        const int sliceSize = slice.sliceSize;
        if (sliceSize <= 0)
            continue;
        const int type = slice.sliceType;
        MemHandle* piece = DynaMem::Slice(&memDomData, sliceSize,
                                          type == Loader::SLICE_TYPE_DATA ? &memCB_ParcelData : &memCB_ParcelTOC, -1);
        // Blobs registered from earlier slices stay with the domain; what has not been cut yet is
        // released below.
        if (!piece)
        {
            Skip(domain, "the main volume's tables are full");
            break;
        }
        // The layout still reads tables at their place in the original parcel. Releasing one here
        // would free entries that SliceDATABlock has yet to walk.
        if (type == Loader::SLICE_TYPE_TOC)
            tocHandles[tocCount++] = piece;
        else if (type == Loader::SLICE_TYPE_DATA)
            SliceDATABlock(domain, layout.TOC(dataRank++), piece);
        else
            Release(piece);
    }
    // Frees what remains behind the last slice, such as the sector padding, or the uncut rest
    // after a break.
    Release(memDomData);
    for (int i = 0; i < tocCount; ++i)
        Release(tocHandles[i]);
    Memory::DeleteArray(Memory::GlobalHeap, tocHandles, unsigned(numSlices));
}

// Takes over the data handle: elements are cut off its front in entry order, and the remainder is
// released at the end. The table must stay in memory until this returns.
void ActLoadParcel::SliceDATABlock(DomainPriv* domain, const Loader::TOCHeader* toc, MemHandle* data)
{
    // ParcelLayout checked that the elements fit the slice in entry order.
    const auto* entries = reinterpret_cast<const Loader::TOCEntry*>(toc + 1);
    const int count = toc->elementCount;
    for (int i = 0; i < count; ++i)
    {
        const Loader::TOCEntry& entry = entries[i];
        const int elementSize = entry.elementSize;
        // An element without data is still registered, with the null handle in place of memory.
        // That handle differs from a null pointer, which means that the cut failed.
        MemHandle* blob = elementSize < 1 ? DynaMem::NullHandle() : DynaMem::Slice(&data, elementSize, &blobMemCB, -1);
        if (!blob)
        {
            OSReport("Domains: the main volume's tables are full; %d blob(s) of domain '%s' are dropped\n",
                     count - i, OSQuoted(domain->domainName).c_str());
            break;
        }
        // The blob size can be below the element size: an element of 64 bytes with a blob size of
        // 50 advances the cut by 64 but reports 50. Subtype and flags keep their low byte, so
        // 0x0102 becomes 0x02.
        const BlobAddArg arg{int(entry.wmlTypeID),         int(entry.blobSize),
                             blob,                         static_cast<uint8_t>(entry.subType & 0xFF),
                             static_cast<uint8_t>(entry.blobFlags & 0xFF), parcelLangID,
                             CreateCustomAlloc()};
        BlobGlob::InsertBlobloid(entry.uidSelf, arg, domain->refMask, domain);
    }
    // The elements may add up to less than the slice, and after a break the undistributed rest is
    // still here.
    Release(data);
}

} // namespace Domains
