// The flash worker of the save service: one request at a time, as a state
// machine that issues one asynchronous flash operation per step. The operation's
// completion is taken up at the next step (once a frame, from the
// console-requirement module), which then acts on the state it leads to.
//
// A slot file is the 24-byte header followed by the payload, always written
// whole (kFileSize bytes, the bytes past the payload zero). The banner is
// written after a slot file that had to be created.
#pragma once

#include "Engine/System/Time.h"
#include "Engine/TRC/SaveDataHeader.h"
#include "Engine/TRC/SaveErrorMsgBox.h"
#include "Engine/TRC/SaveLoad.h"
#include "Platform/NAND/NAND.h"

#include <atomic>
#include <cstdint>

namespace TRC {

// Tells the user interface how a space check went (installed by the user
// interface; none: nobody listens).
using CheckSaveEventCallback = void (*)(bool successful);

class SaveData
{
public:
    static constexpr int kSlotCount = SaveLoad::kSlotCount;
    static constexpr int kHeaderSize = sizeof(SaveDataHeader);
    static constexpr int kPayloadSize = 87492;                       // the save state's bytes
    static constexpr int kFileSize = (kHeaderSize + kPayloadSize + 31) & ~31; // 87,520
    static constexpr int kBannerIcons = 1;
    static constexpr int kBannerSize = static_cast<int>(NANDBannerSize(kBannerIcons)); // 29,344
    static constexpr int kCopyBufferSize = 16384;
    static constexpr int kPathSize = 64;
    // Blocks of the whole set: the banner and three slot files.
    static constexpr uint32_t kSetBlocks = (kBannerSize + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE +
                                           kSlotCount * ((kHeaderSize + kPayloadSize + NAND_BLOCK_SIZE - 1) /
                                                         NAND_BLOCK_SIZE);
    // Seconds that must pass between two writes unless the next one is forced.
    static constexpr float kSaveSpacing = 240.0f;

    SaveData();

    // The file image, copy and banner buffers (once), the home directory, and a
    // save time that accepts the first write.
    void Init();
    // One step (the argument is not used).
    void Update(float);

    void StartBootupCheck(SaveLoadCallback cb);
    void EnumerateFiles(SaveLoadCallback cb, void* data);
    void CheckSpace(const char* name, int size, SaveLoadCallback cb, void* data);
    void Write(const char* name, int slot, const SaveDataHeader& header, const void* data, int size,
               SaveLoadCallback cb, void* data2);
    void Read(const char* name, const SaveDataHeader& header, void* buffer, int size, SaveLoadCallback cb,
              void* data);
    void Copy(const char* destination, const char* source, SaveLoadCallback cb);
    // Fails a request that cannot be started (bad slot or size) with 7.
    void Refuse(SaveLoadCallback cb, const char* why);

    void ForceNextSave();
    // The banner's image and first icon from the texture assets of those ids,
    // when they are loaded and nothing is set yet; images once set are kept.
    void SetupImages(uint64_t bannerUid, const uint64_t* iconUids);
    SaveDataHeader* GetHeaderInfoForFile(int index);

    void RequestComplete(int result);
    void RequestFail(int result);
    void NAND07Done(SaveLoad::eNAND07Result result, SaveLoadCallback cb);
    // Reports a failed flash result, shows its box and sends the request to its
    // end: 0 for a result of 0 (nothing done), else 1.
    int NANDEvalRetVal(int32_t result, bool inRead);
    // The CRC-32 of size bytes of data is crc (a mismatch is reported).
    bool CheckDataIntegrity(uint32_t crc, const void* data, int size);
    // The open slot file is longer than a slot: damaged data, reported.
    bool IsLongerThanASlot();
    // The header read into the file image is one that fails its check.
    void MarkHeaderDamaged();

    SaveDataHeader headerData[kSlotCount];
    int curFileCount = kSlotCount;
    SaveLoadCallback curCB = nullptr;
    int lastRequest = 0;
    void* curBuffer = nullptr;       // the caller's payload (a write) or destination (a read)
    int curBufferSize = 0;
    char* internalBuffer = nullptr;  // the file image, kFileSize bytes
    int internalBuffSize = 0;
    int curRequest = 0;              // request state; 0 = idle
    bool isSaving = false;
    bool isCopying = false;
    bool needBannerRefresh = true;
    int userCancelled = 0;
    bool lastRequestSucceeded = false;
    SaveDataHeader curHeader;
    void* callBackData = nullptr;
    int curSlot = 0;
    char homeDir[kPathSize] = {};
    char filePath[kPathSize] = {};
    char bannerPath[kPathSize] = {};
    char destPath[kPathSize] = {};
    NANDCommandBlock block;
    NANDFileInfo fileInfo;
    const void* bannerImage = nullptr;   // NAND_BANNER_IMAGE_SIZE bytes, when set
    const void* bannerIcon[kBannerIcons] = {}; // NAND_BANNER_ICON_SIZE bytes each, when set
    // Copies of the texture images they point at: a texture's blob leaves
    // with its domain, the banner is written later.
    alignas(32) uint8_t bannerImageCopy[NAND_BANNER_IMAGE_SIZE] = {};
    alignas(32) uint8_t bannerIconCopy[kBannerIcons][NAND_BANNER_ICON_SIZE] = {};
    NANDBanner* banner = nullptr;        // built for each banner write
    System::Time lastSaveTime;           // of the last accepted write, since start-up
    uint8_t dummyVar8 = 0;               // file type answered by a look-up
    uint32_t dummyVar32 = 0;             // free-space answer
    bool savingBanner = false;
    bool needToSaveBanner = false;
    bool stepDone = true;                // the pending operation has completed
    bool writeFaultShown = false;        // the box of the host's unwritable save directory was shown
    int copyBufferSize = kCopyBufferSize;
    void* copyBuffer = nullptr;
    SaveErrorMsgBox saveErrorMsgBox;
    CheckSaveEventCallback checkSaveEvent = nullptr;

private:
    // How the pending operation's result leads on.
    enum CompletionKind
    {
        COMPLETE_PLAIN,        // 0: next
        COMPLETE_LOOKUP,       // 0 (the file exists): next; NOEXISTS: missing
        COMPLETE_SAVE_LOOKUP,  // as a look-up; a slot file that exists needs no new banner
        COMPLETE_SPACE_LOOKUP, // as a look-up, and the user interface hears the answer
        COMPLETE_CREATE,       // 0 or EXISTS: next
        COMPLETE_TRANSFER,     // exactly `expected` bytes: next
        COMPLETE_LOAD,         // the whole file: next; the listed failures fail; an empty file fails as a
                               // missing one (41); any other result: missing
        COMPLETE_HEADER,       // exactly `expected` bytes: next; an empty file: an empty slot's header, next;
                               // a short read: a damaged header, next
    };
    // Which file a failure of the pending operation leaves open.
    enum OpenFile
    {
        OPEN_NONE,
        OPEN_READ, // a slot file open for reading: closed (state 41)
        OPEN_SAFE, // a safe write: cancelled (state 39)
    };
    struct Completion
    {
        CompletionKind kind;
        int next;
        int missing;
        int32_t expected;
        OpenFile open;
    };

    void Step();
    // Records how the operation just issued completes; a failure to issue it is
    // evaluated at once (openingOrReading: a load's or enumeration's open or read).
    void Issue(int32_t issued, const Completion& completion, bool openingOrReading);
    void IssuePlain(int32_t issued, int next, bool openingOrReading);
    void IssueLookup(const char* path, int exists, int missing);
    void IssueSafeOpen(int next);
    // Writes the file image, or the banner built with a title of titleLength units.
    void IssueWrite(int next, bool writeBanner, int titleLength);
    void Complete(int32_t result);
    void Next(int state);
    void Fail(int32_t result, OpenFile open, bool inRead);
    // The box for the free-space answer's bits; saving off.
    void SpaceFailure();
    void ShowBox(eSaveErrorMsgBoxType type);
    void StoreCopy();
    void BuildBanner(int titleLength);
    void SlotPath(char* path, int slot) const;
    // path = the home directory's path of name (kPathSize bytes).
    void HomePath(char* path, const char* name) const;
    bool SpacingAllows();
    static int LastSlot();
    static void OnFlashDone(int32_t result, NANDCommandBlock* block);

    Completion pending_{};
    // Written by the flash layer's thread, taken up by Update.
    std::atomic<bool> opDone_{false};
    std::atomic<int32_t> opResult_{0};
};

extern SaveData g_saveData;

} // namespace TRC
