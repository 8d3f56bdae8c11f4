// The save state's clients and the SaveLoad widget.
#include "Game/Frame/zSaveLoad.h"

#include "Engine/TRC/GameInterface.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Logic.h"


// Connects save and load events with the save service and reports the outcome to whoever asked.
// zSaveLoadEventCB notes the requester, sets the flags in zSaveDataNS and starts a service
// operation; zSaveDataResultCB later reads those flags to choose the events to send, then clears
// them for the next request. One set of flags serves all requests, so only one can be under way.
// zSceneSaveGameIfPossible takes the same path for automatic saves, without a widget. The table
// gives the size for each client's part of the save state and ends with a zero row.
const st_SERIAL_PERCID_SIZE g_xser_sizeinfo[19] = {
    {Util::FourCC("PLYE"), 328},
    {Util::FourCC("NSID"), 124},
    {kSceneIDHub, 1024},
    {Util::FourCC("SL01"), 1024},
    {Util::FourCC("SL02"), 1024},
    {Util::FourCC("SL04"), 1024},
    {Util::FourCC("SL05"), 1024},
    {Util::FourCC("SL06"), 1024},
    {Util::FourCC("SL07"), 1024},
    {Util::FourCC("SL08"), 1024},
    {kSceneIDBoss1, 1024},
    {kSceneIDBoss2, 1024},
    {kSceneIDBoss3, 1024},
    {kSceneIDMenuStart, 2048},
    {Util::FourCC("CNTR"), 4096},
    {Util::FourCC("GLBL"), 4096},
    {Util::FourCC("ACHI"), 1024},
    {Util::FourCC("JUNK"), 1024},
    {0, 0},
};

namespace zSaveDataNS {
xBase* requestor = nullptr;
uint32_t lastEvent = 0;
bool reportSuccess = false;
bool sceneLoad = false;
bool refreshSlotInfo = false;
} // namespace zSaveDataNS

namespace {

Util::RTTID_CreateRegistration s_saveLoadCreate(
    "SaveLoad", &xBaseCreateEntry<Sext::zSaveLoadAsset, &Sext::zSaveLoadAsset::Create>);

// To the requester, without a sender, FE_NO.
void zSaveLoadTell(uint32_t event)
{
    zEntEvent(nullptr, 0, zSaveDataNS::requestor, event, nullptr, FE_NO);
}

// A header describing the progress of the state in the buffer.
TRC::SaveDataHeader zSaveLoadHeader()
{
    // Starts from an empty header so that fields the scene does not fill in still have defined
    // values.
    TRC::SaveDataHeader header = TRC::EmptySaveDataHeader();
    zSceneSaveHeader(globals.sceneCur, &header);
    return header;
}

void zSaveLoadWrite(TRC::SaveLoad& service)
{
    // The lock and the flag are set before the request because a refused one completes at once:
    // set afterwards, the lock would stay on and the flag would miss the callback.
    g_bufferLock = true;
    zSaveDataNS::reportSuccess = true;
    // The service gets the serial buffer itself, so the scene must have been saved into it before
    // this call.
    service.SaveData(static_cast<int>(globals.autoSaveSlot), reinterpret_cast<const char*>(xSerialBuffer()),
                     xSerialBufferSize(), zSaveLoadHeader(), zSaveDataResultCB, false);
}

} // namespace

World::Entity* Sext::zSaveLoadAsset::Create(World::EntityHandleBase* handle, zSaveLoadAsset* asset)
{
    // Without a widget the result is null and the asset is left untouched.
    zSaveLoad* widget = xBaseNew<zSaveLoad>(handle);
    if (!widget)
        return nullptr;
    xBaseInit(widget, &asset->base);
    // Points into the asset record, so the record has to live as long as the widget.
    widget->linkArray = &asset->EventLinksNew;
    widget->eventFunc = zSaveLoadEventCB;
    return widget;
}

int zSaveLoadEventCB(xBase* from, xBase*, uint32_t event, Sext::EventAny* params)
{
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    // Leaves before any shared state is touched, so the operation under way keeps its requester
    // and flags. The event is dropped, not queued.
    if (service.IsSaveSystemBusy())
        return 0;
    if (!xSerialBuffer())
    {
        OSReport("zSaveLoad: there is no save state to save or load\n");
        return 0;
    }
    // An event without a sender keeps the requester already noted.
    if (from)
        zSaveDataNS::requestor = from;
    zSaveDataNS::lastEvent = event;
    // Only saves and loads turn this on again; a delete or refresh therefore sends no Done event.
    zSaveDataNS::reportSuccess = false;
    const int slot = static_cast<int>(globals.autoSaveSlot);
    switch (event)
    {
    case eEventSaveLoadCheckSpace:
        service.CheckSpace(slot, xSerialBufferSize(), zSaveDataResultCB);
        break;
    case eEventSaveLoadRequestDelete:
    {
        uint16_t deleted = 0;
        // The slot to delete comes from the event's parameters, not from autoSaveSlot as in the
        // other requests.
        zEntEventParam(params, 0, deleted);
        service.DeleteData(deleted, zSaveDataResultCB);
        zSaveDataNS::refreshSlotInfo = true;
        break;
    }
    case eEventSaveLoadAutoSave:
    {
        xSerial serial;
        serial.setClient(Util::FourCC("NSID"));
        globals.AutoSaving = true;
        zSceneSave(globals.sceneCur, true);
        zSaveLoadWrite(service);
        break;
    }
    case eEventSaveLoadRequestSave:
        g_bufferLock = true;
        zSceneSave(globals.sceneCur, false);
        // Marked before the request: a refused request completes at once.
        globals.AutoSaving = true;
        zSaveLoadWrite(service);
        break;
    case eEventSaveLoadRequestLoad:
    case eEventSaveLoadRequestReset:
        g_bufferLock = true;
        // Set before LoadData, since the callback needs it to tell a load from a save and may run
        // before the call returns.
        zSaveDataNS::sceneLoad = true;
        zSaveDataNS::reportSuccess = true;
        service.LoadData(slot, reinterpret_cast<char*>(xSerialBuffer()), xSerialBufferSize(), zSaveDataResultCB);
        break;
    case eEventSaveLoadRequestRefreshInfo:
        service.StartBootupCheck(zSaveDataResultCB);
        zSaveDataNS::refreshSlotInfo = true;
        break;
    case eEventSaveLoadForceNextSave:
        service.ForceNextSave();
        break;
    default:
        break;
    }
    return 1;
}

