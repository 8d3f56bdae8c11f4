// The player roster: the scene-to-players mapping, the player packs and the
// creation of the players.
#include "Game/Players/zPlayerRoster.h"

#include "Core/x/xAnimSet.h"
#include "Core/x/xIni.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xST.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Util/FourCC.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScenePack.h"
#include "Game/Frame/zViewport.h"
#include "Game/Players/zPlayer.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Entities.h"

#include <algorithm>
#include <cctype>
#include <iterator>

// Turns the ini's scene values into lists of player kinds and carries those lists through pack
// loading, player creation and teardown. LoadVAP starts the first pack and LoadVAPStep is called
// until it returns true; CreatePlayers fills the slots whose kind matches an animation-set type,
// AddPlayers copies them into the global list, and UnloadVAP destroys them and unloads the packs.
// While globals.players.numPlayers is nonzero, LoadVAP starts nothing and AddPlayers adds nothing,
// so UnloadVAP must reset it before other packs can load.
zPlayerRoster g_playerRoster;

// A row's position is its kind index, which scene entries store and which also picks the create
// function and the loaded flag, so reordering rows changes what SetCreateFunction callers
// register. Tags must be upper case, because TakeTag upper-cases the ini text before KindOfTag
// compares it.
const zPlayerKind zPlayerRoster::kKindTable[kKinds] = {
    {Util::FourCC("PLYS"), 32, "zQXPlayer", "/qx09/global_scenes/players/plys"},
    {Util::FourCC("PLYP"), 33, "zGrumwickPlayer", "/qx09/global_scenes/players/plyp"},
    {Util::FourCC("PLYH"), 34, "zQXHubPlayer", "/qx09/global_scenes/players/plyh"},
    {Util::FourCC("PLYB"), 47, "zBoardPlayer", "/qx09/global_scenes/players/plyb"},
    {Util::FourCC("PLYT"), 48, "zShootingPlayer", "/qx09/global_scenes/players/plyt"},
};

