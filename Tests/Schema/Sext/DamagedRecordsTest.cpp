// Every logic, trigger and scene-control type has its record registered under
// its type name, and blobs whose offsets or counts leave the blob are refused
// with a report and left as stored.
#include "Engine/Util/RTTID.h"
#include "Schema/Sext/Control.h"
#include "Schema/Sext/Logic.h"
#include "Schema/Sext/Scene.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Triggers.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using json = nlohmann::json;
using Fixtures::BlobDamage;
using Fixtures::ExpectRefusedUntouched;
using Fixtures::SetStoredWord;
using Fixtures::StoredWord;

// Two table-driven tests cover the logic, trigger and scene-control records. The first looks each
// type up by name and checks that its table row carries a record of the expected byte size. The
// second writes valid records, damages one or two stored values and expects the fix to refuse the
// blob without changing it. Both fill the type table first, since the lookups depend on it.
TEST(SextRecords, EveryTypeOfTheFamiliesFixesWithItsRecord)
{
    Util::RTTID_TableInit();
    struct Case
    {
        const char* type;
        size_t size;
    } const cases[] = {
        {"Conditional", 64},      {"Counter", 32},       {"SaveLoad", 32},
        {"Dispatcher", 24},       {"Group", 40},         {"Script", 48},
        {"Timer", 40},            {"TriggerPhantom", 160}, {"TriggerOG", 96},
        {"TriggerEnt", 112},      {"EventSpy", 48},      {"PolygonalVolume", 32},
        {"CylinderAsset", 144},   {"Reference", 32},     {"StringReference", 32},
        {"Function_Generator", 64}, {"Portal", 64},      {"Checkpoint", 96},
        {"Scene", 208},           {"MovePoint", 80},     {"Direction", 48},
        {"Env", 160},             {"Fog", 56},           {"ScreenWarp", 72},
        {"Button_Masher_Widget", 56}, {"Player_Location_Ent_Connector", 64}, {"InputMapping", 8},
        {"PlayerAnimSeq", 12},    {"UIDModelReference", 96}, {"RuntimeEntityAsset", 176},
        {"JumpZone", 16},         {"RainControl", 16},   {"Pointer", 32},
    };
    for (const Case& c : cases)
    {
        // The result is used as an index into the table on the next line, so a negative one has to
        // end the test here.
        const int tid = Util::RTTID_FindName(c.type);
        ASSERT_GE(tid, 0) << c.type;
        // The fix entry of a row is the record description itself, which is why its size can be
        // read straight from it.
        const Schema::RecordType* record = Util::g_rttidDataTable[tid].fixCB;
        ASSERT_NE(record, nullptr) << c.type << " has no fix";
        EXPECT_EQ(record->size, c.size) << c.type;
    }
}

// The JSON of every case is valid; the lambda spoils the bytes after they are written. This gets
// values into the blob that the counts and offsets of a properly written record would not have.
TEST(SextRecords, DamagedBlobsAreRefusedAndLeftAsStored)
{
    Util::RTTID_TableInit();
    // Shared by the two index path cases. The word at 8 is the offset of the path, and the path
    // starts with its entry count, 2 here, which the cases replace with 0xFFFFFFFF (negative) and
    // 1000.
    const json sound = {{"sourceString", "BANK"}, {"indices", {{"entries", {1, 2}}}}};
    // A case holds a label, the type, its JSON, the damage and a word expected in the report.
    // Stored offsets count from the start of the blob, so StoredWord(b, 8) can serve directly as
    // an index into b. Some damage is as small as it can be: the phantom case sets its offset to
    // b.size() and its count to 1, so a single exclusion begins exactly at the end. Others use
    // huge values such as 0xFFFFFFFF, where careless arithmetic could wrap.
    const BlobDamage cases[] = {
        {"polygon with more corners than the blob holds", "PolygonalVolume",
         {{"Bounds", {{"Points", {{{"x", 1}}, {{"x", 2}}}}}}},
         [](auto& b) { SetStoredWord(b, 16, 1000); }, "bytes"},
        {"polygon corners misaligned", "PolygonalVolume", {{"Bounds", {{"Points", {{{"x", 1}}}}}}},
         [](auto& b) { SetStoredWord(b, 20, StoredWord(b, 20) - 2); }, "aligned"},
        {"portal scene text past the end", "Portal", {{"sceneID", "A"}},
         [](auto& b) { SetStoredWord(b, 24, 0xFFFFFF00); }, "past"},
        {"checkpoint positions past the end", "Checkpoint", {{"Positions", {"0x1"}}},
         [](auto& b) { SetStoredWord(b, 40, 0x40000000); }, "bytes"},
        {"trigger entities counted past the end", "TriggerEnt", {{"Entities", {"0x1"}}},
         [](auto& b) { SetStoredWord(b, 96, 0xFFFFFFFF); }, "bytes"},
        {"phantom exclusions past the end", "TriggerPhantom", json::object(),
         [](auto& b) { SetStoredWord(b, 112, static_cast<uint32_t>(b.size())); SetStoredWord(b, 108, 1); }, "bytes"},
        {"script list past the end", "Script", {{"ScriptList", {{{"delay", 1}}}}},
         [](auto& b) { SetStoredWord(b, 16, 2); }, "bytes"},
        {"script counts more events than stored", "Script", {{"ScriptList", {{{"delay", 1}}}}},
         [](auto& b) { SetStoredWord(b, 28, 2); }, "eventCount"},
        {"group items past the end", "Group", {{"items", {"0x1"}}},
         [](auto& b) { Endian::StoreBig<uint16_t>(&b[16], 9); }, "items"},
        {"spy event parameters past the end", "EventSpy",
         {{"events", {{{"event", {{"event", "Debug Text"}, {"params", {{"param0", "x"}}}}}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 44) + 4, static_cast<uint32_t>(b.size()) - 2); }, "event"},
        {"sound index path with a negative count", "SoundBankSource", sound,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 8), 0xFFFFFFFF); }, "entries"},
        {"sound index path longer than the blob", "SoundBankSource", sound,
         [](auto& b) { SetStoredWord(b, StoredWord(b, 8), 1000); }, "entries"},
        {"model customizers counted past the end", "ModelInstance",
         {{"renderCustomizers", {{{"instanceParamKey", 1}}}}},
         [](auto& b) { SetStoredWord(b, 20, 0x01000000); }, "renderCustomizers"},
        {"model parameter whose words run past the end", "ModelInstance",
         {{"instanceParams", {{{"key", 0x1000}, {"words", {5}}}}}},
         [](auto& b) { b[StoredWord(b, 24) + 7] = 0xFF; }, "words"},
        {"second model parameter past the end", "ModelInstance",
         {{"instanceParams", {{{"key", 0x1000}, {"words", {5}}}}}},
         [](auto& b) { SetStoredWord(b, 16, 2); }, "instanceParams"},
        {"gesture past the end", "InputMapping", {{"ActionsArray", {{{"contextActionID", 1}}}}},
         [](auto& b) { SetStoredWord(b, StoredWord(b, 4) + 8, static_cast<uint32_t>(b.size()) - 4); }, "gesture"},
        {"pointer links past the end", "Pointer", {{"Links", {json::object()}}},
         [](auto& b) { SetStoredWord(b, 24, 5); }, "bytes"},
    };
    // A new case needs its offsets worked out from the stored layout of its type; if a field
    // moves, the lambda would damage some other word and the expected report word would no longer
    // fit.
    ExpectRefusedUntouched(cases);
}

} // namespace