void zSaveDataResultCB(int result)
{
    TRC::SaveLoad& service = TRC::trcModule.saveLoad;
    // Unlocking comes ahead of the early return, so the buffer is released whatever the request
    // was.
    globals.resettingSave = false;
    g_bufferLock = false;
    // A space check sets none of these three flags, so it ends here and sends no events.
    if (!globals.AutoSaving && !zSaveDataNS::sceneLoad && !zSaveDataNS::refreshSlotInfo)
        return;
    if (TRC::GameInterface* game = TRC::trcModule.gameInterface)
        game->HideAutosavingIndicator();
    // A write skipped for being too soon after the last one leaves the slot as
    // the last save made it: it counts as done.
    if (result == TRC::SAVELOAD_SKIPPED)
        result = TRC::SAVELOAD_DONE;
    if (result != TRC::SAVELOAD_DONE && result != TRC::SAVELOAD_DAMAGED_KEPT)
    {
        zSaveLoadTell(eEventSaveLoadFailed);
        // Read and cleared together so that one cancellation does not mark a later failure as
        // cancelled too. A cancelled save sends Failed and then SaveCancelled; one that simply
        // fails sends Failed and then SaveFailed.
        const bool cancelled = service.userCancelled != 0;
        service.userCancelled = 0;
        if (zSaveDataNS::sceneLoad)
            zSaveLoadTell(cancelled ? eEventSaveLoadLoadCancelled : eEventSaveLoadLoadFailed);
        else
            zSaveLoadTell(cancelled ? eEventSaveLoadSaveCancelled : eEventSaveLoadSaveFailed);
    }
    else
    {
        if (result == TRC::SAVELOAD_DAMAGED_KEPT)
            zSaveLoadTell(eEventSaveLoadDisabled);
        if (zSaveDataNS::requestor && zSaveDataNS::reportSuccess)
        {
            zSaveLoadTell(eEventSaveLoadDone);
            zSaveLoadTell(zSaveDataNS::sceneLoad ? eEventSaveLoadLoadDone : eEventSaveLoadSaveDone);
        }
    }
    // A successful load sends Done and LoadDone, loads the scene from the buffer, then sends
    // Loaded. After a failed load the scene is not loaded, but Loaded is still sent, so it marks
    // the end of the attempt and not its success.
    if (zSaveDataNS::sceneLoad)
    {
        if (result == TRC::SAVELOAD_DONE)
            zSceneLoad(globals.sceneCur, true);
        zSaveLoadTell(eEventSaveLoadLoaded);
        zSaveDataNS::sceneLoad = false;
    }
    // Once: a refresh that stayed set would be announced again at every later
    // completion.
    if (zSaveDataNS::refreshSlotInfo)
    {
        zSaveDataNS::refreshSlotInfo = false;
        zSaveLoadTell(eEventSaveLoadRequestRefreshInfo);
    }
    // Runs after each completion that gets past the early return, successful ones included.
    if (g_saveStateCalls.achievementsAwardFailed)
        g_saveStateCalls.achievementsAwardFailed();
    // Cleared last, because the events above are sent to this requester and the next request must
    // not inherit it.
    zSaveDataNS::requestor = nullptr;
    globals.AutoSaving = false;
}

void zSceneSaveGameIfPossible()
{
    // While scenes are switching nothing is saved and autoSaveRequestor stays set, so a later call
    // can still answer it.
    if (!globals.sceneCur || zSceneAsk(SCENE_QUERY_SCENE_SWITCHING))
        return;
    xBase* requestor = globals.autoSaveRequestor;
    // Slot 0 means that no slot is chosen. The widget argument is null because the event callback
    // does not use it.
    if (globals.autoSaveSlot && TRC::trcModule.saveLoad.saveEnabled && !globals.resettingSave &&
        zCheatGetSaveAllowed())
        zSaveLoadEventCB(requestor, nullptr, eEventSaveLoadAutoSave, nullptr);
    else
    {
        // Without a write to the slot, progress still goes into the buffer, unless the save is
        // being reset, in which case the buffer is left alone.
        if (!globals.resettingSave)
            zSceneSave(globals.sceneCur, false);
        // No service operation runs on this path, so the requester is told Done here directly and
        // does not wait for a callback.
        if (requestor)
            zEntEvent(nullptr, 0, requestor, eEventSaveLoadDone, nullptr, FE_NO);
    }
    globals.autoSaveRequestor = nullptr;
}