namespace {

constexpr uint32_t kDefaultSceneID = Util::FourCC("DFLT");
constexpr uint32_t kMenuSceneID = Util::FourCC("MNUS");

// Indexed by kind. These live outside the roster object, so Clear leaves the registered functions
// and the said-once flags as they are.
zPlayerRoster::CreateFn s_createFunctions[zPlayerRoster::kKinds] = {};
bool s_saidNoClass[zPlayerRoster::kKinds] = {};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Four characters, upper-cased and packed big-endian; false when the text
// ends first.
bool TakeTag(const char*& text, uint32_t& tag)
{
    tag = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The pointer advances only after four characters were read, so a failed call leaves the
        // caller's text where it was; tag may then hold a partial value and must not be used.
        if (!text[i])
            return false;
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF. "plys" becomes 0x504C5953, the bytes of P, L, Y and S from the top down.
        tag = tag << 8 | static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    text += 4;
    return true;
}

// The uid the tag's four characters name.
uint64_t TagUID(uint32_t tag)
{
    const char text[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    return xUIDMgrFindUID(xStrHash(text));
}

const World::EntityHandleBase* Handle(uint64_t id)
{
    const World::EntityManager* manager = World::GetEntityManager();
    // Null for an id of 0 and when no entity manager exists, so callers need a single test.
    return id && manager ? manager->FindHandle(id) : nullptr;
}

} // namespace

zPlayerRoster::CreateFn zPlayerRoster::SetCreateFunction(int kind, CreateFn create)
{
    // A null return means either a kind out of range or a kind that had no function before.
    if (kind < 0 || kind >= kKinds)
        return nullptr;
    const CreateFn previous = s_createFunctions[kind];
    s_createFunctions[kind] = create;
    return previous;
}

int zPlayerRoster::KindOfTag(uint32_t tag)
{
    for (int kind = 0; kind < kKinds; ++kind)
    {
        if (kKindTable[kind].tag == tag)
            return kind;
    }
    return -1;
}

// Puts the object's own fields back to their initial values and nothing more: players are not
// destroyed, the memory level is not popped and the globals stay. UnloadVAP does that work.
void zPlayerRoster::Clear()
{
    *this = zPlayerRoster();
}

// --- Configuration --------------------------------------------------------------------

bool zPlayerRoster::ParseMappingValue(const char* value, bool withScene, zPlayerResourcesSceneEntry& entry,
                                      const zPlayerResourcesSceneEntry* fallback)
{
    // The entry is emptied before fallback is read, so the two must not be the same object.
    entry = {};
    const char* text = value ? value : "";
    while (IsBlank(*text))
        ++text;
    if (withScene && !TakeTag(text, entry.sceneID))
        return false;
    // Blanks between tags are optional, since each tag is exactly four characters: "PLYS PLYP" and
    // "PLYSPLYP" both give kinds 0 and 1. Every pass either consumes four characters or stops, so
    // the loop ends, and text after the fourth accepted player is ignored.
    while (entry.count < 4)
    {
        while (IsBlank(*text))
            ++text;
        uint32_t tag = 0;
        // A tag cut short by the value's end ends the value.
        if (!TakeTag(text, tag))
            break;
        const int kind = KindOfTag(tag);
        if (kind >= 0)
        {
            entry.players[entry.count++] = static_cast<uint32_t>(kind);
            continue;
        }
        // An unknown tag is said; its slot keeps its place with the default
        // mapping's kind of that slot, so that the players after it keep
        // their numbers (and their player records). Without one it is left
        // out.
        char name[5];
        for (int i = 0; i < 4; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(tag >> (24 - 8 * i));
            name[i] = std::isprint(c) ? static_cast<char>(c) : '?';
        }
        name[4] = '\0';
        // Example: with a default of PLYS PLYP, an unknown second tag takes kind 1 and a third tag
        // still becomes player 3. An unknown third tag has no default slot to borrow, so the next
        // tag moves into its place.
        const uint32_t slot = entry.count;
        if (fallback && slot < fallback->count && fallback->players[slot] < static_cast<uint32_t>(kKinds))
        {
            entry.players[entry.count++] = fallback->players[slot];
            const uint32_t known = kKindTable[fallback->players[slot]].tag;
            const char kindName[5] = {char(known >> 24), char(known >> 16), char(known >> 8), char(known), 0};
            OSReport("qx09.ini: the \"ScenePlayerMapping\" value \"%s\" names the player pack '%s', which no player "
                     "kind has; it is left out, and player %u is the default mapping's %s\n",
                     value, name, slot + 1, kindName);
        }
        else
            OSReport("qx09.ini: the \"%s\" value \"%s\" names the player pack '%s', which no player kind has; it is "
                     "left out\n",
                     withScene ? "ScenePlayerMapping" : "ScenePlayerMappingDefault", value, name);
    }
    return true;
}

void zPlayerRoster::ParseScenePlayerMapping(xIniFile* ini)
{
    if (!ini)
        return;
    zPlayerResourcesSceneEntry entry{};
    // The default is read before the scene values because they borrow its kinds for unknown tags.
    // If the key is absent, the previous default stays.
    if (const char* value = xIniGetString(ini, "ScenePlayerMappingDefault", nullptr))
    {
        // The result can be ignored: without a scene id to read, parsing cannot fail. An empty
        // value gives a default with no players.
        ParseMappingValue(value, false, entry);
        entry.sceneID = kDefaultSceneID;
        defaultEntry_ = entry;
    }
    int index = 0;
    bool saidFull = false;
    while (index >= 0)
    {
        // The loop body does not change index itself; moving on to the next key is left to this
        // lookup. The loop ends on a null value or a negative index.
        const char* value = xIniGetString(ini, "ScenePlayerMapping", nullptr, index);
        if (!value)
            break;
        // Once the table is full, the remaining keys are still walked, but only the first one left
        // out is reported.
        if (sceneEntryCount_ >= kSceneEntries)
        {
            if (!saidFull)
                OSReport("qx09.ini: only %d \"ScenePlayerMapping\" keys are taken; \"%s\" and the keys after it are "
                         "left out\n",
                         kSceneEntries, value);
            saidFull = true;
            continue;
        }
        if (!ParseMappingValue(value, true, entry, &defaultEntry_))
        {
            OSReport("qx09.ini: the \"ScenePlayerMapping\" value \"%s\" has no scene id; it is left out\n", value);
            continue;
        }
        sceneEntries_[sceneEntryCount_++] = entry;
    }
}

const zPlayerResourcesSceneEntry& zPlayerRoster::GetSceneEntry(uint32_t sceneID) const
{
    // The first match wins, so when a scene id is mapped twice the earlier ini value counts. The
    // returned reference points into the roster and changes if the mapping is parsed again or
    // cleared.
    for (int i = 0; i < sceneEntryCount_; ++i)
    {
        if (sceneEntries_[i].sceneID == sceneID)
            return sceneEntries_[i];
    }
    return defaultEntry_;
}

uint32_t zPlayerRoster::GetCurrentSceneID() const
{
    if (nextScene_)
        return nextScene_;
    return globals.showMenuOnBoot ? kMenuSceneID : globals.sceneStartID;
}

bool zPlayerRoster::ScenesUseSamePlayers(uint32_t a, uint32_t b) const
{
    if (!a || !b)
        return false;
    const zPlayerResourcesSceneEntry& ea = GetSceneEntry(a);
    const zPlayerResourcesSceneEntry& eb = GetSceneEntry(b);
    // Counts are compared first because the zero padding below looks like kind 0: one PLYS and two
    // PLYS would both pad to 0, 0, 0, 0.
    if (ea.count != eb.count || ea.count > 4)
        return false;
    // Both lists padded alike with zeros to four: the sorted arrays are equal
    // exactly when the lists hold the same players.
    uint32_t ka[4] = {}, kb[4] = {};
    std::copy_n(ea.players, ea.count, ka);
    std::copy_n(eb.players, eb.count, kb);
    // Sorting makes slot order irrelevant, so kinds {0, 1} and {1, 0} count as the same players.
    std::sort(std::begin(ka), std::end(ka));
    std::sort(std::begin(kb), std::end(kb));
    return std::equal(std::begin(ka), std::end(ka), std::begin(kb));
}

// --- Assets ---------------------------------------------------------------------------

uint64_t zPlayerRoster::GetCharacterAssetID(uint32_t playerTag, uint32_t)
{
    if (KindOfTag(playerTag) < 0)
        return 0;
    const uint64_t id = TagUID(playerTag);
    const World::EntityHandleBase* handle = Handle(id);
    if (!handle)
        return 0;
    // The tag may name a player template, which points on to its character assets, or the
    // character assets directly, in which case its own id is the answer. The size test keeps a
    // blob shorter than the structure from being read.
    if (handle->typeID == kTypePlayerTemplate && static_cast<size_t>(handle->blobSize) >= sizeof(Sext::PlayerTemplate))
        return static_cast<const Sext::PlayerTemplate*>(handle->BlobData())->ChrAssetID.Get();
    return handle->typeID == kTypeCharacterAssets ? id : 0;
}

uint64_t zPlayerRoster::GetCharacterAssetID(uint32_t slot)
{
    const zPlayerResourcesSceneEntry& entry = GetSceneEntry(GetCurrentSceneID());
    if (slot >= entry.count || entry.players[slot] >= static_cast<uint32_t>(kKinds))
        return 0;
    return GetCharacterAssetID(kKindTable[entry.players[slot]].tag, slot);
}

uint64_t zPlayerRoster::GetPlayerTemplateID(uint32_t tag, uint32_t)
{
    if (KindOfTag(tag) < 0)
        return 0;
    const uint64_t id = TagUID(tag);
    const World::EntityHandleBase* handle = Handle(id);
    return handle && handle->typeID == kTypePlayerTemplate ? id : 0;
}

uint64_t zPlayerRoster::GetPlayerTemplateID(uint32_t slot)
{
    const zPlayerResourcesSceneEntry& entry = GetSceneEntry(GetCurrentSceneID());
    if (slot >= entry.count || entry.players[slot] >= static_cast<uint32_t>(kKinds))
        return 0;
    return GetPlayerTemplateID(kKindTable[entry.players[slot]].tag, slot);
}

// --- Loading and creation -------------------------------------------------------------

void zPlayerRoster::ScenePrepare()
{
    // owned_ is deliberately left out here, so players made for an earlier scene can still be
    // found and destroyed by UnloadVAP.
    std::fill(std::begin(players_), std::end(players_), nullptr);
    playerCount_ = 0;
    std::fill(std::begin(animTables_), std::end(animTables_), nullptr);
}

void zPlayerRoster::LoadVAP(uint32_t sceneID)
{
    position_ = 0;
    if (globals.players.numPlayers > 0)
        return;
    std::fill(std::begin(loading_), std::end(loading_), false);
    std::fill(std::begin(loaded_), std::end(loaded_), false);
    globals.checkPoint.jsp_active = nullptr;
    globals.firstPlayerAnimSetType = 0;
    // The mark is taken only when none is held, so repeated calls keep the oldest level and
    // UnloadVAP pops back to before the first pack.
    if (memoryMark_ < 0)
        memoryMark_ = xMemPushBase();
    LoadNextPlayerVAP(sceneID);
}

bool zPlayerRoster::LoadNextPlayerVAP(uint32_t sceneID)
{
    const zPlayerResourcesSceneEntry& entry = GetSceneEntry(sceneID);
    while (position_ < static_cast<int>(entry.count) && position_ < kSlots)
    {
        const uint32_t kind = entry.players[position_];
        // Packs belong to kinds, not slots. For kinds {0, 0, 1}, slot 0 loads kind 0, slot 1 is
        // skipped because that kind is loaded, and slot 2 loads kind 1.
        if (kind < static_cast<uint32_t>(kKinds) && !loaded_[kind])
        {
            const zPlayerKind& row = kKindTable[kind];
            globals.playerTag[position_] = row.tag;
            if (zSceneLoadPackFile(row.tag, 1, false, row.layerPath))
                loading_[kind] = true;
            return true;
        }
        ++position_;
    }
    return false;
}

bool zPlayerRoster::LoadVAPStep(uint32_t sceneID)
{
    // position_ indexes this scene's entry, so each step needs the same scene id that was given to
    // LoadVAP.
    const zPlayerResourcesSceneEntry& entry = GetSceneEntry(sceneID);
    if (position_ >= static_cast<int>(entry.count) || position_ >= kSlots || globals.players.numPlayers > 0)
    {
        // Nothing is loading: the players exist, or every pack is in.
        if (globals.players.numPlayers == 0)
            globals.playerLoaded = true;
        return true;
    }
    const uint32_t kind = entry.players[position_];
    if (kind >= static_cast<uint32_t>(kKinds))
        return true;
    if (!zSceneLoadPackFileStep(kKindTable[kind].tag, 1))
        return false;
    loaded_[kind] = true;
    loading_[kind] = false;
    ++position_;
    // False here means another pack was started and more steps are needed.
    if (LoadNextPlayerVAP(sceneID))
        return false;
    globals.playerLoaded = true;
    return true;
}

int zPlayerRoster::CreatePlayers(uint32_t type, xAnimTable** tables, World::EntityHandleBase*)
{
    const zPlayerResourcesSceneEntry& entry = GetSceneEntry(GetCurrentSceneID());
    int written = 0;
    for (uint32_t slot = 0; slot < entry.count && slot < static_cast<uint32_t>(kSlots); ++slot)
    {
        const uint32_t kind = entry.players[slot];
        // A filled slot is passed over, so calling again with the same type makes no second
        // player. Each slot gets its own player even when two share a kind.
        if (players_[slot] || kind >= static_cast<uint32_t>(kKinds) || kKindTable[kind].animSetType != type)
            continue;
        const zPlayerKind& row = kKindTable[kind];
        const CreateFn create = s_createFunctions[kind];
        if (!create)
        {
            if (!s_saidNoClass[kind])
            {
                const char text[5] = {char(row.tag >> 24), char(row.tag >> 16), char(row.tag >> 8), char(row.tag), 0};
                OSReport("Player roster: the player kind %s (%s) is not built yet; its players are not created\n",
                         text, row.className);
            }
            s_saidNoClass[kind] = true;
            continue;
        }
        zPlayer* player = create();
        if (!player)
            continue;
        player->playerAnimSetType = type;
        player->playerIndex = static_cast<int>(slot);
        player->viewportIndex = static_cast<int>(slot % 4);
        globals.playerTag[slot] = row.tag;
        players_[slot] = player;
        owned_[slot] = player;
        ++playerCount_;
        zViewportAddPlayer(static_cast<int>(slot % 4), static_cast<int>(slot));
        if (!animTables_[slot])
        {
            animTables_[slot] = player->CreateAnimTable();
            // A table beyond kAnimSetMaxTables is kept in animTables_ but not handed to the
            // caller; the return value counts only the tables written.
            if (animTables_[slot] && written < kAnimSetMaxTables)
                tables[written++] = animTables_[slot];
        }
        if (slot == 0 && globals.firstPlayerAnimSetType == 0)
            globals.firstPlayerAnimSetType = type;
    }
    return written;
}

void zPlayerRoster::AddPlayers()
{
    if (globals.players.numPlayers != 0)
        return;
    for (zPlayer* player : players_)
    {
        // Empty slots are closed up: if only slots 0 and 2 hold players, slot 2's player goes to
        // list index 1 while its playerIndex stays 2.
        if (player && globals.players.numPlayers < kSlots)
            globals.players.playerArray[globals.players.numPlayers++] = player;
    }
}

void zPlayerRoster::UnloadVAP()
{
    for (int kind = 0; kind < kKinds; ++kind)
    {
        if (loaded_[kind])
            xSTUnLoadSceneMany(kKindTable[kind].tag, 5);
        loaded_[kind] = false;
        loading_[kind] = false;
    }
    // The players go with their packs (each once, whether listed or only
    // made); their tables and frames go with the level.
    zPlayer* gone[3 * kSlots] = {};
    int goneCount = 0;
    for (zPlayer** list : {globals.players.playerArray, players_, owned_})
    {
        for (int i = 0; i < kSlots; ++i)
        {
            // The same player usually stands in several lists; the search keeps it from being
            // destroyed twice.
            if (list[i] && std::find(gone, gone + goneCount, list[i]) == gone + goneCount)
                gone[goneCount++] = list[i];
            list[i] = nullptr;
        }
    }
    for (int i = 0; i < goneCount; ++i)
        zPlayerDestroy(gone[i]);
    globals.players.numPlayers = 0;
    playerCount_ = 0;
    std::fill(std::begin(animTables_), std::end(animTables_), nullptr);
    // Popped only after the players are destroyed, since their tables and frames lie above this
    // level. The -1 that follows lets the next LoadVAP take a new mark.
    if (memoryMark_ >= 0)
        xMemPopBase(memoryMark_);
    memoryMark_ = -1;
    globals.playerLoaded = false;
}
