// Model parameters: blobs written by the tools' writer, registered in heap
// memory of their exact size, read through the look-ups; damaged blobs give
// null or the default and are never read outside (AddressSanitizer).
#include "Core/x/xStrHash.h"
#include "Game/Entities/zEntModelParams.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fixtures/LogicWorld.h"
#include "Tools/Records/ModelParamsWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zEntModelParamsTest {

constexpr uint64_t kModel = 0x8000000100000001ull;
const uint32_t kRawBlob = xStrHash("RawBlob");

// `entries` sets how many 56-byte entries the writer puts between the 20-byte header and the
// parameters, which moves the start of the parameter area.
Tools::Bytes ParamsBlob(std::vector<std::pair<std::string, std::string>> params, uint32_t entries = 0)
{
    Tools::ModelParamsDesc desc;
    desc.entryCount = entries;
    desc.params = std::move(params);
    return Tools::WriteModelParamsBlob(desc, "test");
}

// The registered blob's parameter area.
struct Params
{
    // The unnamed world argument makes callers build a LogicWorld before anything is registered.
    // Member initialisers run before this body, so `size` already holds 0xBEEF when the look-up
    // gets its address.
    Params(Fixtures::LogicWorld&, const Tools::Bytes& bytes)
    {
        handle = Fixtures::RegisterExactBlob(kModel, kRawBlob, bytes.data(), bytes.size());
        EXPECT_NE(handle, nullptr);
        first = zEntGetModelParams(kModel, &size);
    }

    // The registered bytes, as opposed to the caller's `bytes`; pointer and write checks have to
    // use these.
    const uint8_t* Stored() const { return static_cast<const uint8_t*>(handle->BlobData()); }

    World::EntityHandleBase* handle = nullptr;
    // A marker value that shows whether the look-up wrote the size: it stays for an empty area and
    // becomes 0 for a refused blob.
    uint16_t size = 0xBEEF;
    xModelAssetParam* first = nullptr;
};

TEST(zEntModelParams, ValuesAreFoundByNameAfterTheHeaderAndItsEntries)
{
    for (uint32_t entries : {0u, 3u})
    {
        // A new world for each pass, since every pass registers its blob under the same id.
        Fixtures::LogicWorld world;
        const Tools::Bytes bytes = ParamsBlob({{"RunSpeed", "3.5"}, {"Name", "Big Hero of the Yard"}, {"Lives", "4"}},
                                              entries);
        Params params(world, bytes);
        ASSERT_NE(params.first, nullptr) << entries << " entries";
        // With 3 entries the area starts at 20 + 3 * 56 = 188, and the size is whatever follows
        // that offset.
        EXPECT_EQ(params.size, bytes.size() - 20 - 56 * entries);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(params.first), params.Stored() + 20 + 56 * entries);
        EXPECT_FLOAT_EQ(zParamGetFloat(params.first, params.size, "RunSpeed", 1.0f), 3.5f);
        EXPECT_STREQ(zParamGetString(params.first, params.size, "name", "none"), "Big Hero of the Yard")
            << "names compare without letter case, as their hash does";
        EXPECT_EQ(zParamGetInt(params.first, params.size, "Lives", 0), 4);
        EXPECT_STREQ(zParamGetString(params.first, params.size, "Missing", "none"), "none");
        EXPECT_FLOAT_EQ(zParamGetFloat(params.first, params.size, "Missing", 7.25f), 7.25f);

        // The walk visits each record once, counting the area down to 0.
        std::vector<uint32_t> hashes;
        // The walk counts down the variable it is given, so it works on a copy and params.size
        // stays usable for look-ups.
        uint16_t left = params.size;
        for (xModelAssetParam* record = params.first; record; record = zParamGetNext(record, &left))
            hashes.push_back(record->HashID.get());
        EXPECT_EQ(hashes, (std::vector<uint32_t>{xStrHash("RunSpeed"), xStrHash("Name"), xStrHash("Lives")}));
        EXPECT_EQ(left, 0);
        EXPECT_EQ(zParamGetNext(nullptr, &left), nullptr);
    }
}

