// The save service's flash worker.
//
// Request states (each step acts on one; an issued flash operation's completion
// chooses the next):
//   1-9    start-up check: banner and slot look-ups, free space, creating and
//          writing the missing files, then the banner; then enumeration (10)
//   10-12, 42, 43   enumeration: each slot file's header read and checked
//   21-28  save: look-up, free space and create for a new file, safe write of
//          the file image, then the banner when the slot file was new
//   29-35  load (and the read half of a copy): read the whole file, check the
//          payload's CRC
//   36-38  space check
//   39-41  failures: cancel the safe write, close the file, report 7
//   44-46  banner refresh of the first start-up check of the run
#include "Engine/TRC/SaveData.h"

#include "Engine/Graphics/TextureFile.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/TRC/GameInterface.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/ENC/ENC.h"
#include "Platform/GX/TPL.h"
#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstring>

namespace TRC {

// Runs save, load, copy, space-check and enumeration requests against the console's flash as a
// state machine. A public method stores its arguments, sets curRequest to a starting state and
// returns; Update then carries it forward, taking in a finished flash operation and running at
// most one step a call. A step issues an asynchronous operation together with a Completion that
// says which state follows each kind of outcome. The requests share one image buffer, the path
// buffers, the command block and the callback, so a new request must wait until the previous one
// has ended.
SaveData g_saveData;

namespace {

// Owner read and write, group read.
constexpr uint8_t kFilePermission = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ;
// Rounds up to whole blocks, as a file occupies them: a banner one byte over a block boundary
// counts one block more.
constexpr uint32_t kBannerBlocks = (SaveData::kBannerSize + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE;
// Title lengths of the banner: the start-up check's conversion keeps room for an end.
constexpr int kBootTitleLength = NAND_BANNER_COMMENT_MAX - 1;
constexpr int kSaveTitleLength = NAND_BANNER_COMMENT_MAX;
constexpr char kGarbageName[] = "garbage.sav";

// Flash blocks a save needs: the banner's plus those of header and payload together, rounded up. A
// payload that with its header exactly fills two blocks counts two, and one byte more counts
// three. The banner is counted even when it may already exist, so the answer errs on the high
// side.
uint32_t BlocksFor(int payloadSize)
{
    return kBannerBlocks + (static_cast<uint32_t>(payloadSize) + SaveData::kHeaderSize + NAND_BLOCK_SIZE - 1) /
                               NAND_BLOCK_SIZE;
}

// Null for a result without a name here; NANDEvalRetVal then logs the number instead.
const char* ResultName(int32_t result)
{
    switch (result)
    {
    case NAND_RESULT_AUTHENTICATION:
        return "NAND_RESULT_AUTHENTICATION";
    case NAND_RESULT_CORRUPT:
        return "NAND_RESULT_CORRUPT";
    case NAND_RESULT_ECC_CRIT:
        return "NAND_RESULT_ECC_CRIT";
    case NAND_RESULT_ALLOC_FAILED:
        return "NAND_RESULT_ALLOC_FAILED";
    case NAND_RESULT_BUSY:
        return "NAND_RESULT_BUSY";
    case NAND_RESULT_MAXBLOCKS:
        return "NAND_RESULT_MAXBLOCKS";
    case NAND_RESULT_MAXFILES:
        return "NAND_RESULT_MAXFILES";
    case NAND_RESULT_UNKNOWN:
        return "NAND_RESULT_UNKNOWN";
    case NAND_RESULT_ACCESS:
        return "NAND_RESULT_ACCESS";
    case NAND_RESULT_EXISTS:
        return "NAND_RESULT_EXISTS";
    case NAND_RESULT_INVALID:
        return "NAND_RESULT_INVALID";
    case NAND_RESULT_MAXDEPTH:
        return "NAND_RESULT_MAXDEPTH";
    case NAND_RESULT_MAXFD:
        return "NAND_RESULT_MAXFD";
    case NAND_RESULT_NOEXISTS:
        return "NAND_RESULT_NOEXISTS";
    case NAND_RESULT_NOTEMPTY:
        return "NAND_RESULT_NOTEMPTY";
    case NAND_RESULT_OPENFD:
        return "NAND_RESULT_OPENFD";
    case NAND_RESULT_FATAL_ERROR:
        return "NAND_RESULT_FATAL_ERROR";
    default:
        return nullptr;
    }
}

// Failures of a whole-file read that are evaluated; any other odd result reads
// as damaged data.
bool IsReadFailure(int32_t result)
{
    switch (result)
    {
    case NAND_RESULT_ACCESS:
    case NAND_RESULT_CORRUPT:
    case NAND_RESULT_ECC_CRIT:
    case NAND_RESULT_INVALID:
    case NAND_RESULT_AUTHENTICATION:
    case NAND_RESULT_UNKNOWN:
    case NAND_RESULT_FATAL_ERROR:
        return true;
    default:
        return false;
    }
}

// May return null after a report. Init then leaves the pointer null, and requests that fill or
// read the image test internalBuffer before they start.
void* AllocBuffer(int size)
{
    void* block = Memory::AllocGlobalHeap(static_cast<unsigned long>(size), Memory::GlobalHeap, 32,
                                          eMemMgrTag_SaveLoad, false);
    if (!block)
        OSReport("SaveData: no memory for a %d-byte buffer\n", size);
    return block;
}


// Banner pictures: RGB5A3 texels, two bytes each.
constexpr int kBannerWidth = 192, kBannerHeight = 64, kBannerIconSide = 48;

// Copies image 0 of the texture asset `uid` into `dest` (width x height RGB5A3
// texels); null when the asset is not loaded, or with a report when it is not
// such a texture.
const void* CopyBannerTexture(uint64_t uid, int width, int height, uint8_t* dest)
{
    World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* texture = manager ? manager->FindHandle(uid) : nullptr;
    if (!texture)
        return nullptr;
    char name[40];
    std::snprintf(name, sizeof name, "banner texture %016llx", static_cast<unsigned long long>(uid));
    // The type name and the blob size are both checked before the blob is read as a texture asset,
    // since the uid comes from the caller and could name an asset of another kind.
    if (std::strcmp(Util::g_rttidDataTable[texture->typeID].tidName, "Texture") != 0 ||
        texture->blobSize < static_cast<int>(sizeof(World::TextureResourceAsset)))
    {
        OSReport("SaveData: the %s is not a texture; the banner goes without it\n", name);
        return nullptr;
    }
    const auto* resource = static_cast<const World::TextureResourceAsset*>(texture->BlobData());
    const World::EntityHandleBase* file = manager->FindHandle(resource->imageBlobID.Get());
    Graphics::TextureFileView view;
    GX::TPLImage image;
    if (!file || !Graphics::ReadTextureFile(file->BlobData(), static_cast<size_t>(file->blobSize), name, &view) ||
        !GX::TPLGetImage(view.palette, view.paletteSize, 0, name, &image))
    {
        OSReport("SaveData: the %s has no image; the banner goes without it\n", name);
        return nullptr;
    }
    // The copy below takes its length from the expected size, not from the image, so a picture of
    // another size or format must be turned away here.
    if (image.width != width || image.height != height || image.format != GX_TF_RGB5A3)
    {
        OSReport("SaveData: the %s is %dx%d of format %d, not %dx%d RGB5A3; the banner goes without it\n", name,
                 image.width, image.height, image.format, width, height);
        return nullptr;
    }
    // Two bytes a texel: 192 x 64 x 2 = 24576 bytes for the banner and 48 x 48 x 2 = 4608 for an
    // icon. The destination must have room for that much.
    std::memcpy(dest, image.data, size_t(width) * height * 2);
    return dest;
}
} // namespace

// Ties this object to the command block, which is how the static OnFlashDone finds its way back to
// it. The headers are initialised so that slots without a file already hold an empty header.
SaveData::SaveData()
{
    for (SaveDataHeader& header : headerData)
        header.Init();
    curHeader.Init();
    NANDSetUserData(&block, this);
}

// Can be called again: a buffer that exists is kept, and only one that could not be allocated
// earlier is tried anew. Must run before a request, because the paths are built from homeDir and
// the file image lives in internalBuffer.
void SaveData::Init()
{
    if (!internalBuffer)
    {
        internalBuffer = static_cast<char*>(AllocBuffer(kFileSize));
        internalBuffSize = internalBuffer ? kFileSize : 0;
    }
    if (!copyBuffer)
        copyBuffer = AllocBuffer(kCopyBufferSize);
    if (!banner)
        banner = static_cast<NANDBanner*>(AllocBuffer(sizeof(NANDBanner)));
    NANDInit();
    NANDGetHomeDir(homeDir);
    // Puts the last save one full spacing in the past, so that the first save is not skipped. A
    // time that is already set is left alone.
    if (lastSaveTime.ticks == 0)
        lastSaveTime = System::GetStartupTime() - System::Time(kSaveSpacing);
}

// Takes in a completion before stepping, so the state it chooses can run in the same call. While
// an operation is outstanding stepDone is false and nothing happens.
void SaveData::Update(float)
{
    // The exchange clears the flag as it reads it, so a completion is handled once. Its acquire
    // pairs with the release in OnFlashDone, which guarantees that the result read next is the one
    // stored before the flag.
    if (opDone_.exchange(false, std::memory_order_acquire))
        Complete(opResult_.load(std::memory_order_relaxed));
    if (curRequest == 0 || !stepDone)
        return;
    Step();
}

// Only leaves the result for Update and does no work of its own, so the state machine and the
// caller's callbacks run from Update and not from the flash library's callback. The result must be
// stored before the flag.
void SaveData::OnFlashDone(int32_t result, NANDCommandBlock* commandBlock)
{
    SaveData* self = static_cast<SaveData*>(NANDGetUserData(commandBlock));
    self->opResult_.store(result, std::memory_order_relaxed);
    self->opDone_.store(true, std::memory_order_release);
}

// --- Starting requests ---------------------------------------------------------------

void SaveData::Refuse(SaveLoadCallback cb, const char* why)
{
    // The callback gets the failure at once, inside the caller's own call. curRequest, curCB and
    // the last-request flags stay as they were.
    OSReport("SaveData: request refused: %s\n", why);
    if (cb)
        cb(SAVELOAD_FAILED);
}

// Makes sure that the banner and the slot files exist, then enumerates them. It also counts as a
// save for the spacing rule, so a save soon afterwards is skipped unless ForceNextSave is called.
// During a shutdown it returns without starting and without calling back.
void SaveData::StartBootupCheck(SaveLoadCallback cb)
{
    if (!internalBuffer)
        return Refuse(cb, "the save service has not started");
    for (SaveDataHeader& header : headerData)
        header.Init();
    curCB = cb;
    callBackData = nullptr;
    curSlot = 0;
    curHeader.Init();
    lastSaveTime = System::GetStartupTime();
    savingBanner = false;
    needToSaveBanner = false;
    if (IsShutdownInProgress())
        return;
    HomePath(bannerPath, "banner.bin");
    stepDone = true;
    curRequest = 1;
    // The image of an empty slot file.
    std::memset(internalBuffer, 0, static_cast<size_t>(internalBuffSize));
    // State 7 writes this image to a slot file that had to be created: an initialised header
    // followed by zeros.
    std::memcpy(internalBuffer, &curHeader, kHeaderSize);
}

// Reads the slot headers into headerData, starting from empty ones so that a slot whose file has
// gone does not keep its old header. State 10 advances curSlot before using it, hence the start at
// 0.
void SaveData::EnumerateFiles(SaveLoadCallback cb, void* data)
{
    for (SaveDataHeader& header : headerData)
        header.Init();
    curCB = cb;
    callBackData = data;
    curSlot = 0;
    if (IsShutdownInProgress())
        return;
    stepDone = true;
    curRequest = 10;
}

void SaveData::CheckSpace(const char* name, int size, SaveLoadCallback cb, void* data)
{
    if (IsShutdownInProgress())
        return;
    curCB = cb;
    curBufferSize = size;
    callBackData = data;
    HomePath(filePath, name);
    // State 38 judges the space by this value. When the file already exists the look-up goes
    // straight there without a space check, and the zero set here makes the request succeed.
    dummyVar32 = 0;
    stepDone = true;
    curRequest = 36;
}

// Builds the complete file image in internalBuffer before returning, so the caller's data need not
// outlive the call. The header is stored as given; its CRCs must already match the data, since
// nothing here computes them.
void SaveData::Write(const char* name, int, const SaveDataHeader& header, const void* data, int size,
                     SaveLoadCallback cb, void* data2)
{
    if (!internalBuffer)
        return Refuse(cb, "the save service has not started");
    if (size < 0 || size > kPayloadSize || (size > 0 && !data))
        return Refuse(cb, "the data does not fit a slot file");
    curCB = cb;
    curBuffer = const_cast<void*>(data);
    curBufferSize = size;
    callBackData = data2;
    curHeader = header;
    if (!SpacingAllows())
    {
        // A save that comes too soon ends as a success with its own result code, and the callback
        // runs before Write returns.
        RequestComplete(SAVELOAD_SKIPPED);
        return;
    }
    lastSaveTime = System::GetStartupTime();
    savingBanner = false;
    // Assumes a new slot file; the look-up of state 21 clears this when the file turns out to
    // exist, and then the banner is not rewritten.
    needToSaveBanner = true;
    HomePath(filePath, name);
    HomePath(bannerPath, "banner.bin");
    isSaving = true;
    stepDone = true;
    curRequest = 21;
    std::memcpy(internalBuffer, &header, kHeaderSize);
    if (size > 0)
        std::memcpy(internalBuffer + kHeaderSize, data, static_cast<size_t>(size));
    // Clears the rest of the image, because the whole buffer is written and would otherwise carry
    // bytes of an earlier request into the file.
    std::memset(internalBuffer + kHeaderSize + size, 0, static_cast<size_t>(internalBuffSize - kHeaderSize - size));
}

// The caller's buffer must stay valid until the callback, as state 34 fills it only after the CRC
// has passed. The size must be the length the stored CRC was computed over, or intact data would
// fail the check.
void SaveData::Read(const char* name, const SaveDataHeader& header, void* buffer, int size, SaveLoadCallback cb,
                    void* data)
{
    if (IsShutdownInProgress())
        return;
    if (!internalBuffer)
        return Refuse(cb, "the save service has not started");
    if (size < 0 || size > kPayloadSize || (size > 0 && !buffer))
        return Refuse(cb, "the buffer does not fit a slot file");
    curCB = cb;
    curBuffer = buffer;
    curBufferSize = size;
    callBackData = data;
    curHeader = header;
    isCopying = false;
    stepDone = true;
    // Compares the first 11 characters, so a name that merely begins with this one matches too.
    // Such a load touches no file: state 40 fails it on a later Update, which means the callback
    // does not run inside this call.
    if (std::strncmp(name, kGarbageName, sizeof kGarbageName - 1) == 0)
    {
        curRequest = 40;
        return;
    }
    HomePath(filePath, name);
    HomePath(bannerPath, "banner.bin");
    curRequest = 29;
}

// Reads the source through the load states, after which StoreCopy sends the same image through the
// save states under the destination's name. The size is set to a full payload so that the space
// check covers a whole slot.
void SaveData::Copy(const char* destination, const char* source, SaveLoadCallback cb)
{
    if (!internalBuffer)
        return Refuse(cb, "the save service has not started");
    curCB = cb;
    isCopying = true;
    curBuffer = nullptr;
    curBufferSize = kPayloadSize;
    stepDone = true;
    if (std::strncmp(source, kGarbageName, sizeof kGarbageName - 1) == 0)
    {
        curRequest = 40;
        return;
    }
    HomePath(filePath, source);
    HomePath(destPath, destination);
    HomePath(bannerPath, "banner.bin");
    curRequest = 29;
}

// Moves the last save back by one spacing, so SpacingAllows holds at once: with a spacing of S and
// a save 2 units ago, the elapsed time becomes S + 2.
void SaveData::ForceNextSave()
{
    lastSaveTime -= System::Time(kSaveSpacing);
}

// Fetches only the pictures still missing, so it can be called again until the assets are loaded.
// The texels are copied into this object, and BuildBanner does not depend on the assets staying
// loaded. Of the icons only the first is used.
void SaveData::SetupImages(uint64_t bannerUid, const uint64_t* iconUids)
{
    if (!bannerImage && bannerUid)
        bannerImage = CopyBannerTexture(bannerUid, kBannerWidth, kBannerHeight, bannerImageCopy);
    if (!bannerIcon[0] && iconUids && iconUids[0])
        bannerIcon[0] = CopyBannerTexture(iconUids[0], kBannerIconSide, kBannerIconSide, bannerIconCopy[0]);
}

bool SaveData::SpacingAllows()
{
    return System::GetStartupTime() - lastSaveTime >= System::Time(kSaveSpacing);
}

// The index counts from 0, while slot files count from 1. The pointer leads into headerData, whose
// entries are reset and refilled by the next enumeration.
SaveDataHeader* SaveData::GetHeaderInfoForFile(int index)
{
    return index >= 0 && index < curFileCount ? &headerData[index] : nullptr;
}

// --- Ending requests --------------------------------------------------------------------

void SaveData::RequestComplete(int result)
{
    lastRequest = curRequest;
    // Cleared before the callback runs, so that the callback can start the next request without
    // having its state overwritten here.
    curRequest = 0;
    lastRequestSucceeded = true;
    trcModule.saveLoad.lastRequestSucceeded = true;
    if (curCB)
        curCB(result);
}

void SaveData::RequestFail(int result)
{
    lastRequest = curRequest;
    curRequest = 0;
    lastRequestSucceeded = false;
    trcModule.saveLoad.lastRequestSucceeded = false;
    if (curCB)
        curCB(result);
}

// Finishes a request that stopped at the damaged-data box; its step had set curRequest to 0, so
// nothing moves until this call. Keeping the data counts as a success and answers the request's
// own callback. Otherwise the request fails, and a callback passed in replaces the stored one.
void SaveData::NAND07Done(SaveLoad::eNAND07Result result, SaveLoadCallback cb)
{
    if (result == SaveLoad::eNAND07_KeepData)
    {
        RequestComplete(SAVELOAD_DAMAGED_KEPT);
        return;
    }
    if (cb)
        curCB = cb;
    RequestFail(SAVELOAD_DAMAGED_DELETED);
}

// Turns a flash failure into a message box and a failure state, returning 1. NAND_RESULT_OK
// returns 0 and changes neither curRequest nor stepDone. After a failed read the file is still to
// be closed, hence 41; other failures go to 40, or to 39 for the two results handled first below.
int SaveData::NANDEvalRetVal(int32_t result, bool inRead)
{
    if (result == NAND_RESULT_OK)
        return 0;
    if (const char* name = ResultName(result))
        OSDebugReport("%s\n", name);
    else
        OSDebugReport("Result: %d\n", result);
    switch (result)
    {
    case NAND_RESULT_AUTHENTICATION:
    case NAND_RESULT_ECC_CRIT:
        ShowBox(eSEMBT_NAND07);
        if (!inRead)
        {
            stepDone = true;
            curRequest = 39;
            return 1;
        }
        break;
    case NAND_RESULT_CORRUPT:
        ShowBox(eSEMBT_NAND08);
        break;
    case NAND_RESULT_ALLOC_FAILED:
    case NAND_RESULT_BUSY:
        ShowBox(eSEMBT_NAND11);
        break;
    case NAND_RESULT_MAXBLOCKS:
        ShowBox(eSEMBT_NAND05);
        break;
    case NAND_RESULT_MAXFILES:
        ShowBox(eSEMBT_NAND06);
        break;
    default:
        // The host's save directory takes no file: the player hears it once a run.
        if (const char* fault = NANDHostWriteFault(); fault && !writeFaultShown)
        {
            writeFaultShown = true;
            saveErrorMsgBox.SetHostMessage(fault);
            ShowBox(eSEMBT_HOST_SAVE_DIR);
        }
        break;
    }
    OSDebugReport("NAND Failed somewhere\n");
    stepDone = true;
    curRequest = inRead ? 41 : 40;
    return 1;
}

bool SaveData::CheckDataIntegrity(uint32_t crc, const void* data, int size)
{
    const uint32_t computed = OSCalcCRC32(data, static_cast<uint32_t>(size));
    if (computed == crc)
        return true;
    OSDebugReport("Save data CRC mismatch. 0x%08X (Header) != 0x%08X (Data)\n", crc, computed);
    return false;
}

// Needs the file open in fileInfo. The test is necessary because a read of one slot's length from
// a longer file returns exactly the expected count and would pass for a whole file. A file of
// exactly internalBuffSize bytes is not too long, and if the length cannot be had the read itself
// decides.
bool SaveData::IsLongerThanASlot()
{
    uint32_t length = 0;
    if (NANDGetLength(&fileInfo, &length) != NAND_RESULT_OK || length <= static_cast<uint32_t>(internalBuffSize))
        return false;
    OSReport("SaveData: %s is %u bytes, longer than a slot (%d bytes): damaged data\n", filePath, length,
             internalBuffSize);
    return true;
}

void SaveData::MarkHeaderDamaged()
{
    SaveDataHeader damaged;
    std::memset(&damaged, 0, sizeof damaged);
    // The complement differs from the computed CRC in every bit, so the comparison at the end of
    // the enumeration finds this slot damaged.
    damaged.headerCRC = ~damaged.CalculateHeaderCRC();
    std::memcpy(internalBuffer, &damaged, kHeaderSize);
}

// All errors share one box. The queue leaves a box that is already in it where it is, so a second
// error does not queue it twice.
void SaveData::ShowBox(eSaveErrorMsgBoxType type)
{
    saveErrorMsgBox.Init(type);
    MsgBoxManager::Instance().Add(&saveErrorMsgBox);
}

// Reads the bits the space check left in dummyVar32. Missing blocks take precedence over missing
// file entries when both are reported. Saving is switched off in either case.
void SaveData::SpaceFailure()
{
    if (dummyVar32 & (NAND_CHECK_HOME_BLOCKS | NAND_CHECK_SYSTEM_BLOCKS))
        ShowBox(eSEMBT_NAND02);
    else if (dummyVar32 & (NAND_CHECK_HOME_FILES | NAND_CHECK_SYSTEM_FILES))
        ShowBox(eSEMBT_NAND03);
    trcModule.saveLoad.SetSaveEnabled(false);
}

// --- Flash operations and their completion -------------------------------------------------

void SaveData::Issue(int32_t issued, const Completion& completion, bool openingOrReading)
{
    // The operation was started while the arguments were evaluated and may even have finished by
    // now. That does not upset the order, because its callback sets only the result and the flag,
    // and pending_ is not read until Update calls Complete.
    stepDone = false;
    pending_ = completion;
    // An operation that could not be started is failed here instead of through Complete. An open
    // safe write is passed on so that it gets cancelled.
    if (issued != NAND_RESULT_OK)
        Fail(issued, completion.open == OPEN_SAFE ? OPEN_SAFE : OPEN_NONE, openingOrReading);
}

void SaveData::Next(int state)
{
    curRequest = state;
    stepDone = true;
}

// Sends a failed operation to its clean-up state. A write of 100 bytes where a whole slot was
// expected arrives here as 100: it matches no named result, NANDEvalRetVal picks 40, and the open
// safe write turns that into 39, which cancels the write before 40 ends the request.
void SaveData::Fail(int32_t result, OpenFile open, bool inRead)
{
    // A transfer that moved nothing is a failure too, though its count is 0.
    if (result == 0)
        result = NAND_RESULT_UNKNOWN;
    NANDEvalRetVal(result, inRead || open == OPEN_READ);
    // A safe write still open is cancelled rather than left behind.
    if (open == OPEN_SAFE && curRequest == 40)
        curRequest = 39;
}

// Chooses the next state from the result and the Completion stored when the operation was issued.
// Transfers return a byte count and so compare with expected; the other operations return a result
// code. A look-up treats a missing file as an ordinary branch and not as a failure.
void SaveData::Complete(int32_t result)
{
    const Completion c = pending_;
    switch (c.kind)
    {
    case COMPLETE_LOOKUP:
    case COMPLETE_SAVE_LOOKUP:
    case COMPLETE_SPACE_LOOKUP:
        // The slot file exists, so only its contents change and the banner can stay as it is.
        if (result == NAND_RESULT_OK && c.kind == COMPLETE_SAVE_LOOKUP)
            needToSaveBanner = false;
        if (result == NAND_RESULT_OK)
            Next(c.next);
        else if (result == NAND_RESULT_NOEXISTS)
            Next(c.missing);
        else
            Fail(result, OPEN_NONE, false);
        // Listeners hear whether the save file exists, whatever the space check that may follow
        // says.
        if (c.kind == COMPLETE_SPACE_LOOKUP && checkSaveEvent)
            checkSaveEvent(result == NAND_RESULT_OK);
        break;
    case COMPLETE_TRANSFER:
        if (result == c.expected)
            Next(c.next);
        else
            Fail(result, c.open, false);
        break;
    case COMPLETE_LOAD:
        if (result == c.expected)
            Next(c.next);
        else if (IsReadFailure(result))
            Fail(result, OPEN_READ, true);
        else if (result == 0)
        {
            // An empty slot file holds no save (a first save stopped between
            // the file's creation and its write leaves one): the load fails
            // as a missing file's does, without the damaged-data box.
            OSReport("SaveData: %s is empty: there is no save to load\n", filePath);
            Next(41);
        }
        else
            Next(c.missing);
        // Any other count or result, such as 100 bytes read from a truncated file, goes to the
        // state that overwrites the image so that it is reported as damaged data.
        break;
    case COMPLETE_HEADER:
        if (result == c.expected)
            Next(c.next);
        else if (result == 0)
        {
            // An empty slot file holds no save: the slot reads as empty.
            SaveDataHeader empty;
            empty.Init();
            std::memcpy(internalBuffer, &empty, kHeaderSize);
            Next(c.next);
        }
        else if (result >= 0)
        {
            // A slot file too short for its header: its header is damaged.
            MarkHeaderDamaged();
            Next(c.next);
        }
        else
            Fail(result, OPEN_READ, true);
        break;
    case COMPLETE_PLAIN:
        if (result == NAND_RESULT_OK)
            Next(c.next);
        else
            Fail(result, OPEN_NONE, false);
        break;
    case COMPLETE_CREATE:
        // A file that is already there is written whole all the same.
        if (result == NAND_RESULT_OK || result == NAND_RESULT_EXISTS)
            Next(c.next);
        else
            Fail(result, OPEN_NONE, false);
        break;
    }
}

void SaveData::IssueLookup(const char* path, int exists, int missing)
{
    Issue(NANDGetTypeAsync(path, &dummyVar8, OnFlashDone, &block), {COMPLETE_LOOKUP, exists, missing, 0, OPEN_NONE},
          false);
}

// Writes either the banner or the whole slot image, never just the payload's length, so slot files
// have one fixed size that the load can insist on. The file must have been opened by
// IssueSafeOpen; any count other than the full size cancels it.
void SaveData::IssueWrite(int next, bool writeBanner, int titleLength)
{
    const void* data = internalBuffer;
    int32_t size = internalBuffSize;
    if (writeBanner)
    {
        BuildBanner(titleLength);
        data = banner;
        size = kBannerSize;
    }
    Issue(NANDWriteAsync(&fileInfo, data, static_cast<uint32_t>(size), OnFlashDone, &block),
          {COMPLETE_TRANSFER, next, 0, size, OPEN_SAFE}, false);
}

void SaveData::IssueSafeOpen(int next)
{
    // Every write rewrites the file whole from its start: nothing of the old
    // file is copied, however long it has grown.
    Issue(NANDSimpleSafeOpenAsync(filePath, &fileInfo, NAND_ACCESS_WRITE, copyBuffer,
                                  static_cast<uint32_t>(copyBufferSize), OnFlashDone, &block, 0),
          {COMPLETE_PLAIN, next, 0, 0, OPEN_NONE}, false);
}

void SaveData::IssuePlain(int32_t issued, int next, bool openingOrReading)
{
    Issue(issued, {COMPLETE_PLAIN, next, 0, 0, OPEN_NONE}, openingOrReading);
}

// Builds the banner anew for each write. Without a game interface or a comment the title is empty,
// and a picture that was never set up is simply not copied.
void SaveData::BuildBanner(int titleLength)
{
    // One element longer than the longest title and filled with zeros, so the text ends properly
    // even when the conversion uses all of titleLength.
    uint16_t title[NAND_BANNER_COMMENT_MAX + 1] = {};
    GameInterface* game = trcModule.gameInterface;
    const char* comment = game ? game->GetGameComment() : nullptr;
    ENCConvertStringUtf8ToUtf16(title, titleLength, comment ? comment : "");
    static const uint16_t kSubtitle[] = {' ', 0};
    NANDInitBanner(banner, 0, title, kSubtitle);
    if (bannerImage)
        std::memcpy(banner->bannerTexture, bannerImage, NAND_BANNER_IMAGE_SIZE);
    if (bannerIcon[0])
        std::memcpy(banner->iconTexture[0], bannerIcon[0], NAND_BANNER_ICON_SIZE);
    NANDSetIconSpeed(banner, 0, 3);
    NANDSetIconSpeed(banner, 1, 0);
}

int SaveData::LastSlot()
{
    return trcModule.saveLoad.lastSlotIdx;
}

// Slot 1 gives default1.sav in the home directory. snprintf returns the length the full text needs
// without its terminator, so a result equal to kPathSize is already too long; the path is then
// emptied rather than used cut short.
void SaveData::SlotPath(char* path, int slot) const
{
    if (std::snprintf(path, kPathSize, "%s/%s%d.%s", homeDir, "default", slot, "sav") >= kPathSize)
        path[0] = '\0';
}

void SaveData::HomePath(char* path, const char* name) const
{
    // A name that does not fit gives an empty path, which no flash file has.
    if (std::snprintf(path, kPathSize, "%s/%s", homeDir, name) >= kPathSize)
        path[0] = '\0';
}

// Applies the same spacing rule as Write, though only after the source has been read. The image is
// still in internalBuffer, header included, so changing filePath to the destination is enough
// before entering the save states.
void SaveData::StoreCopy()
{
    if (!SpacingAllows())
    {
        RequestComplete(SAVELOAD_SKIPPED);
        return;
    }
    lastSaveTime = System::GetStartupTime();
    savingBanner = false;
    needToSaveBanner = true;
    std::memcpy(filePath, destPath, sizeof filePath);
    isSaving = true;
    Next(21);
}

// --- The steps ---------------------------------------------------------------------------------

void SaveData::Step()
{
    switch (curRequest)
    {
    // Start-up check.
    case 1:
        // curSlot 0 stands for the banner and 1 to kSlotCount for the slots. Getting past the last
        // one means that nothing is missing, so creation is skipped; the first missing file leads
        // to state 2 instead.
        if (curSlot > kSlotCount)
        {
            curSlot = 0;
            Next(10);
            break;
        }
        if (curSlot == 0)
        {
            // The first check of the run rewrites the banner it finds.
            const bool refresh = needBannerRefresh;
            needBannerRefresh = false;
            IssueLookup(bannerPath, refresh ? 44 : 1, 2);
        }
        else
        {
            SlotPath(filePath, curSlot);
            IssueLookup(filePath, 1, 2);
        }
        // Advanced while the look-up is still running. When the banner refresh returns to state 1,
        // curSlot is therefore already 1 and the check goes on with the first slot instead of
        // looking up the banner again.
        ++curSlot;
        break;
    case 2:
        // Starts over at the first slot, because the creation loop visits all of them and passes
        // over those that exist. The space is asked for the full set: the slot files and the
        // banner.
        curSlot = 0;
        IssuePlain(NANDCheckAsync(kSetBlocks, kSlotCount + 1, &dummyVar32, OnFlashDone, &block), 3, false);
        break;
    case 3:
        if (dummyVar32 != 0)
        {
            SpaceFailure();
            RequestFail(SAVELOAD_NO_SPACE);
            Next(40);
            break;
        }
        // State 9 returns here for each further slot. dummyVar32 still holds the one answer from
        // state 2, because look-ups write dummyVar8, so the space is not checked again.
        isSaving = true;
        ++curSlot;
        // Set at the last slot only, so state 9 keeps looping through the slots and turns to the
        // banner after the last of them.
        if (curSlot >= kSlotCount)
            needToSaveBanner = true;
        SlotPath(filePath, curSlot);
        // A slot file that exists keeps its save.
        IssueLookup(filePath, 9, 5);
        break;
    case 5:
        Issue(NANDCreateAsync(filePath, kFilePermission, 0, OnFlashDone, &block),
              {COMPLETE_CREATE, 6, 0, 0, OPEN_NONE}, false);
        break;
    case 6:
        IssueSafeOpen(7);
        break;
    case 7:
        IssueWrite(8, savingBanner, kBootTitleLength);
        break;
    case 8:
        IssuePlain(NANDSimpleSafeCloseAsync(&fileInfo, OnFlashDone, &block), 9, false);
        break;
    case 9:
        // With two slots the path is slot 1, back to 3, slot 2, then the banner through 5 to 8,
        // and here again with savingBanner set, which ends the set. An existing slot jumps here
        // directly from its look-up.
        if (savingBanner || !needToSaveBanner)
        {
            if (curSlot < kSlotCount)
            {
                Next(3);
                break;
            }
            // The set is complete: read the headers of the slot files.
            isSaving = false;
            curSlot = 0;
            Next(10);
            break;
        }
        savingBanner = true;
        // States 5 to 8 work on filePath, so pointing it at the banner lets the same states write
        // it. An existing banner is no obstacle, since creation accepts a file that is already
        // there.
        std::memcpy(filePath, bannerPath, sizeof filePath);
        Next(5);
        break;

    // Enumeration.
    case 10:
        // Entered with curSlot at 0 and again after each slot. A slot without a file comes
        // straight back here and keeps its initialised header. The CRCs are compared only after
        // the last slot, so one damaged slot does not keep the others from being read.
        ++curSlot;
        if (curSlot <= kSlotCount)
        {
            SlotPath(filePath, curSlot);
            IssueLookup(filePath, 42, 10);
            break;
        }
        for (const SaveDataHeader& header : headerData)
        {
            if (header.headerCRC != header.CalculateHeaderCRC())
            {
                // The answer to the box finishes the request.
                ShowBox(eSEMBT_NAND07);
                curRequest = 0;
                return;
            }
        }
        RequestComplete(SAVELOAD_DONE);
        break;
    case 42:
        IssuePlain(NANDOpenAsync(filePath, &fileInfo, NAND_ACCESS_READ, OnFlashDone, &block), 12, true);
        break;
    case 12:
        if (IsLongerThanASlot())
        {
            MarkHeaderDamaged();
            Next(43);
            break;
        }
        Issue(NANDReadAsync(&fileInfo, internalBuffer, 32, OnFlashDone, &block),
              {COMPLETE_HEADER, 43, 0, 32, OPEN_READ}, true);
        break;
    case 43:
        // Slot files count from 1 and the table from 0. The buffer holds the header read, an empty
        // one or the damaged marker; this state need not tell them apart.
        std::memcpy(&headerData[curSlot - 1], internalBuffer, kHeaderSize);
        IssuePlain(NANDCloseAsync(&fileInfo, OnFlashDone, &block), 10, false);
        break;

    // Save.
    case 21:
        Issue(NANDGetTypeAsync(filePath, &dummyVar8, OnFlashDone, &block),
              {COMPLETE_SAVE_LOOKUP, 25, 22, 0, OPEN_NONE}, false);
        break;
    case 22:
        // Two files: the new slot file and the banner that may have to be written with it.
        IssuePlain(NANDCheckAsync(BlocksFor(curBufferSize), 2, &dummyVar32, OnFlashDone, &block), 24, false);
        break;
    case 24:
        // Also entered from state 28 for the banner. That happens only when the slot file was
        // missing, so state 22 has run and its answer, zero by then, is still in dummyVar32.
        if (dummyVar32 != 0)
        {
            SpaceFailure();
            RequestFail(SAVELOAD_NO_SPACE);
            Next(40);
            break;
        }
        Issue(NANDCreateAsync(filePath, kFilePermission, 0, OnFlashDone, &block),
              {COMPLETE_CREATE, 25, 0, 0, OPEN_NONE}, false);
        break;
    case 25:
        IssueSafeOpen(26);
        break;
    case 26:
        // Keeps the header table in step with the file without another enumeration. The banner
        // pass is left out because it writes no slot, and the range test guards the index when no
        // slot has been chosen.
        if (!savingBanner && LastSlot() >= 1 && LastSlot() <= kSlotCount)
            std::memcpy(&headerData[LastSlot() - 1], internalBuffer, kHeaderSize);
        IssueWrite(27, savingBanner, kSaveTitleLength);
        break;
    case 27:
        IssuePlain(NANDSimpleSafeCloseAsync(&fileInfo, OnFlashDone, &block), 28, false);
        break;
    case 28:
        // An existing slot file ends the save here on the first pass. A new one goes round once
        // more, from 24 to 28, with filePath pointing at the banner.
        if (savingBanner || !needToSaveBanner)
        {
            isSaving = false;
            RequestComplete(SAVELOAD_DONE);
            break;
        }
        savingBanner = true;
        std::memcpy(filePath, bannerPath, sizeof filePath);
        Next(24);
        break;

    // Load, and the read half of a copy.
    case 29:
        // A missing file goes to 40 and fails without a message box.
        IssueLookup(filePath, 30, 40);
        break;
    case 30:
        IssuePlain(NANDOpenAsync(filePath, &fileInfo, NAND_ACCESS_READ, OnFlashDone, &block), 31, true);
        break;
    case 31:
        // A file longer than a slot fails the data check as a short one does.
        if (IsLongerThanASlot())
        {
            Next(32);
            break;
        }
        Issue(NANDReadAsync(&fileInfo, internalBuffer, static_cast<uint32_t>(internalBuffSize), OnFlashDone, &block),
              {COMPLETE_LOAD, 33, 32, internalBuffSize, OPEN_READ}, true);
        break;
    case 32:
        // A short read fails the data check.
        std::memset(internalBuffer, 0xFF, static_cast<size_t>(curBufferSize + kHeaderSize));
        IssuePlain(NANDCloseAsync(&fileInfo, OnFlashDone, &block), 34, false);
        break;
    case 33:
        IssuePlain(NANDCloseAsync(&fileInfo, OnFlashDone, &block), 34, false);
        break;
    case 34:
    {
        // A copy needs no caller's buffer; the image just read goes on to the save states.
        if (isCopying)
        {
            StoreCopy();
            break;
        }
        SaveDataHeader file;
        std::memcpy(&file, internalBuffer, kHeaderSize);
        // curHeader and the caller's buffer are changed only after this check, so damaged data
        // leaves both as they were.
        if (!CheckDataIntegrity(file.saveDataCRC, internalBuffer + kHeaderSize, curBufferSize))
        {
            // The answer to the box finishes the request.
            ShowBox(eSEMBT_NAND07);
            curRequest = 0;
            break;
        }
        curHeader = file;
        if (curBufferSize > 0)
            std::memcpy(curBuffer, internalBuffer + kHeaderSize, static_cast<size_t>(curBufferSize));
        RequestComplete(SAVELOAD_DONE);
        break;
    }
    case 35:
        RequestComplete(SAVELOAD_DONE);
        break;

    // Space check.
    case 36:
        Issue(NANDGetTypeAsync(filePath, &dummyVar8, OnFlashDone, &block),
              {COMPLETE_SPACE_LOOKUP, 38, 37, 0, OPEN_NONE}, false);
        break;
    case 37:
        // Reached only when the file does not exist, so the blocks asked for are those of a
        // completely new save.
        IssuePlain(NANDCheckAsync(BlocksFor(curBufferSize), 2, &dummyVar32, OnFlashDone, &block), 38, false);
        break;
    case 38:
        if (dummyVar32 != 0)
        {
            SpaceFailure();
            RequestFail(SAVELOAD_NO_SPACE);
        }
        else
            RequestComplete(SAVELOAD_DONE);
        break;

    // Failures.
    case 39:
        // Drops the unfinished safe write, then joins the common end of failures in state 40.
        IssuePlain(NANDSimpleSafeCancelAsync(&fileInfo, OnFlashDone, &block), 40, false);
        break;
    case 41:
        IssuePlain(NANDCloseAsync(&fileInfo, OnFlashDone, &block), 40, false);
        break;
    case 40:
        // Ends failed requests after any cancel or close has finished, so the callback does not
        // run while the file is still being released.
        isSaving = false;
        RequestFail(SAVELOAD_FAILED);
        break;

    // Banner refresh.
    case 44:
        // Rewrites the banner found by the start-up check. Overwriting filePath does no harm here,
        // as state 1 builds the next slot's path afresh.
        std::memcpy(filePath, bannerPath, sizeof filePath);
        IssueSafeOpen(45);
        break;
    case 45:
        IssueWrite(46, true, kBootTitleLength);
        break;
    case 46:
        IssuePlain(NANDSimpleSafeCloseAsync(&fileInfo, OnFlashDone, &block), 1, false);
        break;

    default: // no request enters the other states
        break;
    }
}

} // namespace TRC
