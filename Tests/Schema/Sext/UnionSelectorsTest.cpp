// Unions whose selector decides what the fix relocates: each record's offset is
// relocated under the one selector value whose variant holds it, and left as
// stored under every other value.
#include "Engine/Util/RTTID.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <vector>

namespace UnionSelectorsTest {

using json = nlohmann::json;
using Fixtures::RecordBlob;

struct SelectorCase
{
    const char* type;
    size_t selectorAt; // byte offset of the selector
    int selectorSize;  // 1 or 4 bytes
    // The one selector value under which the word at offsetAt is an offset. Under the values in
    // others, the same bytes belong to something else and must not be changed.
    uint32_t relocating;
    std::vector<uint32_t> others; // every other value tried
    size_t offsetAt;              // where the offset lies
    json variant;                 // the record under `relocating`
};

TEST(UnionSelectors, EachSelectorFixesItsOffsetForItsValueOnly)
{
    Util::RTTID_TableInit();
    // The customizer array is there so that the model has an offset other than 0 to relocate.
    const json model = {{"modelPrototypeID", "0x40"}, {"renderCustomizers", {json::object()}}};
    // The sums follow the nesting. The emitter parameters start at 368 in one record and at 432 in
    // the other; the selector lies 16 bytes into them, at 384 and 448, and the model 48 bytes into
    // them with its offset a further 28 bytes on.
    const SelectorCase cases[] = {
        {"SelectorNode", 16, 1, 1, {0, 2, 3, 255}, 12,
         {{"id", 1}, {"selectorType", 1}, {"Probability", {{"probabilities", {0.25, 0.75}}}}}},
        {"DecoratorNode", 24, 1, 5, {0, 1, 2, 3, 4, 6, 7}, 12,
         {{"id", 2}, {"decoratorType", 5},
          {"EventHandler", {{"Event", {{"event", "Debug Text"}, {"params", {{"param0", "hi"}}}}}}}}},
        {"Action_NPC_MoveTo", 20, 4, 7, {0, 1, 2, 3, 4, 5, 6, 8}, 16,
         {{"MoveType", "eNPCMoveType_Custom"}, {"Custom", {{"MaxSpeed", 4}, {"AnimationName", "walk_fast"}}}}},
        {"InflatablePlatform", 104, 4, 1, {0, 2, 9}, 112,
         {{"Control", "KeyframeControlType"},
          {"KeyframeControlType", {{"ScaleSequence", {{{"Scale", {{"x", 1}}}}, {{"Scale", {{"x", 2}}}}}}, {"Loop", true}}}}},
        {"Ledge", 16, 1, 0, {1, 2, 200}, 28, {{"LedgeType", 0}, {"Line", {{"Points", {{{"x", 1}}, {{"z", 2}}}}}}}},
        {"FXParticleSystem", 140, 4, 3, {0, 1, 2, 4}, 148,
         {{"ParticleData",
           {{"Texture", {{"Animation", {{"TextureDataType", "UseCoordList"},
                                        {"UseCoordList", {{"UVCoords", {{{"s0", 0.5}, {"t0", 0.25}}}}}}}}}}}}}},
        {"FXParticleSystem", 384, 4, 4, {0, 1, 3, 5, 6}, 368 + 48 + 28,
         {{"ParticleEmitterParameters",
           {{"volume_data", {{"type", "Model"}, {"_Model", {{"ModelInstances", model}}}}}}}}},
        {"FXObjectSystem", 448, 4, 4, {0, 1, 3, 5, 6}, 432 + 48 + 28,
         {{"ObjectEmitterParameters",
           {{"volume_data", {{"type", "Model"}, {"_Model", {{"ModelInstances", model}}}}}}}}},
    };
    for (const SelectorCase& c : cases)
    {
        RecordBlob relocated(c.type, c.variant);
        ASSERT_TRUE(relocated.Fix(c.type)) << c.type;
        // Word gives the value as written even after the fix, so it can be compared with how far
        // the relocated pointer lies from the blob's start.
        const uint32_t stored = relocated.Word(c.offsetAt);
        // A stored 0 would prove little, because it would be relocated to the start of the blob
        // and match trivially.
        ASSERT_NE(stored, 0u) << c.type << ": the variant writes its offset";
        EXPECT_EQ(relocated.OffsetOf(relocated.As<Pointer32Base>(c.offsetAt).GetRaw()), stored)
            << c.type << " under " << c.relocating;

        for (uint32_t value : c.others)
        {
            // Each value starts again from the bytes as written, so a change made for one value
            // does not carry over to the next.
            std::vector<uint8_t> bytes = relocated.stored;
            // A one-byte selector is set alone, since writing a whole word would also overwrite
            // the three bytes after it.
            if (c.selectorSize == 1)
                bytes[c.selectorAt] = static_cast<uint8_t>(value);
            else
                Fixtures::SetStoredWord(bytes, c.selectorAt, value);
            RecordBlob other(bytes);
            ASSERT_TRUE(other.Fix(c.type)) << c.type << " under " << value;
            // This reads the live data, not the stored copy. A relocation would have left the
            // stored value plus the base here.
            EXPECT_EQ(Endian::LoadBig<uint32_t>(reinterpret_cast<const uint8_t*>(other.data + c.offsetAt)), stored)
                << c.type << ": left as stored under " << value;
        }
    }
}

} // namespace UnionSelectorsTest
