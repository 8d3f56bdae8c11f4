// The costume inventory: its first and only initialisation, owned and worn
// costumes with the all-costumes cheat, the "Change Costume" notice to
// generic NPCs, the 30 bytes it saves and loads, and a costume put on a
// character's model (its parts and the Fennick works' exception).
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xSerial.h"
#include "Engine/Util/FourCC.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zCheat.h"
#include "Game/Frame/zSaveLoad.h"
#include "Game/Players/zPlayerInventory.h"

namespace PlayerTests {
namespace {

// The event id is worked out at compile time from the event's name, so it can be compared directly
// with the ids the test world records.
constexpr uint32_t kChangeCostume = Util::EventId("Change Costume");

// The world holds exactly one object of type 240, the type whose scene list gets the costume
// notice, so the number of notices heard equals the number of broadcasts made. The cheat flags are
// a global, so each test saves them, works with none set and puts them back.
class zPlayerInventoryTest : public PlayerWorld
{
protected:
    void SetUp() override
    {
        // The base world has to stand first, because the NPC and the scene's list are made in it.
        PlayerWorld::SetUp();
        cheats = gGameCheatsUnlocked;
        // With the all-costumes bit left on, unowned costumes would count as owned and the
        // refusals tested below would not happen.
        gGameCheatsUnlocked = 0;
        npc = Object(240, 0xB001);
        scene.baseInfo[240].PushBack(npc);
    }
    void TearDown() override
    {
        // The list holds a plain pointer to the NPC, so the entry is taken out before the base
        // world is torn down.
        scene.baseInfo[240].Remove(npc);
        gGameCheatsUnlocked = cheats;
        PlayerWorld::TearDown();
    }

    // Adds one for each recorded event to the NPC that has the costume id. Other events to it add
    // nothing, and the count starts again when HeardEvents is cleared.
    int ChangeCostumeHeard() const
    {
        int n = 0;
        for (uint32_t event : EventsTo(npc))
            n += event == kChangeCostume;
        return n;
    }

