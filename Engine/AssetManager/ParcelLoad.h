// Parcel loads: an activity of a domain connects a load stream to one parcel of
// the domain's pack file, reads the whole parcel into one block of the main
// volume, cuts it into its slices and each data slice into one block per blob,
// and hands every blob to the registry (BlobGlob).
//
// | activity             | section kind | user key      | blobs end up in          |
// |----------------------|--------------|---------------|--------------------------|
// | ActLoadParcel        | "P   "       | 0             | the main volume          |
// | ActLoadTextureParcel | "PTEX"       | parcelUserKey | the main volume          |
// | ActLoadMemFastParcel | "PFST"       | parcelUserKey | the global heap (copies) |
//
// A parcel that is missing (no entry for its language or key) completes at
// once; one that cannot be read or whose slices do not fit is skipped with a
// report. Either way the domain's load goes on.
#pragma once

#include "Engine/AssetManager/DomainActivities.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/PackFile.h"

namespace Loader {
class LoadStream;
}

namespace Domains {

// The memory kinds of a parcel: the whole parcel while it is read, its
// tables of contents, its data slices, and each blob cut from them.
extern MemCallbacks memCB_ParcelLoadAndParse;
extern MemCallbacks memCB_ParcelTOC;
extern MemCallbacks memCB_ParcelData;
extern MemCallbacks blobMemCB;

class ActLoadParcel : public Activity
{
public:
    enum enStage
    {
        CONNECTING = 0,
        DOM_DATA_LOAD = 1,
        DOM_DATA_LOAD_WAIT = 2,
        DOM_DATA_PARSE = 3,
        DISCONNECTING = 4,
        COMPLETE = 5,
    };

    void Prepare(DomainPriv* domain) override;
    void Execute(DomainPriv* domain) override;
    void Finish(DomainPriv* domain) override;
    void Abort(DomainPriv* domain) override;
    bool IsDone() const override { return stage == COMPLETE; }

    // Where a blob of this parcel is copied to; null: it stays in its block.
    virtual BlobCustomAlloc* CreateCustomAlloc() { return nullptr; }
    virtual uint32_t SectionType() const;
    virtual int UserKey() const { return 0; }

    enStage stage = CONNECTING;
    MemHandle* memDomData = nullptr; // the parcel while it is read and sliced
    uint16_t parcelLangID = 0;
    int parcelUserKey = 0;
    Loader::LoadStream* loadStream = nullptr;

protected:
    // Grabs and keys a stream; false when none is free (tried again next frame).
    bool Connect(DomainPriv* domain);
    void ParseAndSlice(DomainPriv* domain);
    // Hands the blobs of one data slice to the registry, as its table of
    // contents lists them; releases what is left of the slice.
    void SliceDATABlock(DomainPriv* domain, const Loader::TOCHeader* toc, MemHandle* data);
    void Skip(DomainPriv* domain, const char* why);
};

class ActLoadTextureParcel : public ActLoadParcel
{
public:
    uint32_t SectionType() const override;
    int UserKey() const override { return parcelUserKey; }
};

class ActLoadMemFastParcel : public ActLoadParcel
{
public:
    BlobCustomAlloc* CreateCustomAlloc() override { return MemFastAlloc::Create(); }
    uint32_t SectionType() const override;
    int UserKey() const override { return parcelUserKey; }
};

} // namespace Domains
