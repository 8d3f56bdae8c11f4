// The costume inventory and the costume on a character's model.
#include "Game/Players/zPlayerInventory.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/Entities/ModelEntities.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Players/zPlayer.h"

namespace {

// Keeps the owned and worn costumes in two tables and turns a worn costume into parts and a
// texture on a model. A selection is checked for range and ownership, stored, put on the hero's
// model and announced to the generic NPCs. ApplyCostume works out the character from the model's
// prototype uid and takes the look from kCharacterTable. Loading goes through the same selection
// path, so the owned table has to be filled first. The model uids are cached, and SceneReset drops
// them so that they are looked up afresh.
constexpr uint32_t kTypeNPCGeneric = 240;
constexpr uint32_t kEventChangeCostume = Util::EventId("Change Costume");
constexpr int kPowerupTumbelbuff = 1;
constexpr int kNoPart = -1;
// The hero's part that goes back to its default look before a costume.
constexpr uint8_t kHeroDefaultPart = 12;
constexpr uint32_t kSceneFennickWorks = Util::FourCC("SL07");

struct CostumeLook
{
    const char* texture; // the texture reference
    int part;            // the part shown; kNoPart: none
};

struct CostumedCharacter
{
    const char* model; // the model reference
    CostumeLook costumes[zPlayerInventory::kCostumes];
    int hiddenParts[3]; // hidden before any costume; kNoPart ends the list
};

// Rows are indexed by eCostumedCharacter and looks by costume number, so neither may be reordered
// alone; saved games store the same numbers. A part that a costume shows must also be in its row's
// hidden list, or it would stay visible after a change to another costume.
const CostumedCharacter kCharacterTable[zPlayerInventory::kCharacters] = {
    {"Costume_TumbelZunt_Model_Ref",
     {{"Costume_TumbelZunt_Normal_Ref", kNoPart},
      {"Costume_TumbelZunt_Burgler_Ref", kNoPart},
      {"Costume_TumbelZunt_Work_Uniform_Ref", 14},
      {"Costume_TumbelZunt_Merman_Ref", 13}},
     {13, 14, kNoPart}},
    {"Costume_Borloff_Model_Ref",
     {{"Costume_Borloff_Normal_Ref", kNoPart},
      {"Costume_Borloff_Burgler_Ref", kNoPart},
      {"Costume_Borloff_BarnBoy_Ref", 2},
      {"Costume_Borloff_Pirate_Ref", 4}},
     {2, 3, 4}},
    {"Costume_Wrenna_Model_Ref",
     {{"Costume_Wrenna_Normal_Ref", kNoPart},
      {"Costume_Wrenna_Pirate_Ref", 5},
      {"Costume_Wrenna_BandGeek_Ref", 6},
      {"Costume_Wrenna_Cowboy_Ref", 7}},
     {5, 6, 7}},
    {"Costume_Fennick_Model_Ref",
     {{"Costume_Fennick_Normal_Ref", kNoPart},
      {"Costume_Fennick_Work_Ref", 5},
      {"Costume_Fennick_Pirate_Ref", 4},
      {"Costume_Fennick_Mustache_Ref", 3}},
     {3, 4, 5}},
    {"Costume_Moltby_Model_Ref",
     {{"Costume_Moltby_Normal_Ref", kNoPart},
      {"Costume_Moltby_Burgler_Ref", kNoPart},
      {"Costume_Moltby_Tuxedo_Ref", kNoPart},
      {"Costume_Moltby_Pirate_Ref", 1}},
     {1, kNoPart, kNoPart}},
    {"Costume_Pellow_Model_Ref",
     {{"Costume_Pellow_Normal_Ref", kNoPart},
      {"Costume_Pellow_Pirate_Ref", 1},
      {"Costume_Pellow_Christmas_Ref", 2},
      {"Costume_Pellow_Burgler_Ref", 3}},
     {1, 2, 3}},
};

bool ValidCharacter(int character)
{
    return character >= 0 && character < zPlayerInventory::kCharacters;
}

bool ValidCostume(int costume)
{
    return costume >= 0 && costume < zPlayerInventory::kCostumes;
}

uint64_t ReferenceUID(const char* name)
{
    // 0 stands for no uid, both for a null name and, as ApplyCostume relies on, for a model that
    // is not found yet.
    return name ? xUIDMgrFindUID(xStrHash(name)) : 0;
}

uint64_t PrototypeUID(const World::xOGModel& model)
{
    const World::ModelPrototypeEntity* prototype = model.GetPrototype();
    return prototype && prototype->handle ? prototype->handle->blobUID : 0;
}

} // namespace

void zPlayerInventory::Init()
{
    // A second call must not run the loop below, which would take away every costume bought or
    // loaded since.
    if (initialized)
        return;
    initialized = true;
    for (int character = 0; character < kCharacters; ++character)
    {
        // Ownership is written before the selection because SetSelectedCostume refuses a costume
        // that is not owned.
        for (int costume = 0; costume < kCostumes; ++costume)
            costumeBought[character][costume] = costume == 0 ? 1 : 0;
        SetSelectedCostume(character, 0);
    }
}

