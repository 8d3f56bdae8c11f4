// The record examples of Tools/README.md: each is written by the tools (asset
// names resolved as qxpack resolves them), checked and fixed as the engine fixes
// a loaded blob, and reads back every value it gives.
#include "Core/x/xStrHash.h"
#include "Engine/Util/RTTID.h"
#include "Engine/Util/StringHash.h"
#include "Tests/fixtures/RecordBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

struct ReadmeExample
{
    std::string type;
    std::string title;
    json record;
};

// The examples: a "#### `Type`: title" heading, then the first ```json block
// after it.
std::vector<ReadmeExample> ReadmeExamples()
{
    const char* root = std::getenv("QX_SOURCE_DIR");
    if (!root)
        throw std::runtime_error("the tests run with QX_SOURCE_DIR set");
    std::ifstream in(std::filesystem::path(root) / "Tools/README.md");
    std::vector<ReadmeExample> examples;
    std::string line;
    ReadmeExample* open = nullptr;
    while (std::getline(in, line))
    {
        if (line.rfind("#### `", 0) == 0)
        {
            const size_t end = line.find('`', 6);
            examples.push_back({line.substr(6, end - 6), line, nullptr});
            open = &examples.back();
        }
        else if (open && line == "```json")
        {
            std::ostringstream block;
            while (std::getline(in, line) && line != "```")
                block << line << '\n';
            open->record = json::parse(block.str());
            open = nullptr;
        }
    }
    return examples;
}

// The uid an asset name stands for.
uint64_t NameUid(const std::string& name)
{
    return 0x100000000ull | xStrHash(name.c_str());
}

bool IsHexText(const json& v)
{
    return v.is_string() && v.get<std::string>().rfind("0x", 0) == 0;
}

// Every value the example gives is in what was read: names as their uids, event
// names as their ids, numbers by value, arrays element by element.
void ExpectReadBack(const json& given, const json& read, const std::string& at)
{
    if (given.is_object())
    {
        ASSERT_TRUE(read.is_object()) << at;
        for (const auto& [name, value] : given.items())
        {
            if (name == "record") // a parameter record's type, not a field
                continue;
            ASSERT_TRUE(read.contains(name)) << at << "." << name << " is not read back";
            if (name == "event" && value.is_string())
                EXPECT_EQ(read[name], Util::EventId(value.get<std::string>().c_str())) << at << ".event";
            else
                ExpectReadBack(value, read[name], at + "." + name);
        }
    }
    else if (given.is_array())
    {
        ASSERT_TRUE(read.is_array() && read.size() >= given.size()) << at << ": " << read;
        for (size_t i = 0; i < given.size(); ++i)
            ExpectReadBack(given[i], read[i], at + "[" + std::to_string(i) + "]");
    }
    else if (given.is_number_integer() && read.is_number_integer())
        EXPECT_EQ(given.get<int64_t>(), read.get<int64_t>()) << at;
    else if (given.is_number() && read.is_number()) // stored as a 32-bit float
        EXPECT_EQ(static_cast<float>(given.get<double>()), static_cast<float>(read.get<double>())) << at;
    else if (given.is_string() && IsHexText(read) && given != read)
    {
        const uint64_t uid = IsHexText(given) ? std::stoull(given.get<std::string>(), nullptr, 16)
                                          : NameUid(given.get<std::string>());
        EXPECT_EQ(uid, std::stoull(read.get<std::string>(), nullptr, 16)) << at << ": " << given;
    }
    else
        EXPECT_EQ(given, read) << at;
}

TEST(ReadmeExamples, EveryRecordExampleIsWrittenFixedAndReadBack)
{
    Util::RTTID_TableInit();
    const std::vector<ReadmeExample> examples = ReadmeExamples();
    ASSERT_FALSE(examples.empty());
    for (const ReadmeExample& example : examples)
    {
        ASSERT_FALSE(example.record.is_null()) << example.title << " has no json block";
        const Schema::RecordType& type = Fixtures::RecordBlob::Type(example.type.c_str());
        Fixtures::RecordBlob blob(Tools::WriteRecord(type, example.record, NameUid));
        std::string error;
        ASSERT_TRUE(blob.Fix(example.type.c_str(), &error)) << example.title << ": " << error;
        ExpectReadBack(example.record, Tools::ReadRecord(type, blob.data), example.type);
    }
}

} // namespace