    zPlayerInventory inventory;
    xBase* npc = nullptr;
    zGameCheats cheats = 0;
};

TEST_F(zPlayerInventoryTest, InitOwnsAndWearsCostumeZeroOnce)
{
    EXPECT_FALSE(inventory.initialized);
    inventory.Init();
    for (int character = 0; character < zPlayerInventory::kCharacters; ++character)
    {
        SCOPED_TRACE(character);
        EXPECT_EQ(inventory.GetSelectedCostume(character), 0);
        for (int costume = 0; costume < zPlayerInventory::kCostumes; ++costume)
            EXPECT_EQ(inventory.IsCostumeBought(character, costume), costume == 0) << costume;
    }
    // Costume 3 is bought before it is worn, since an unowned selection is refused. Both values
    // now differ from what Init sets, so a second Init that did its work again would show.
    inventory.SetCostumeBought(2, 3);
    inventory.SetSelectedCostume(2, 3);
    inventory.Init();
    EXPECT_TRUE(inventory.IsCostumeBought(2, 3)) << "a second Init changes nothing";
    EXPECT_EQ(inventory.GetSelectedCostume(2), 3);
}

TEST_F(zPlayerInventoryTest, AnUnownedOrUnknownSelectionChangesNothingAndTellsNobody)
{
    inventory.Init();
    // Drops whatever was heard so far, so that the counts below start at zero.
    HeardEvents().clear();
    // Each row breaks one rule: a costume in range but not owned, one past the last costume (3),
    // one below the first, a character past the last (5) and one below the first. The last two use
    // costume 0, which every character owns, so only the character is wrong.
    const struct
    {
        int character, costume;
    } refused[] = {{1, 2}, {1, 4}, {1, -1}, {6, 0}, {-1, 0}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.character << ", " << c.costume);
        inventory.SetSelectedCostume(c.character, c.costume);
        // Character 1 is checked on the rows for characters 6 and -1 too, so a refused write that
        // landed on it would be seen.
        EXPECT_EQ(inventory.GetSelectedCostume(1), 0);
        EXPECT_EQ(ChangeCostumeHeard(), 0);
    }
    inventory.SetCostumeBought(1, 2);
    inventory.SetSelectedCostume(1, 2);
    EXPECT_EQ(inventory.GetSelectedCostume(1), 2);
    EXPECT_EQ(ChangeCostumeHeard(), 1) << "every generic NPC hears the owned one";
    EXPECT_EQ(inventory.GetSelectedCostume(7), 0) << "a character out of range wears 0";
}

// Only the global changes between the two ownership questions, so the cheat is looked up at the
// time of asking and needs no new Init. Selecting a costume accepts the same answer.
TEST_F(zPlayerInventoryTest, TheAllCostumesCheatOwnsEveryCostume)
{
    inventory.Init();
    EXPECT_FALSE(inventory.IsCostumeBought(5, 3));
    gGameCheatsUnlocked = zCheatBit_unlockAllCostumes;
    EXPECT_TRUE(inventory.IsCostumeBought(5, 3));
    inventory.SetSelectedCostume(5, 3);
    EXPECT_EQ(inventory.GetSelectedCostume(5), 3);
}

TEST_F(zPlayerInventoryTest, TheThirtyBytesRoundTripAndAWornCostumeOutOfRangeIsNotTaken)
{
    // The serial areas must exist before an xSerial is given a client; the shutdown at the end of
    // the test releases them.
    ASSERT_TRUE(xSerialStartup(kSaveStateAreas, g_xser_sizeinfo));
    inventory.Init();
    // Two characters get a second costume and the other four keep costume 0, so the round trip
    // carries both changed and untouched entries.
    inventory.SetCostumeBought(0, 2);
    inventory.SetCostumeBought(4, 3);
    inventory.SetSelectedCostume(0, 2);
    inventory.SetSelectedCostume(4, 3);
    xSerial out;
    out.setClient(Util::FourCC("PLYE"));
    inventory.Save(&out);
    // The tally counts bits: 6 characters with 4 ownership bytes each, and 6 worn bytes, make 30
    // bytes or 240 bits.
    EXPECT_EQ(out.bittally, 8 * zPlayerInventory::kSaveBytes);

    // This one has only been initialised, so a costume beyond 0 can come to it only from the saved
    // bytes.
    zPlayerInventory loaded;
    loaded.Init();
    xSerial in;
    in.setClient(Util::FourCC("PLYE"));
    loaded.Load(&in);
    EXPECT_EQ(in.bittally, 8 * zPlayerInventory::kSaveBytes);
    for (int character = 0; character < zPlayerInventory::kCharacters; ++character)
    {
        EXPECT_EQ(loaded.GetSelectedCostume(character), inventory.GetSelectedCostume(character)) << character;
        // Compares the stored flags themselves, because IsCostumeBought also answers for the
        // cheat.
        for (int costume = 0; costume < zPlayerInventory::kCostumes; ++costume)
            EXPECT_EQ(loaded.costumeBought[character][costume], inventory.costumeBought[character][costume]);
    }

    // A save whose worn costumes are not owned, or not costumes at all.
    xSerial damaged;
    // The same client's area is written again from its start, replacing what Save put there.
    damaged.setClient(Util::FourCC("PLYE"));
    // The 24 ownership bytes run character by character, four costumes each, so i = 0, 4, 8 up to
    // 20 are the costume 0 entries.
    for (int i = 0; i < zPlayerInventory::kCharacters * zPlayerInventory::kCostumes; ++i)
        damaged.Write(static_cast<char>(i % 4 == 0 ? 1 : 0)); // only costume 0 owned
    // One worn byte for each character from 0 to 5. Costume 1 is a real costume but not owned, -3,
    // 4 and 200 lie outside 0 to 3 (200 turns negative where char is signed), and the last two are
    // valid.
    for (const char worn : {char(1), char(-3), char(4), char(200), char(0), char(0)})
        damaged.Write(worn);
    // The copy starts with character 0 wearing 2 and character 4 wearing 3, so a byte that is
    // refused (2 stays) can be told from one that is taken (3 becomes 0).
    zPlayerInventory kept = inventory;
    xSerial again;
    again.setClient(Util::FourCC("PLYE"));
    kept.Load(&again);
    EXPECT_EQ(kept.GetSelectedCostume(0), 2) << "costume 1 is not owned: the old one stays";
    for (int character : {1, 2, 3})
        EXPECT_EQ(kept.GetSelectedCostume(character), inventory.GetSelectedCostume(character)) << character;
    EXPECT_EQ(kept.GetSelectedCostume(4), 0) << "costume 0 is owned: taken";
    xSerialShutdown();
}

// ApplyCostume finds the character by the name of the model's prototype, so a test picks a
// character by naming the quad model before the entity is made.
class zPlayerCostumeTest : public PlayerWorld
{
protected:
    // A model of the character's prototype (the quad model, named as the
    // character's model).
    World::xOGModel* CharacterModel(const char* modelRef)
    {
        Name(kQuadModel, modelRef);
        xEnt* ent = Make(Asset(nlohmann::json::object()), 90, 0);
        return ent->Model();
    }
    static uint8_t PartState(World::xOGModel* model, uint8_t part)
    {
        // The two bits of 0x30 hold the state: 0x10 is shown and 0x20 is hidden. A part without an
        // entry gives 0xFF, which the mask can never yield, so "never set" is not mistaken for
        // "hidden".
        const xModelVisibility::Part* entry = model->visModel.GetPartVisibility(part);
        return entry ? entry->stateMask & 0x30 : 0xFF;
    }
};

TEST_F(zPlayerCostumeTest, TheWornCostumesPartShowsAndTheOthersHide)
{
    World::xOGModel* model = CharacterModel("Costume_Wrenna_Model_Ref");
    zPlayerInventory inventory;
    inventory.Init();
    // Costume 2 of character 2 belongs to part 6. Parts 5 and 7 must be hidden explicitly, not
    // just left without an entry.
    inventory.SetCostumeBought(2, 2);
    inventory.SetSelectedCostume(2, 2);
    inventory.ApplyCostume(*model);
    EXPECT_EQ(PartState(model, 5), 0x20) << "hidden";
    EXPECT_EQ(PartState(model, 6), 0x10) << "the band costume's part shown";
    EXPECT_EQ(PartState(model, 7), 0x20);
}

TEST_F(zPlayerCostumeTest, FennickWearsHisWorkClothesInTheWorksWithCostumeZero)
{
    World::xOGModel* model = CharacterModel("Costume_Fennick_Model_Ref");
    zPlayerInventory inventory;
    inventory.Init();
    // A scene without the exception comes first and leaves part 5 hidden, so its later change to
    // shown is due to the scene alone.
    scene.sceneID = Util::FourCC("SL06");
    inventory.ApplyCostume(*model);
    for (uint8_t part : {3, 4, 5})
        EXPECT_EQ(PartState(model, part), 0x20) << "costume 0 shows no part: " << int(part);
    scene.sceneID = Util::FourCC("SL07");
    // The scene is read on each call, so the same model has to be given its costume again after a
    // change of scene.
    inventory.ApplyCostume(*model);
    EXPECT_EQ(PartState(model, 5), 0x10) << "costume 1's part";
    // The exception affects only the model. Were it stored as the selection, it would follow him
    // into other scenes and into the save.
    EXPECT_EQ(inventory.GetSelectedCostume(3), 0) << "the selection stays";
}

TEST_F(zPlayerCostumeTest, AModelOfNoCharacterIsLeftAlone)
{
    // The quad model keeps its own name here, so no character matches it.
    xEnt* ent = Make(Asset(nlohmann::json::object()), 90, 0);
    zPlayerInventory inventory;
    inventory.Init();
    inventory.ApplyCostume(*ent->Model());
    EXPECT_EQ(ent->Model()->visModel.visCount, 0) << "no part was asked for";
}

} // namespace
} // namespace PlayerTests
