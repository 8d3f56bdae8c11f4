// The game state in the save-state buffer.
#include "Game/Frame/zSceneSave.h"

#include "Core/x/xCounter.h"
#include "Core/x/xSerial.h"
#include "Engine/TRC/TRCModule.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zDispatcher.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneIDs.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zViewport.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Writes the game state into the serial buffer and reads it back, as a series of clients opened by
// four-character tags. The values carry no names or lengths, so zSceneSave and zSceneLoad must
// handle the same fields with the same types in the same order. State owned by other subsystems
// goes through installed parts, and an absent owner is replaced by a fixed number of bits so that
// the layout holds. The flag for the last request's success decides whether the load keeps stored
// values or falls back on defaults. The rest fills and describes save headers and resets the
// state.
zSaveStateCalls g_saveStateCalls = {};

// Rows are indexed by zSavePart and widths are in bits: the inventory takes (6 * 4 + 6) * 8 = 240
// and the achievements 50 * 8 + 4 * 16 = 464. An owner must write and read exactly its width, or a
// state saved with the owner present cannot be read without it.
const zSavePartInfo g_savePartTable[SAVE_PART_COUNT] = {
    {"player inventory", "players", (6 * 4 + 6) * 8},
    {"hero's maximum health", "players", 32},
    {"skipped cinematics", "cinematics", 64 * 64},
    {"master volumes", "sound", 4 * 32},
    {"rumble switch", "rumble", 8},
    {"achievements", "achievements", 50 * 8 + 4 * 16},
};

const char* const g_rewardCounterNames[24] = {
    "Reward_MemoryObj_01_Counter_reference", "Reward_MemoryObj_02_Counter_reference",
    "Reward_MemoryObj_03_Counter_reference", "Reward_MemoryObj_04_Counter_reference",
    "Reward_MemoryObj_05_Counter_reference", "Reward_MemoryObj_06_Counter_reference",
    "Reward_MemoryObj_07_Counter_reference", "Reward_MemoryObj_08_Counter_reference",
    "Reward_MemoryObj_09_Counter_reference", "Reward_MemoryObj_10_Counter_reference",
    "Reward_MemoryObj_11_Counter_reference", "Reward_MemoryObj_12_Counter_reference",
    "Reward_MemoryObj_13_Counter_reference", "Reward_MemoryObj_14_Counter_reference",
    "Reward_MemoryObj_15_Counter_reference", "Reward_MemoryObj_16_Counter_reference",
    "Reward_MemoryObj_17_Counter_reference", "Reward_MemoryObj_18_Counter_reference",
    "Reward_MemoryObj_19_Counter_reference", "Reward_MemoryObj_20_Counter_reference",
    "Reward_MemoryObj_21_Counter_reference", "Reward_MemoryObj_22_Counter_reference",
    "Reward_MemoryObj_23_Counter_reference", "Reward_MemoryObj_24_Counter_reference",
};

