// The save service the game calls: three save slots and a banner in the title's
// flash home directory, read and written by one request at a time that the
// console-requirement module steps once a frame (Engine/TRC/SaveData.h).
#pragma once

#include "Engine/TRC/SaveDataHeader.h"

namespace TRC {

// Results given to a request's callback.
enum SaveLoadResult
{
    SAVELOAD_DONE = 0,
    SAVELOAD_SKIPPED = 1,          // a write within 240 s of the last one: nothing written
    SAVELOAD_NO_SPACE = 2,         // not enough free blocks or files in the flash
    SAVELOAD_DAMAGED_DELETED = 6,  // damaged save data: every slot was rewritten empty
    SAVELOAD_FAILED = 7,
    SAVELOAD_DAMAGED_KEPT = 10,    // damaged save data kept; saving is switched off
};

using SaveLoadCallback = void (*)(int result);

// A save service without flash: every request succeeds at once, nothing is kept.
class SaveLoadBase
{
public:
    virtual ~SaveLoadBase() = default;

    virtual void Startup() {}
    virtual void Update() {}
    virtual void StartBootupCheck(SaveLoadCallback cb);
    virtual void EnumerateFiles(SaveLoadCallback cb);
    virtual void LoadData(int slot, char* buffer, int size, SaveLoadCallback cb);
    virtual void SaveData(int slot, const char* data, int size, SaveDataHeader header, SaveLoadCallback cb, bool);
    virtual SaveDataHeader* GetSaveDesc(int) { return nullptr; }
    virtual void CopyData(int, int, SaveLoadCallback) {}
    virtual void DeleteData(int, SaveLoadCallback) {}
    virtual void SetSaveEnabled(bool enabled) { saveEnabled = enabled; }
    virtual bool IsSaveSystemBusy() { return false; }
    virtual bool IsFreeingResources() { return false; }

    int userCancelled = 0;
    bool lastRequestSucceeded = false;
    bool saveEnabled = false;
};

class SaveLoad : public SaveLoadBase
{
public:
    // The player's answer to the damaged-data box.
    enum eNAND07Result
    {
        eNAND07_KeepData = 0,   // saving off; the request reports 10
        eNAND07_DeleteData = 1, // slots 1 to 3 rewritten empty; the request reports 6
    };

    static constexpr int kSlotCount = 3;

    // Saving on; the flash worker's buffers.
    void Startup() override;
    // One step of the flash worker.
    void Update() override;
    // Makes sure the banner and the three slot files exist (creating the missing
    // ones empty, the banner last), then reads and checks the slot headers.
    void StartBootupCheck(SaveLoadCallback cb) override;
    // Reads and checks the slot headers (GetSaveDesc).
    void EnumerateFiles(SaveLoadCallback cb) override;
    // Reads size payload bytes of slot 1..3 into buffer, checking their CRC.
    void LoadData(int slot, char* buffer, int size, SaveLoadCallback cb) override;
    // Writes size payload bytes (at most SaveData::kPayloadSize) with the header,
    // marked not empty with both CRCs, to slot 1..3; skipped within 240 s of the
    // last write unless ForceNextSave.
    void SaveData(int slot, const char* data, int size, SaveDataHeader header, SaveLoadCallback cb,
                  bool unused) override;
    // The cached header of slot 1..3; null for another slot.
    SaveDataHeader* GetSaveDesc(int slot) override;
    // Copies slot `from`'s file to slot `to`'s.
    void CopyData(int from, int to, SaveLoadCallback cb) override;
    // Rewrites the slot's file with an empty header (always written).
    void DeleteData(int slot, SaveLoadCallback cb) override;
    bool IsSaveSystemBusy() override;
    bool IsFreeingResources() override;

    // Whether size payload bytes fit in the flash for slot 1..3.
    void CheckSpace(int slot, int size, SaveLoadCallback cb);
    void ForceNextSave();
    // The banner's image and icon from the texture assets of those ids (see
    // SaveData::SetupImages).
    void SetupImages(uint64_t bannerUid, const uint64_t* iconUids);
    void NAND07Handler(eNAND07Result result);

    int lastSlotIdx = 0; // slot of the last slot request
};

} // namespace TRC