TEST(zEntModelParams, IntegersReadTrueAndLeadingDigitsWithoutWritingIntoTheBlob)
{
    const struct
    {
        const char* value; // null: the parameter is absent
        int expected;
    } cases[] = {
        {"true", 1},          {"True", 1},       {"TRUE", 1},    {"12abc", 12},    {"-7", -7},      {" 42", 42},
        {"truer", 0},         {"abc", 0},        {"", 0},        {nullptr, -99},   {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
    {
        Fixtures::LogicWorld world;
        // Keeps the area from being empty when "Flag" is left out; an empty area gives a null
        // first record, and the absent case could not be tested.
        std::vector<std::pair<std::string, std::string>> list{{"Other", "x"}};
        if (c.value)
            list.emplace_back("Flag", c.value);
        const Tools::Bytes bytes = ParamsBlob(list);
        Params params(world, bytes);
        ASSERT_NE(params.first, nullptr);
        const std::string label = c.value ? std::string("\"") + c.value + "\"" : "absent";
        // The default differs from 0 to keep two results apart: a value that is present but not a
        // number, such as "abc", reads as 0, while an absent one gives -99.
        EXPECT_EQ(zParamGetInt(params.first, params.size, "Flag", -99), c.expected) << label;
        // Matching "TRUE" without letter case must not lower the stored text in place, so the
        // whole blob is compared with its source.
        EXPECT_EQ(std::memcmp(params.Stored(), bytes.data(), bytes.size()), 0) << label << ": the blob was written";
        if (c.value)
        {
            EXPECT_STREQ(zParamGetString(params.first, params.size, "Flag", nullptr), c.value) << label;
        }
    }
}

TEST(zEntModelParams, AnEmptyAreaGivesNullAndLeavesTheSizeAndAWrongTagOrUnknownIdGivesNullAndZero)
{
    Fixtures::LogicWorld world;
    // Two entries and no parameters: the blob ends exactly where the area would begin, so it is
    // valid but has nothing to read.
    const Tools::Bytes empty = ParamsBlob({}, 2);
    Params params(world, empty);
    EXPECT_EQ(params.first, nullptr);
    EXPECT_EQ(params.size, 0xBEEF) << "the size is not written for an empty area";

    uint16_t size = 0xBEEF;
    EXPECT_EQ(zEntGetModelParams(0x1234, &size), nullptr);
    EXPECT_EQ(size, 0) << "no blob has the id";
}

// Damaged blobs, each made by the writer and then changed in one field. Every
// look-up gives null or the default and reads nothing outside the blob.
TEST(zEntModelParams, DamagedBlobsGiveNullOrTheDefault)
{
    // The last record's value fills its area exactly ("abcdef" and its NUL in 7
    // bytes): its last byte is the blob's.
    const Tools::Bytes good = ParamsBlob({{"First", "1.5"}, {"Last", "abcdef"}}, 1);
    // The record is 12 bytes: a four-byte hash, WordLength at offset 4, then the 7 value bytes
    // from offset 5.
    const size_t lastRecord = good.size() - 12;
    ASSERT_EQ(good[lastRecord + 4], 1) << "the last record's WordLength";

    // Returns an edit to be run later on a case's own copy, so `at` and `value` are captured by
    // value; they are gone once poke32 returns.
    const auto poke32 = [](size_t at, uint32_t value) {
        return [=](Tools::Bytes& b) { Endian::StoreBig(b.data() + at, value); };
    };
    // The blob has one entry. A count of 2 would put the area at 20 + 2 * 56 = 132, past the end,
    // and 0xFFFFFFFF * 56 does not fit in 32 bits. Damage to the first record costs the whole
    // area, while damage to the last leaves "First" readable because it is reached earlier.
    const struct
    {
        const char* what;
        std::function<void(Tools::Bytes&)> damage;
        bool hasArea;      // the look-up still finds the parameter area
        bool firstReadable; // "First" still reads back
    } cases[] = {
        {"the entry count passes the end", poke32(4, 2), false, false},
        {"the entry count wraps a 32-bit size", poke32(4, 0xFFFFFFFF), false, false},
        {"WordLength passes the end", [&](Tools::Bytes& b) { b[lastRecord + 4] = 200; }, true, true},
        {"the first record's WordLength passes the end", [](Tools::Bytes& b) { b[20 + 56 + 4] = 255; }, false, false},
        {"no NUL ends the value", [](Tools::Bytes& b) { b.back() = 'g'; }, true, true},
        {"the wrong tag", poke32(0, 0x4D494E46), false, false},
        {"shorter than its header", [](Tools::Bytes& b) { b.resize(12); }, false, false},
        {"a record's header cut off", [](Tools::Bytes& b) { b.resize(b.size() - 7); }, true, true},
    };
    for (const auto& c : cases)
    {
        Fixtures::LogicWorld world;
        Tools::Bytes bytes = good;
        // Applied before registration, so a shortened blob is also stored at its shortened size
        // and a read past its end leaves the allocation.
        c.damage(bytes);
        Params params(world, bytes);
        EXPECT_EQ(params.first != nullptr, c.hasArea) << c.what;
        if (!c.hasArea)
        {
            // A refused blob sets the size to 0, unlike an empty area, which leaves it untouched.
            EXPECT_EQ(params.size, 0) << c.what;
            continue;
        }
        // Every case that keeps its area has its damage in the last record, so "Last" must give
        // the default through all look-ups.
        EXPECT_STREQ(zParamGetString(params.first, params.size, "Last", "default"), "default") << c.what;
        EXPECT_EQ(zParamGetInt(params.first, params.size, "Last", -1), -1) << c.what;
        EXPECT_FLOAT_EQ(zParamGetFloat(params.first, params.size, "First", 9.0f), c.firstReadable ? 1.5f : 9.0f)
            << c.what;
        uint16_t left = params.size;
        int records = 0;
        // The limit of 4 ends the loop even if the walk stops advancing; the blob holds two
        // records, so a higher count fails below.
        for (xModelAssetParam* record = params.first; record && records < 4; record = zParamGetNext(record, &left))
            ++records;
        EXPECT_LE(records, 2) << c.what;
        EXPECT_EQ(left, 0) << c.what << ": a damaged record ends the walk";
    }
}

TEST(zEntModelParams, AnAreaTooLargeForItsSixteenBitSizeIsRefusedWithAReport)
{
    Fixtures::LogicWorld world;
    // 1,200 entries (67,200 bytes) counted as none: the area would be the rest.
    Tools::Bytes bytes = ParamsBlob({{"RunSpeed", "3.5"}}, 1200);
    // The area would be at least 67,200 bytes, above the 65,535 a 16-bit size can hold. Cut to 16
    // bits, 67,200 would pass for 1,664, so the look-up must refuse it and not shorten it.
    Endian::StoreBig(bytes.data() + 4, uint32_t(0));
    Params params(world, bytes);
    EXPECT_EQ(params.first, nullptr);
    EXPECT_EQ(params.size, 0);
    EXPECT_NE(world.reports.find("do not fit"), std::string::npos) << world.reports;
}

} // namespace zEntModelParamsTest
