// The save state's clients and the "SaveLoad" widget: the areas of the buffer
// that the game gives each client tag, and the object through which the
// level's logic (and the game's autosave) has the console's save service write
// the buffer to a save slot or read it back. The widget's results return to the
// object that asked, as events.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"

#include <cstdint>

// Areas of the save state: the 18 clients of the size table and 62 free areas.
constexpr int kSaveStateAreas = 80;
// Bytes of the save-state buffer with those areas.
constexpr int kSaveStateBufferSize = 87492;

// Rows { client tag, bytes }, ended by a row with tag 0.
extern const st_SERIAL_PERCID_SIZE g_xser_sizeinfo[19];

// The widget's events: the hash of the name with its blanks made underscores.
constexpr uint32_t eEventSaveLoadRequestSave = xStrHash("SaveLoad_Request_Save");
constexpr uint32_t eEventSaveLoadRequestLoad = xStrHash("SaveLoad_Request_Load");
constexpr uint32_t eEventSaveLoadRequestReset = xStrHash("SaveLoad_Request_Reset");
constexpr uint32_t eEventSaveLoadRequestDelete = xStrHash("SaveLoad_Request_Delete");
constexpr uint32_t eEventSaveLoadRequestRefreshInfo = xStrHash("SaveLoad_Request_Refresh_Info");
constexpr uint32_t eEventSaveLoadCheckSpace = 0x0D462C0B;
constexpr uint32_t eEventSaveLoadAutoSave = 0x522E07F4;
constexpr uint32_t eEventSaveLoadForceNextSave = 0xED108C37;
// The results, to the object that asked.
constexpr uint32_t eEventSaveLoadDone = xStrHash("SaveLoad_Done");
constexpr uint32_t eEventSaveLoadFailed = xStrHash("SaveLoad_Failed");
constexpr uint32_t eEventSaveLoadDisabled = xStrHash("SaveLoad_Disabled");
constexpr uint32_t eEventSaveLoadLoadDone = 0xC3965F83;
constexpr uint32_t eEventSaveLoadSaveDone = 0xD8A48C88;
constexpr uint32_t eEventSaveLoadLoadFailed = 0xD9E3426A;
constexpr uint32_t eEventSaveLoadLoadCancelled = 0x7F702294;
constexpr uint32_t eEventSaveLoadSaveFailed = 0x99C6FCDF;
constexpr uint32_t eEventSaveLoadSaveCancelled = 0xF0F1386B;
constexpr uint32_t eEventSaveLoadLoaded = 0xE9A9541F;

// The widget (type SaveLoad): an object of its own with no state.
class zSaveLoad : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 77;

    explicit zSaveLoad(World::EntityHandleBase* handle) : xOGEntity(handle) {}
};

// The request in flight.
namespace zSaveDataNS {
extern xBase* requestor;   // gets the result events
extern uint32_t lastEvent;
extern bool reportSuccess;
extern bool sceneLoad;       // the request is a load
extern bool refreshSlotInfo; // the slots' texts are to be read again
} // namespace zSaveDataNS

// The widget's callback; ignored while the save service is busy. The slot is
// always the autosave slot, the data the whole save-state buffer.
int zSaveLoadEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// The save service's completion: the result as events to the requester. A
// write the service skipped (within 240 s of the last) counts as done.
void zSaveDataResultCB(int result);
// Saves the game when it may (through the autosave slot when one is set and
// saving is on), else into the save-state buffer only; the autosave's
// requester gets the answer.
void zSceneSaveGameIfPossible();
