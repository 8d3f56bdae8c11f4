// Movie blobs and the in-memory movie files: the blob's bounds check, the
// file operations at and past the ends, and the opener's look-up by the last
// component of a path.
#include "Engine/Scaleform/FileOpener.h"

#include "Schema/World/ScaleformAsset.h"
#include "Tests/fixtures/ReportCapture.h"
#include "Tools/Records/ScaleformBlobWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using Scaleform::FileOpener;
using Scaleform::GSFMemoryFile;

// A valid blob the tests can damage or open. They rely on its details: two textures, the second
// with the longer name, and a movie of 100 bytes that are all 0xAB.
Tools::Bytes MenuBlob()
{
    Tools::ScaleformBlobDesc desc;
    desc.name = "menu";
    desc.textures = {{0x1111, "t"}, {0x2222, "button"}};
    desc.movie = Tools::Bytes(100, 0xAB);
    return Tools::WriteScaleformBlob(desc, "test");
}

// Big-endian store of a header field.
void SetField(Tools::Bytes& blob, size_t offset, uint32_t value)
{
    // The shifts run 24, 16, 8, 0, so 0x1234 is stored as 00 00 12 34 whatever the host's byte
    // order. The offset is not checked, so the blob must hold four bytes there.
    for (int i = 0; i < 4; ++i)
        blob[offset + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

TEST(ScaleformBlob, APartRunningPastTheBlobRefusesIt)
{
    const Tools::Bytes good = MenuBlob();
    const auto* header = reinterpret_cast<const World::ScaleformAsset*>(good.data());
    // The uids take 16 bytes from here and the names follow. Cutting the blob 3 bytes into the
    // names keeps "t" with its NUL and the "b" of "button", so name 1 has no end.
    const uint32_t listOffset = header->textureListOffset;
    ASSERT_TRUE(World::CheckScaleformBlob(good.data(), good.size(), nullptr));
    EXPECT_STREQ(header->Name(), "menu");

    // The offsets used are 0 for the texture list, 4 for the count and 12 for the movie. Two cases
    // would pass a check in 32-bit sums: 0xFFFFFFF8 + 16 wraps to 8, and 0x20000000 uids of 8
    // bytes wrap to 0.
    const struct
    {
        const char* what;
        std::function<void(Tools::Bytes&)> damage;
        const char* reason; // part of the report; null: accepted
    } cases[] = {
        {"texture list past the end", [&](Tools::Bytes& b) { SetField(b, 0, uint32_t(b.size()) - 8); },
         "texture uids"},
        {"texture list offset wrapping", [&](Tools::Bytes& b) { SetField(b, 0, 0xFFFFFFF8u); }, "texture uids"},
        {"too many textures", [&](Tools::Bytes& b) { SetField(b, 4, 0x20000000u); }, "texture uids"},
        {"a name without its NUL", [&](Tools::Bytes& b) { b.resize(listOffset + 16 + 3); }, "texture name 1"},
        {"data offset past the end", [&](Tools::Bytes& b) { SetField(b, 12, uint32_t(b.size()) + 1); },
         "movie's offset"},
        {"data offset at the end", [&](Tools::Bytes& b) { SetField(b, 12, uint32_t(b.size())); }, nullptr},
        {"no textures, list offset not read", [&](Tools::Bytes& b) { SetField(b, 4, 0), SetField(b, 0, 0xFFFFFFF0u); },
         nullptr},
        {"a movie name without its NUL",
         [&](Tools::Bytes& b) {
             // Leaves the 16 header bytes and four x's without a NUL. With no textures and a movie
             // offset equal to the size, both accepted elsewhere in this table, the name is the
             // only thing left to refuse.
             b.resize(20);
             std::memset(b.data() + 16, 'x', 4);
             SetField(b, 4, 0);
             SetField(b, 12, 20);
         },
         "movie name"},
        {"shorter than the header", [&](Tools::Bytes& b) { b.resize(12); }, "header"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, as a damage may overwrite fields or shrink the vector.
        Tools::Bytes blob = good;
        c.damage(blob);
        std::string error;
        const bool ok = World::CheckScaleformBlob(blob.data(), blob.size(), &error);
        EXPECT_EQ(ok, c.reason == nullptr) << c.what << ": " << error;
        if (c.reason)
        {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(GSFMemoryFile, SeekReadAndSkipStayInsideTheFile)
{
    uint8_t data[100];
    // Each byte holds its own index, so a byte read back tells where it came from.
    for (int i = 0; i < 100; ++i)
        data[i] = uint8_t(i);
    GSFMemoryFile file("f", data, 100);
    EXPECT_TRUE(file.IsValid());
    EXPECT_STREQ(file.GetFilePath(), "f");

    // The cases run on one file, so those with origin 1 build on the position before them: 30,
    // then +10 gives 40, then -100 stops at 0, then the largest int stops at 100. Origin 2 counts
    // back from the end: 10 gives 90.
    const struct
    {
        int offset, origin, position;
    } seeks[] = {
        {10, 2, 90}, {200, 2, 0}, {200, 0, 100}, {-5, 0, 0}, {30, 0, 30}, {10, 1, 40},
        {-100, 1, 0}, {2147483647, 1, 100}, {100, 2, 0}, {5, 7, 0},
    };
    for (const auto& s : seeks)
        EXPECT_EQ(file.Seek(s.offset, s.origin), s.position) << s.offset << " from " << s.origin;

    uint8_t buffer[8] = {};
    file.Seek(96, 0);
    // Only bytes 96 to 99 are left, so 4 of the 8 asked for are copied.
    EXPECT_EQ(file.Read(buffer, 8), 4);
    EXPECT_EQ(buffer[3], 99);
    EXPECT_EQ(file.Read(buffer, 8), 0); // at the end
    EXPECT_EQ(file.Tell(), 100);
    file.Seek(50, 0);
    // The position moves on to 130, 30 past the end, which is why the bytes available are negative
    // below.
    EXPECT_EQ(file.SkipBytes(80), 50);
    EXPECT_EQ(file.BytesAvailable(), -30); // skipping is not limited
    // With -30 bytes available the read must copy nothing, not pass a negative count on.
    EXPECT_EQ(file.Read(buffer, 8), 0);

    EXPECT_FALSE(file.ChangeSize(-1));
    // Shrinking also pulls the position back from 130 to the new end at 20.
    EXPECT_TRUE(file.ChangeSize(20));
    EXPECT_EQ(file.Tell(), 20);
    EXPECT_EQ(file.GetLength(), 20);
    EXPECT_EQ(file.LSeek((int64_t(1) << 32) + 5, 0), 5); // the low 32 bits
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsValid());
    // The flag can be set again after Close.
    file.setValid(true);
    EXPECT_TRUE(file.IsValid());

    GSFMemoryFile empty("e", data, 0);
    EXPECT_FALSE(empty.IsValid()); // the header (0 bytes) is not shorter than it
    GSFMemoryFile none("n", nullptr, 10);
    EXPECT_FALSE(none.IsValid());
}

TEST(FileOpener, OpensByTheLastPathComponentAndTheFirstRegisteredWins)
{
    const Tools::Bytes blob = MenuBlob();
    const auto* header = reinterpret_cast<const World::ScaleformAsset*>(blob.data());
    const uint32_t dataOffset = header->dataOffset;
    auto* opener = new FileOpener;
    // The file covers the blob from the movie's offset to its end, 100 bytes, and the blob has to
    // outlive the reads below.
    auto* menu = new GSFMemoryFile("menu", blob.data() + dataOffset, int(blob.size() - dataOffset));
    const uint8_t other[4] = {1, 2, 3, 4};
    auto* second = new GSFMemoryFile("menu", other, 4);
    EXPECT_TRUE(opener->AddMemFile(menu));
    EXPECT_TRUE(opener->AddMemFile(second));
    // Drops the test's own references. The opener must hold its own, since both files are opened
    // after this.
    menu->Release();
    second->Release();

    GFile* file = opener->OpenFile("a/b/menu", 0, 0);
    ASSERT_NE(file, nullptr);
    // The length tells which file answered: 100 is the first, 4 the second.
    EXPECT_EQ(file->GetLength(), 100);
    uint8_t first = 0;
    EXPECT_EQ(file->Read(&first, 1), 1);
    EXPECT_EQ(first, 0xAB);
    file->Release();
    // After the trailing slash the last component is empty and matches nothing. A mere beginning
    // of a name does not match either.
    EXPECT_EQ(opener->OpenFile("menu/", 0, 0), nullptr);
    EXPECT_EQ(opener->OpenFile("men", 0, 0), nullptr);

    opener->RemoveFile("x/menu"); // the first goes; the second answers now
    file = opener->OpenFile("menu", 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetLength(), 4);
    file->Release();
    opener->RemoveFile("nothing");
    // An unknown name removes nothing, so the second file remains.
    EXPECT_EQ(opener->Count(), 1);
    opener->Release();
}

TEST(FileOpener, A97thFileIsRefusedAndReportedOnce)
{
    auto* opener = new FileOpener;
    const uint8_t data[4] = {};
    Fixtures::ReportCapture reports;
    // 98 files: m0 to m95 are taken, m96 and m97 refused.
    for (int i = 0; i < FileOpener::kMaxFiles + 2; ++i)
    {
        auto* file = new GSFMemoryFile(("m" + std::to_string(i)).c_str(), data, 4);
        EXPECT_EQ(opener->AddMemFile(file), i < FileOpener::kMaxFiles);
        // The test gives up its reference whether or not the opener took the file.
        file->Release();
    }
    EXPECT_EQ(opener->Count(), FileOpener::kMaxFiles);
    EXPECT_EQ(opener->OpenFile("m96", 0, 0), nullptr);
    // The whole text is compared, so a second report for m97 would fail here.
    EXPECT_EQ(reports.text, "Scaleform: the file opener holds 96 movies already; \"m96\" and later ones are not "
                            "registered\n");
    opener->Release();
}

} // namespace