bool zPlayerInventory::IsCostumeBought(int character, int costume) const
{
    // The cheat answers before the range test, so true does not prove that the numbers can be used
    // as indices. SetSelectedCostume checks the range itself for that reason.
    if (gGameCheatsUnlocked & zCheatBit_unlockAllCostumes)
        return true;
    if (!ValidCharacter(character) || !ValidCostume(costume))
        return false;
    return costumeBought[character][costume] != 0;
}

void zPlayerInventory::SetCostumeBought(int character, int costume)
{
    if (ValidCharacter(character) && ValidCostume(costume) && !costumeBought[character][costume])
        costumeBought[character][costume] = 1;
}

int zPlayerInventory::GetSelectedCostume(int character) const
{
    return ValidCharacter(character) ? selectedCostume[character] : 0;
}

void zPlayerInventory::SetSelectedCostume(int character, int costume)
{
    if (!ValidCharacter(character) || !ValidCostume(costume) || !IsCostumeBought(character, costume))
        return;
    selectedCostume[character] = static_cast<int8_t>(costume);
    // The hero's model is dressed again whichever character changed, since ApplyCostume goes by
    // the model and not by the number passed here. While the hero has the Tumbelbuff powerup the
    // choice is only stored and the model keeps its look.
    if (xBase* hero = zPlayerHero(); hero && zPlayers().PowerupState(hero) != kPowerupTumbelbuff)
    {
        if (auto* ent = dynamic_cast<xEnt*>(hero); ent && ent->Model())
            ApplyCostume(*ent->Model());
    }
    zEntEventAllOfType(kEventChangeCostume, kTypeNPCGeneric);
}

void zPlayerInventory::Save(xSerial* serial) const
{
    // The table is written as it stands, so costumes opened only by the cheat are not saved as
    // owned. Load depends on this exact order and size: 6 * 4 owned bytes, then 6 worn.
    for (const auto& character : costumeBought)
    {
        for (const int8_t owned : character)
            serial->Write(static_cast<char>(owned));
    }
    for (const int8_t worn : selectedCostume)
        serial->Write(static_cast<char>(worn));
}

void zPlayerInventory::Load(xSerial* serial)
{
    // The owned table is read first because the worn costumes below are checked against it.
    for (auto& character : costumeBought)
    {
        for (int8_t& owned : character)
        {
            char value = 0;
            serial->Read(&value);
            owned = static_cast<int8_t>(value);
        }
    }
    for (int character = 0; character < kCharacters; ++character)
    {
        // The byte is read before it is judged, so a refused costume does not shift the ones after
        // it; that character keeps its earlier selection.
        char value = 0;
        serial->Read(&value);
        // A worn costume out of range or not owned is not taken.
        SetSelectedCostume(character, static_cast<int8_t>(value));
    }
}

void zPlayerInventory::SceneReset()
{
    for (uint64_t& id : modelIDs_)
        id = 0;
}

void zPlayerInventory::ApplyCostume(World::xOGModel& model)
{
    // The characters' models, looked up once they are known (a reference that
    // is not loaded yet is looked up again on the next call).
    for (int character = 0; character < kCharacters; ++character)
    {
        if (!modelIDs_[character])
            modelIDs_[character] = ReferenceUID(kCharacterTable[character].model);
    }
    const uint64_t prototype = PrototypeUID(model);
    int character = 0;
    // The test for a zero prototype is needed because characters not found yet also hold 0, and a
    // model without a prototype would otherwise match the first of them.
    while (character < kCharacters && (!prototype || modelIDs_[character] != prototype))
        ++character;
    if (character == kCharacters)
        return;

    const CostumedCharacter& row = kCharacterTable[character];
    if (character == eCharacter_TumbelZunt)
        model.ResetPart(kHeroDefaultPart);
    // Hiding comes before showing, as the part to show is in this list too. For Wrenna in costume
    // 2, parts 5, 6 and 7 are hidden and then 6 is shown again.
    for (const int part : row.hiddenParts)
    {
        // Entries are skipped, not passed on: cast to uint8_t, kNoPart would become part 255.
        if (part != kNoPart)
            model.HidePart(static_cast<uint8_t>(part));
    }
    int costume = GetSelectedCostume(character);
    // In this scene Fennick's normal look is replaced by costume 1, which shows part 5. Only the
    // local number changes, so the stored and saved selection stays 0, and a costume chosen by the
    // player is left alone.
    if (character == eCharacter_Fennick && costume == 0 && globals.sceneCur &&
        globals.sceneCur->sceneID == kSceneFennickWorks)
        costume = 1;
    const CostumeLook& look = row.costumes[costume];
    if (look.part != kNoPart)
        model.ShowPart(static_cast<uint8_t>(look.part));
    // Set for every costume, as some differ by texture alone: Borloff's costume 1 shows no part.
    model.SetTextureParamFromUID(ReferenceUID(look.texture), 0, false);
}