namespace {


// Opens a client; with a marker, writes the bit 1 right after.
void zSaveOpen(xSerial& serial, const char* tag, bool marker)
{
    // The load has to match the marker choice: GLBL is opened without one, and zSceneLoad opens it
    // with a plain setClient for that reason.
    serial.setClient(Util::FourCC(tag));
    if (marker)
        serial.Write_b1(1);
}

// Opens a client and reads its marker.
bool zLoadOpen(xSerial& serial, uint32_t tag)
{
    serial.setClient(tag);
    int marker = 0;
    return serial.Read_b1(&marker) != 0;
}

struct zSavePartFns
{
    zSavePartSaveFn save;
    zSavePartLoadFn load;
};

// Empty until the owners install themselves. The writer and reader of a part are set and cleared
// together.
zSavePartFns s_saveParts[SAVE_PART_COUNT] = {};

// A part by its owner, or as many zero bits as its owner writes.
void zSaveWritePart(zSavePart part, xSerial& serial)
{
    if (s_saveParts[part].save)
    {
        s_saveParts[part].save(&serial);
        return;
    }
    // A negative count gives the length in bits. The buffer holds 64 words, or 2048 bits, so the
    // 4096 bits of the cinematics take two passes and the inventory's 240 take one.
    static constexpr uint32_t kZeros[64] = {};
    for (int left = g_savePartTable[part].bits; left > 0; left -= 32 * 64)
        serial.Write(kZeros, 4, -std::min(left, 32 * 64));
}

// A part by its owner, or its width stepped over.
void zSaveReadPart(zSavePart part, xSerial& serial, bool lastRequestSucceeded)
{
    if (s_saveParts[part].load)
    {
        s_saveParts[part].load(&serial, lastRequestSucceeded);
        return;
    }
    // The bits are read only to move past them, in the same 2048-bit steps as the writer, and then
    // dropped.
    uint32_t skipped[64];
    for (int left = g_savePartTable[part].bits; left > 0; left -= 32 * 64)
        serial.Read(skipped, 4, -std::min(left, 32 * 64));
}

// An object by its kind (its class: the type its handle gave it).
void HelpSaveXBase(xBase* object, xSerial& serial)
{
    // An object whose kind has no writer adds nothing, not even a placeholder. The same kinds must
    // therefore be installed at save and at load, or the objects that follow are read from the
    // wrong place.
    if (const zSceneSaveKind* kind = zSceneFindSaveKind(object->typeID); kind && kind->save)
        kind->save(object, &serial);
}

void HelpLoadXBase(xBase* object, xSerial& serial)
{
    if (const zSceneSaveKind* kind = zSceneFindSaveKind(object->typeID); kind && kind->load)
        kind->load(object, &serial);
}

// Every persistent object of the scene, type by type in index order.
template <class F>
void zSceneForEachPersistent(zScene* scene, F&& f)
{
    // No object identity is written, so a state finds its object purely by its place in this walk.
    // Save and load share the function to keep the order and the persistence test the same.
    scene->SubForEach(kSceneObjType, [&f](xBase* object) {
        if (object->baseFlags & XBASE_PERSISTENT)
            f(object);
    });
}

bool zSaveLastRequestSucceeded()
{
    return TRC::trcModule.saveLoad.lastRequestSucceeded;
}

// The count of a named counter, when it exists.
bool zSaveCounterCount(const char* name, int& count)
{
    const xCounter* counter = xBaseCast<xCounter>(zSceneFindObject(name));
    // When the counter is not found, count keeps the caller's value, so callers must look at the
    // result first.
    if (counter)
        count = counter->count;
    return counter != nullptr;
}

} // namespace

bool zSaveInstallPart(zSavePart part, zSavePartSaveFn save, zSavePartLoadFn load)
{
    if (part < 0 || part >= SAVE_PART_COUNT)
    {
        OSReport("zSaveInstallPart: there is no save part %d\n", static_cast<int>(part));
        return false;
    }
    const zSavePartInfo& info = g_savePartTable[part];
    // With only one of the two functions, one direction would go through the owner and the other
    // through the zero fill.
    if (!save || !load)
    {
        OSReport("zSaveInstallPart: the save part '%s' of %s needs both a writer and a reader; refused\n", info.name,
                 info.owner);
        return false;
    }
    if (s_saveParts[part].save)
    {
        OSReport("zSaveInstallPart: the save part '%s' of %s is installed already; the second install is refused\n",
                 info.name, info.owner);
        return false;
    }
    s_saveParts[part] = {save, load};
    return true;
}

bool zSavePartInstalled(zSavePart part)
{
    return part >= 0 && part < SAVE_PART_COUNT && s_saveParts[part].save;
}

void zSaveRemovePart(zSavePart part)
{
    // Afterwards the part is written as zeros and skipped on load, and another owner may install
    // itself.
    if (part >= 0 && part < SAVE_PART_COUNT)
        s_saveParts[part] = {};
}

