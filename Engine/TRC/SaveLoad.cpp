// The save service's entry points.
#include "Engine/TRC/SaveLoad.h"

#include "Engine/TRC/SaveData.h"
#include "Engine/TRC/TRCModule.h"
#include "Platform/OS/OS.h"

namespace TRC {

// --- A service without flash ---------------------------------------------------------

void SaveLoadBase::StartBootupCheck(SaveLoadCallback cb)
{
    // The callback runs before this call returns, so the caller must have its own state ready
    // beforehand. A null callback is allowed.
    if (cb)
        cb(SAVELOAD_DONE);
}

void SaveLoadBase::EnumerateFiles(SaveLoadCallback cb)
{
    if (cb)
        cb(SAVELOAD_DONE);
}

void SaveLoadBase::LoadData(int, char*, int, SaveLoadCallback cb)
{
    if (cb)
        cb(SAVELOAD_DONE);
}

void SaveLoadBase::SaveData(int, const char*, int, SaveDataHeader, SaveLoadCallback cb, bool)
{
    if (cb)
        cb(SAVELOAD_DONE);
}

// --- The flash service -------------------------------------------------------------------

namespace {

// The slot file's name: "defaultx.sav" with the slot's digit for x.
struct SlotName
{
    // Index 7 is the x, so slot 2 gives "default2.sav". There is room for one digit only, which
    // holds because callers check the slot with ValidSlot first.
    explicit SlotName(int slot) { text[7] = static_cast<char>('0' + slot); }
    char text[13] = "defaultx.sav";
};

bool ValidSlot(int slot)
{
    return slot >= 1 && slot <= SaveLoad::kSlotCount;
}

// The callback waiting for the damaged-data box, while the slots are rewritten.
SaveLoadCallback s_originalCB = nullptr;

// Rewrites the next slot empty; after the last one the waiting request reports 6.
void NAND07DeleteCB(int)
{
    SaveLoad& service = trcModule.saveLoad;
    // lastSlotIdx doubles as the loop counter: NAND07Handler starts it at 1, the completions move
    // it to 2 and 3, and 4 ends the chain. Another slot request made in between would overwrite
    // it.
    service.lastSlotIdx += 1;
    if (service.lastSlotIdx <= SaveLoad::kSlotCount)
    {
        service.DeleteData(service.lastSlotIdx, NAND07DeleteCB);
        return;
    }
    // Taken out and cleared before NAND07Done, so that a new damaged-data answer started from
    // there can store its own callback without losing it here.
    const SaveLoadCallback original = s_originalCB;
    s_originalCB = nullptr;
    g_saveData.NAND07Done(SaveLoad::eNAND07_DeleteData, original);
}

} // namespace

void SaveLoad::Startup()
{
    saveEnabled = true;
    g_saveData.Init();
}

void SaveLoad::Update()
{
    g_saveData.Update(0.0f);
}

void SaveLoad::StartBootupCheck(SaveLoadCallback cb)
{
    g_saveData.StartBootupCheck(cb);
    // Turns saving on again after an earlier answer to keep damaged data had switched it off.
    SetSaveEnabled(true);
}

void SaveLoad::EnumerateFiles(SaveLoadCallback cb)
{
    g_saveData.EnumerateFiles(cb, nullptr);
}

void SaveLoad::LoadData(int slot, char* buffer, int size, SaveLoadCallback cb)
{
    if (!ValidSlot(slot))
        return g_saveData.Refuse(cb, "no such slot");
    lastSlotIdx = slot;
    // The SlotName temporary lives only until the end of this statement, so the worker may use the
    // name during the call but must not keep the pointer.
    g_saveData.Read(SlotName(slot).text, EmptySaveDataHeader(), buffer, size, cb, nullptr);
}

void SaveLoad::SaveData(int slot, const char* data, int size, SaveDataHeader header, SaveLoadCallback cb, bool)
{
    if (!ValidSlot(slot))
        return g_saveData.Refuse(cb, "no such slot");
    // Null data is accepted only with size 0. The negative check also matters for the cast below,
    // which would turn -1 into a length of about four billion bytes.
    if (size < 0 || size > TRC::SaveData::kPayloadSize || (size > 0 && !data))
        return g_saveData.Refuse(cb, "the data does not fit a slot file");
    lastSlotIdx = slot;
    // Set before the header CRC, which covers this byte. The header is a by-value copy, so the
    // caller's own header stays as it was.
    header.empty = 0;
    header.saveDataCRC = OSCalcCRC32(data, static_cast<uint32_t>(size));
    header.headerCRC = header.CalculateHeaderCRC();
    OSDebugReport("Save data CRC 0x%X\n", static_cast<unsigned>(header.saveDataCRC));
    g_saveData.Write(SlotName(slot).text, slot, header, data, size, cb, nullptr);
}

SaveDataHeader* SaveLoad::GetSaveDesc(int slot)
{
    // Slots count from 1 and the array from 0: slot 3 is headerData[2].
    return ValidSlot(slot) ? &g_saveData.headerData[slot - 1] : nullptr;
}

void SaveLoad::CopyData(int from, int to, SaveLoadCallback cb)
{
    if (!ValidSlot(from) || !ValidSlot(to))
        return g_saveData.Refuse(cb, "no such slot");
    lastSlotIdx = to;
    ForceNextSave();
    g_saveData.Copy(SlotName(to).text, SlotName(from).text, cb);
}

void SaveLoad::DeleteData(int slot, SaveLoadCallback cb)
{
    if (!ValidSlot(slot))
        return g_saveData.Refuse(cb, "no such slot");
    lastSlotIdx = slot;
    // Without this, a delete soon after a save would fall within the 240 second spacing and be
    // skipped, and so would the second and third writes of the damaged-data chain.
    ForceNextSave();
    // The file is not removed: it is rewritten with an empty header and no payload, so the slot
    // still exists and reads as empty.
    g_saveData.Write(SlotName(slot).text, slot, EmptySaveDataHeader(), nullptr, 0, cb, nullptr);
}

bool SaveLoad::IsSaveSystemBusy()
{
    return g_saveData.curRequest != 0;
}

bool SaveLoad::IsFreeingResources()
{
    // No request of this service frees resources (state 20).
    return g_saveData.curRequest == 20;
}

void SaveLoad::CheckSpace(int slot, int size, SaveLoadCallback cb)
{
    if (!ValidSlot(slot))
        return g_saveData.Refuse(cb, "no such slot");
    lastSlotIdx = slot;
    g_saveData.CheckSpace(SlotName(slot).text, size, cb, nullptr);
}

void SaveLoad::ForceNextSave()
{
    g_saveData.ForceNextSave();
}

void SaveLoad::SetupImages(uint64_t bannerUid, const uint64_t* iconUids)
{
    g_saveData.SetupImages(bannerUid, iconUids);
}

void SaveLoad::NAND07Handler(eNAND07Result result)
{
    if (result == eNAND07_KeepData)
    {
        SetSaveEnabled(false);
        g_saveData.NAND07Done(eNAND07_KeepData, nullptr);
        return;
    }
    // Must be read before DeleteData, which hands the worker NAND07DeleteCB as the callback of a
    // new request. The damaged request therefore still has to be the current one here.
    s_originalCB = g_saveData.curCB;
    lastSlotIdx = 1;
    DeleteData(1, NAND07DeleteCB);
}

} // namespace TRC
