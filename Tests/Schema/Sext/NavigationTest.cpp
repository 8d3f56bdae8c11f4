// Navigation and player-AI records: wall nets whose address slots the fix sets
// from the counts, with the refusals of nets whose arrays do not fit; markers,
// links and commands.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Navigation.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

namespace NavigationTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

// Checks navigation and player-AI records, above all wall nets, whose arrays lie one after another
// behind an 80-byte header. Fix works out each array's address from the counts, so the tests
// compare slot targets with offsets computed by hand. OneTriangle supplies the good net that the
// wall net tests read, strip down or damage. Damaged nets go through LogicWorld instead of Fix, so
// that the report with uid, type and field can be checked. Links and commands are then read in
// place. SetUp calls RTTID_TableInit before each test.
class NavigationRecords : public ::testing::Test
{
protected:
    void SetUp() override { Util::RTTID_TableInit(); }
};

TEST_F(NavigationRecords, EveryTypeOfTheFamilyFixesWithItsRecord)
{
    const Fixtures::TypeRecord cases[] = {{"WallNet", 80},   {"WallNetGroup", 24},    {"NavMarker", 40},
                                          {"NavLink", 48},   {"PlayerAICommand", 40}, {"PlayerAICommandGroup", 32}};
    Fixtures::ExpectFixedByRecords(cases);
}

// A net of one triangle: its outline, three corners and three edges.
json OneTriangle()
{
    // Members left out count as zero, so the corners in x and z are (0,0), (4,0) and (0,4), and
    // the edges run 0 to 1, 1 to 2 and 2 back to 0. The three 255s in conx mean that no triangle
    // lies across any edge. sptSizePerTri is 2 and there is one triangle, hence two tree entries.
    return {{"base", {{"id", "0x500"}}},
            {"numBoundEdges", 3},
            {"upperYTol", 1},
            {"lowerYTol", 0.5},
            {"flags", 1},
            {"bounds", {{{"firstVertex", 0}, {"verticesNum", 3}}}},
            {"vertices", {{{"x", 0}}, {{"x", 4}}, {{"z", 4}}}},
            {"edges", {{{"dstVertex", 1}, {"lengthXZ", 4}}, {{"srcVertex", 1}, {"dstVertex", 2}}, {{"srcVertex", 2}}}},
            {"triangles", {{{"edges", {0, 1, 2}}, {"flags", 5}}}},
            {"connections", {{{"conx", {255, 255, 255}}}}},
            {"sptSizePerTri", 2},
            {"shortestPathTree", {7, 9}}};
}

// Turns the pointer stored at a byte offset into the offset it points to, for use after Fix. A
// null pointer gives 0, which cannot be confused with an array, because the header fills the first
// 80 bytes.
size_t SlotTarget(RecordBlob& blob, size_t slot)
{
    const void* target = blob.As<Pointer32Base>(slot).GetRaw();
    return target ? blob.OffsetOf(target) : 0;
}

TEST_F(NavigationRecords, WallNetSlotsAreSetFromTheCountsInTheirOrder)
{
    RecordBlob blob("WallNet", OneTriangle());
    // The sum is 80 for the header, 4 for the bound, 3 * 12 for the vertices, 3 * 8 for the edges,
    // 8 for the triangle, 4 for the connections and 2 for the tree.
    EXPECT_EQ(blob.Word(16), 158u) << "assetSize: the header and its arrays";
    ASSERT_TRUE(blob.Fix("WallNet"));
    const auto& net = blob.As<Sext::zWallNetAsset>();
    // Each array starts where the one before it ends: vertices at 84, edges at 84 + 36 = 120,
    // triangles at 120 + 24 = 144. Offset 72 is not listed because it holds sptSizePerTri, not an
    // address.
    const struct
    {
        size_t slot, at;
    } slots[] = {{52, 80}, {56, 84}, {60, 120}, {64, 144}, {68, 152}, {76, 156}};
    for (const auto& s : slots)
        EXPECT_EQ(SlotTarget(blob, s.slot), s.at) << "slot at " << s.slot;
    EXPECT_EQ(net.vertices.Get()[1].x.get(), 4.0f);
    EXPECT_EQ(net.triangles->edges[2].get(), 2u);
    EXPECT_EQ(net.connections->conx[0].get(), Sext::zWallNetAsset::kNoTriangle);
    EXPECT_EQ(net.shortestPathTree.spt.Get()[1].get(), 9u);
    const json read = blob.Read("WallNet");
    EXPECT_EQ(read["shortestPathTree"], json({7, 9}));
    EXPECT_EQ(read["sptSizePerTri"], 2);
    EXPECT_FALSE(read.contains("assetSize")) << "derived from the arrays";
}