void zSceneSave(zScene* scene, bool)
{
    if (!scene)
        return;
    xSerial serial;
    zSaveOpen(serial, "PLYE", true);
    zSaveWritePart(SAVE_PART_PLAYER_INVENTORY, serial);
    zSaveWritePart(SAVE_PART_HERO_MAX_HP, serial);

    zSaveOpen(serial, "CNTR", true);
    serial.Write(g_sceneScreenAdjust.offsetx);
    serial.Write(g_sceneScreenAdjust.offsety);

    zSaveOpen(serial, "MISH", true);

    // Opened by hand because the scene's id is already a packed number, while zSaveOpen takes a
    // text tag. Each scene thus keeps its objects under its own client.
    serial.setClient(scene->sceneID);
    serial.Write_b1(1);
    zSceneForEachPersistent(scene, [&serial](xBase* object) { HelpSaveXBase(object, serial); });

    zSaveOpen(serial, "GLBL", false);
    zSaveWritePart(SAVE_PART_CINEMATICS, serial);
    zSaveWritePart(SAVE_PART_VOLUMES, serial);
    zSaveWritePart(SAVE_PART_RUMBLE, serial);
    serial.Write(globals.option_subtitles);
    // The casts fix the stored type, and the load reads into variables of the same types. Viewport
    // 0 speaks for all of them.
    serial.Write(static_cast<char>(zViewportGetInvertCameraControlVertical(0)));
    serial.Write(static_cast<char>(zViewportGetInvertCameraControlHorizontal(0)));
    serial.Write(static_cast<long long>(globals.gameTimer));
    const int16_t levelIndex = static_cast<int16_t>(zSceneGetLevelIndex());
    // Reaching the highest level so far, or a new one, stores the active checkpoint; an earlier
    // level keeps the old one. With a maximum of 3, saving in level 5 raises it to 5 and writes
    // the active checkpoint, while saving in level 2 writes curCheckPointUID and leaves 3. The
    // maximum is written after this choice, so it is already raised.
    if (levelIndex >= globals.maxLevelUnlocked)
    {
        globals.maxLevelUnlocked = levelIndex;
        const uint64_t active = g_saveStateCalls.activeCheckpoint ? g_saveStateCalls.activeCheckpoint() : 0;
        serial.Write(static_cast<long long>(active));
    }
    else
        serial.Write(static_cast<long long>(globals.curCheckPointUID));
    serial.Write(globals.maxLevelUnlocked);
    // The count goes ahead of the objects so that the load can tell whether they match its scene.
    serial.Write(static_cast<int>(scene->num_global_persistant));
    for (uint32_t i = 0; i < scene->num_global_persistant; ++i)
        HelpSaveXBase(scene->global_persistant[i], serial);

    // A later zSceneLoad now keeps the stored values. zSaveReset clears the flag again.
    TRC::trcModule.saveLoad.lastRequestSucceeded = true;

    zSaveOpen(serial, "ACHI", true);
    zSaveWritePart(SAVE_PART_ACHIEVEMENTS, serial);
}

void zSceneLoad(zScene* scene, bool)
{
    if (!scene)
        return;
    // Taken once, so that every part and default in this load follows the same answer.
    const bool succeeded = zSaveLastRequestSucceeded();
    xSerial serial;
    if (zLoadOpen(serial, Util::FourCC("PLYE")))
    {
        zSaveReadPart(SAVE_PART_PLAYER_INVENTORY, serial, succeeded);
        zSaveReadPart(SAVE_PART_HERO_MAX_HP, serial, succeeded);
    }

    // The result is ignored, but the call is still needed: it selects the client and steps over
    // the marker that precedes the two offsets.
    zLoadOpen(serial, Util::FourCC("CNTR"));
    if (globals.autoSaveFeature)
    {
        serial.Read(&g_sceneScreenAdjust.offsetx);
        serial.Read(&g_sceneScreenAdjust.offsety);
    }
    zSceneSetOldScreenAdj();

    zLoadOpen(serial, Util::FourCC("MISH"));

    // Without a marker for this scene, its objects keep the state they have.
    if (zLoadOpen(serial, scene->sceneID))
        zSceneForEachPersistent(scene, [&serial](xBase* object) { HelpLoadXBase(object, serial); });

    serial.setClient(Util::FourCC("GLBL"));
    zSaveReadPart(SAVE_PART_CINEMATICS, serial, succeeded);
    zSaveReadPart(SAVE_PART_VOLUMES, serial, succeeded);
    zSaveReadPart(SAVE_PART_RUMBLE, serial, succeeded);
    serial.Read(&globals.option_subtitles);
    // The stored value is read first even when it is replaced, because the fields after it depend
    // on the position.
    if (!succeeded)
    {
        globals.option_subtitles = globals.default_option_subtitles;
        const int port = globals.playerPort;
        if (port >= 0 && port < 4 && g_saveStateCalls.rumbleOnPort)
            g_saveStateCalls.rumbleOnPort(port, globals.option_vibration[port] != 0);
    }
    // The saved inversion is applied to every viewport, then set to vertical
    // off and horizontal on.
    char invertVertical = 0, invertHorizontal = 0;
    serial.Read(&invertVertical);
    serial.Read(&invertHorizontal);
    zViewportSetInvertCameraControlVertical(-1, invertVertical != 0);
    zViewportSetInvertCameraControlHorizontal(-1, invertHorizontal != 0);
    zViewportSetInvertCameraControlVertical(-1, false);
    zViewportSetInvertCameraControlHorizontal(-1, true);
    long long gameTimer = 0;
    serial.Read(&gameTimer);
    globals.gameTimer = succeeded ? gameTimer : 0;
    long long checkpoint = 0;
    serial.Read(&checkpoint);
    globals.curCheckPointUID = static_cast<uint64_t>(checkpoint);
    serial.Read(&globals.maxLevelUnlocked);
    // Only the start menu clears the progress after a failed request; in other scenes the two
    // values just read stay in force.
    if (scene->sceneID == kSceneIDMenuStart && !succeeded)
    {
        globals.curCheckPointUID = 0;
        globals.maxLevelUnlocked = 0;
    }
    // A count of zero is accepted without a report, whatever the scene holds. These objects are
    // the last thing in the client, so leaving them unread shifts nothing else.
    int count = 0;
    serial.Read(&count);
    // The objects' states follow only for the objects that were saved: with
    // another count the bits belong to other objects.
    if (count != 0 && static_cast<uint32_t>(count) != scene->num_global_persistant)
        OSReport("zSceneLoad: the save state holds %d global persistent objects, the scene %u; their states are "
                 "not read\n", count, scene->num_global_persistant);
    else if (count != 0)
    {
        for (uint32_t i = 0; i < scene->num_global_persistant; ++i)
            HelpLoadXBase(scene->global_persistant[i], serial);
    }

    if (zLoadOpen(serial, Util::FourCC("ACHI")))
        zSaveReadPart(SAVE_PART_ACHIEVEMENTS, serial, succeeded);
}