TEST_F(NavigationRecords, WallNetWithoutTrianglesHasNoTrianglesConnectionsOrTree)
{
    json value = OneTriangle();
    value.erase("triangles");
    value.erase("connections");
    value.erase("shortestPathTree");
    RecordBlob blob("WallNet", value);
    // Whatever the slots hold as stored, the fix sets them.
    for (size_t slot : {52, 56, 60, 64, 68, 76})
        Endian::StoreBig<uint32_t>(reinterpret_cast<uint8_t*>(blob.data + slot), 80);
    // The value 80 just put in the slots is a plausible offset, so the null pointers expected
    // below show that Fix overwrites stored slots even when an array is empty.
    ASSERT_TRUE(blob.Fix("WallNet"));
    const auto& net = blob.As<Sext::zWallNetAsset>();
    EXPECT_EQ(SlotTarget(blob, 52), 80u);
    EXPECT_EQ(SlotTarget(blob, 60), 120u);
    EXPECT_EQ(net.triangles.Get(), nullptr);
    EXPECT_EQ(net.connections.Get(), nullptr);
    EXPECT_EQ(net.shortestPathTree.spt.Get(), nullptr);
    EXPECT_EQ(net.shortestPathTree.sptSizePerTri.get(), 2u) << "the tree's first word is left alone";

    // With every count at zero the size is the bare header, and even the first array gets a null
    // pointer instead of the header's end.
    RecordBlob empty("WallNet", json::object());
    ASSERT_TRUE(empty.Fix("WallNet"));
    EXPECT_EQ(empty.As<Sext::zWallNetAsset>().bounds.Get(), nullptr);
    EXPECT_EQ(empty.Word(16), 80u);
}

TEST_F(NavigationRecords, WallNetsWhoseArraysDoNotFitAreRefusedNamingUidTypeAndField)
{
    using Fixtures::SetStoredWord;
    const std::vector<uint8_t> good = RecordBlob::Write("WallNet", OneTriangle());
    // Each damage patches one word by its byte offset, and field is the quoted name the report
    // must contain. An assetSize of 157 is one byte short of the 158 needed, and 0xFFFFFFFF is -1
    // as a signed number. The tree row asks for 1000 entries for its one triangle.
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* field;
    } const cases[] = {
        {"arrays pass assetSize", [](auto& b) { SetStoredWord(b, 16, 157); }, "'assetSize'"},
        {"negative assetSize", [](auto& b) { SetStoredWord(b, 16, 0xFFFFFFFF); }, "'assetSize'"},
        {"negative vertex count", [](auto& b) { SetStoredWord(b, 24, 0xFFFFFFFF); }, "'vertices'"},
        {"edges past the blob's end", [](auto& b) { SetStoredWord(b, 28, 100); }, "'edges'"},
        {"tree past the blob's end", [](auto& b) { SetStoredWord(b, 72, 1000); }, "'shortestPathTree'"},
        {"256 triangles", [](auto& b) { SetStoredWord(b, 36, 256); }, "'numTriangles'"},
    };
    for (const Case& c : cases)
    {
        // A new copy and a new world for each case keep damages from adding up and earlier reports
        // from matching a later search.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        Fixtures::LogicWorld world;
        World::EntityHandleBase* handle = nullptr;
        EXPECT_FALSE(world.TryRegisterBytes(0x500, xStrHash("WallNet"), bad, handle)) << c.what;
        EXPECT_NE(world.reports.find("0x0000000000000500 of type WallNet"), std::string::npos) << world.reports;
        EXPECT_NE(world.reports.find(c.field), std::string::npos) << c.what << ": " << world.reports;
    }

    // Triangle ids are bytes: the tools refuse to write a 256th.
    json big = json::object();
    big["triangles"] = json::array();
    big["connections"] = json::array();
    for (int i = 0; i < 256; ++i)
    {
        big["triangles"].push_back(json::object());
        big["connections"].push_back(json::object());
    }
    EXPECT_THROW(RecordBlob::Write("WallNet", big), Tools::RecordError);
    // Triangles and connections are shortened together to keep one connection per triangle. The
    // 255 left have ids 0 to 254, so 255 stays free for kNoTriangle.
    big["triangles"].erase(0);
    big["connections"].erase(0);
    EXPECT_TRUE(RecordBlob("WallNet", big).Fix("WallNet")) << "255 triangles fit";
}

TEST_F(NavigationRecords, MarkersLinksAndCommandsReadInPlace)
{
    RecordBlob link("NavLink", {{"Start", "0x1"}, {"End", "0x2"}, {"Flags", 6},
                                {"EventLinksNew", {{"EventLinksArray", {json::object()}}}}});
    ASSERT_TRUE(link.Fix("NavLink"));
    EXPECT_EQ(link.As<Sext::NavLink>().Flags.get(), 6u);
    EXPECT_EQ(link.As<Sext::NavLink>().EventLinksNew.EventLinksArray.size(), 1u);

    // Events occur here in two forms: wrapped in an Action member inside Actions, and directly as
    // elements of Events. Both must have their parameters fixed two arrays deep.
    const json command = {
        {"Trigger", "0x9"},
        {"TriggeredByWimbly", true},
        {"CommandActionSets",
         {{{"Actions", {{{"Action", {{"event", "Debug Text"}, {"params", {{"param0", "go"}}}}}}}},
           {"Events", {{{"event", "Textbox On"}, {"params", {{"Text", "=HINT"}}}}}}}}}};
    RecordBlob cmd("PlayerAICommand", command);
    ASSERT_TRUE(cmd.Fix("PlayerAICommand"));
    const auto& set = cmd.As<Sext::PlayerAICommand>().CommandActionSets[0];
    EXPECT_STREQ(static_cast<const Sext::EventActionOneString*>(set.Actions[0].Action.v.GetRaw())->param0.Get(), "go");
    EXPECT_STREQ(static_cast<const Sext::EventActionTextboxOn*>(set.Events[0].v.GetRaw())->Text.Get(), "=HINT");
    EXPECT_EQ(cmd.Read("PlayerAICommand")["CommandActionSets"][0]["Events"][0]["params"]["Text"], "=HINT");
}

} // namespace NavigationTest