void zSceneSaveHeader(zScene*, TRC::SaveDataHeader* header)
{
    header->sceneIdx = static_cast<uint8_t>(globals.maxLevelUnlocked & 0xFF);
    int rewards = 0;
    for (const char* name : g_rewardCounterNames)
    {
        int count = 0;
        // Adds one for each counter that exists and is above zero, whatever its count: counts of 3
        // and 0 and a missing counter give 1. With 24 names the sum fits in a byte.
        rewards += zSaveCounterCount(name, count) && count > 0;
    }
    header->happinessObjects = static_cast<uint8_t>(rewards);
    int count = 0;
    if (zSaveCounterCount("COLLECTIBLE_HAPPY_POINT_COUNTER_reference", count))
        header->happinessPoints = static_cast<uint32_t>(count);
    // The header holds one less than the counter, so a count of 4 is stored as 3. If the counter
    // is missing, the field is left as it was.
    if (zSaveCounterCount("COLLECTIBLE_LIFE_reference", count))
        header->lives = static_cast<uint8_t>(count - 1);
}

int zSceneReadHeader(const TRC::SaveDataHeader* header, const char** desc, const char** details)
{
    // The returned pointers refer to these static buffers, so the next call overwrites the text. A
    // caller listing several saves must copy each one first.
    static char descText[128];
    static char detailsText[128];
    if (header->empty)
        snprintf(descText, sizeof descText, "%s", "=SAVE_EMPTY_PLACEHOLDER");
    else
    {
        const char* level = zDispatcher_FindLevelStrByIndex(header->sceneIdx);
        if (level)
        {
            // Keeps the last four characters of the level's name, or all of a shorter one. A name
            // ending in SL03 at 40 percent gives "SL03 - 40%".
            const size_t length = std::strlen(level);
            snprintf(descText, sizeof descText, "%s - %d%%", level + (length > 4 ? length - 4 : 0),
                     header->percentComplete);
        }
        else
            snprintf(descText, sizeof descText, "%d - %d%%", header->sceneIdx, header->percentComplete);
    }
    snprintf(detailsText, sizeof detailsText, "%s", "PLACEHOLDER - Various details");
    if (desc)
        *desc = descText;
    if (details)
        *details = detailsText;
    return header->sceneIdx;
}

void zSaveReset()
{
    globals.timeGameAfterPortal = true;
    globals.gameTimer = 0;
    // Must be cleared before zSceneLoad runs, since that is what makes the load choose the default
    // subtitles and a zero game timer.
    TRC::trcModule.saveLoad.lastRequestSucceeded = false;
    xSerialLoadBackUpBuffer();
    zSceneLoad(globals.sceneCur, false);
}
