// The save banner's pictures: the image and icon of texture assets that are
// loaded, copied when the save service is given them, written with the banner.
#include "Core/x/xStrHash.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/World/EntityManager.h"
#include "Engine/World/World.h"
#include "Schema/RecordType.h"
#include "Tests/Engine/TRC/SaveServiceFixture.h"
#include "Tools/Records/RecordJson.h"
#include "Tools/Texture/TexEncode.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Lives at namespace scope, so the address handed to Acquire stays valid after Register has
// returned.
Domains::MemCallbacks kBannerBlobs("banner test blob");

// Each picture needs two uids: one for the texture asset and one for the file that the asset
// names. They lie above 32 bits, so a uid cut to 32 bits would no longer find its blob.
constexpr uint64_t kBannerUid = 0x100000001ull, kBannerFileUid = 0x100000002ull;
constexpr uint64_t kIconUid = 0x100000003ull, kIconFileUid = 0x100000004ull;

// A picture of w x h that tells its pixels apart.
Tools::RgbaImage Pattern(int w, int h, int seed)
{
    Tools::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * h * 4);
    // The cast keeps each sum modulo 256. With seed 1 the first pixel is 31, 38, 45 and, for its
    // fourth byte, 21 + 31 + 255 = 307, which becomes 51.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i % 4 == 3 ? 255 : 0));
    return image;
}

// Adds to the save service fixture what a loaded texture needs: the memory its blob lies in and
// the entity manager that finds it by uid. TearDown undoes SetUp in reverse order.
class SaveBannerTest : public Fixtures::SaveServiceTest
{
protected:
    void SetUp() override
    {
        SaveServiceTest::SetUp();
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_TRUE(World::CreateEntityManager());
        World::entitiesUpdateRender.SetPool(renderList, World::kUpdateRenderCapacity);
    }
    void TearDown() override
    {
        // The global list points into this fixture's renderList, so it has to let go before the
        // fixture is destroyed. The entity manager goes before the memory manager because its
        // handles were given blocks from there.
        World::entitiesUpdateRender.SetPool(nullptr, 0);
        World::DestroyEntityManager();
        Domains::DynaMemMgr::Destroy();
        SaveServiceTest::TearDown();
    }

    // Registers a blob the way a parcel does; its bytes stay reachable.
    uint8_t* Register(uint64_t uid, const char* type, const std::vector<uint8_t>& bytes)
    {
        Domains::MemHandle* block = Domains::DynaMem::Acquire(static_cast<int>(bytes.size()), 64, &kBannerBlobs,
                                                              Domains::MEMVOL_IDX_MAIN);
        EXPECT_NE(block, nullptr);
        // The bytes are copied into the block, so callers may pass a temporary vector. The
        // returned pointer is to the blob itself, which lets a test change a texture after it was
        // registered.
        std::memcpy(block->Data(), bytes.data(), bytes.size());
        World::EntityHandleBase* handle = World::GetEntityManager()->InsertHandle(uid);
        Domains::BlobAddArg arg{static_cast<int>(xStrHash(type)), static_cast<int>(bytes.size()), block, 0, 0, 0,
                                nullptr};
        EXPECT_TRUE(handle->InitForBlobloid(arg)) << type;
        return static_cast<uint8_t*>(handle->BlobData());
    }

    // A texture asset of one picture in `format`, and its texture file; returns the file's blob.
    uint8_t* AddTexture(uint64_t uid, uint64_t fileUid, const Tools::RgbaImage& image, int format = GX_TF_RGB5A3)
    {
        // Room for "0x", up to 16 hex digits and the terminator, 19 characters in all. The asset
        // refers to its file by this text, for example "0x100000002".
        char file[24];
        std::snprintf(file, sizeof file, "0x%llx", static_cast<unsigned long long>(fileUid));
        Register(uid, "Texture", Tools::WriteRecord(*Schema::FindRecordType("Texture"), {{"imageBlobID", file}}));
        Tools::TextureFileSpec spec;
        Tools::TextureImageSpec picture;
        picture.levels = {image};
        picture.format = format;
        spec.images = {picture};
        return Register(fileUid, "RawAsset", Tools::WriteTextureFile(spec));
    }

    // Does not check the range: at + size must lie within bytes. Both tests assert the size of the
    // banner file before they slice it.
    static std::vector<unsigned char> Slice(const std::vector<unsigned char>& bytes, size_t at, size_t size)
    {
        return std::vector<unsigned char>(bytes.begin() + long(at), bytes.begin() + long(at + size));
    }

    World::EntityHandleBase* renderList[World::kUpdateRenderCapacity] = {};
};

TEST_F(SaveBannerTest, TheBannerCarriesTheImagesOfTheLoadedTextures)
{
    const Tools::RgbaImage banner = Pattern(192, 64, 1), icon = Pattern(48, 48, 2);
    uint8_t* bannerFile = AddTexture(kBannerUid, kBannerFileUid, banner);
    AddTexture(kIconUid, kIconFileUid, icon);
    const uint64_t icons[1] = {kIconUid};
    service.SetupImages(kBannerUid, icons);
    // The texture's domain may leave before the banner is written.
    std::memset(bannerFile, 0, 32 + 1024);

    BootCheck();
    const std::vector<unsigned char> written = Bytes("banner.bin");
    // 160 bytes of head, 192 x 64 x 2 = 24576 of image and 48 x 48 x 2 = 4608 of icon, as RGB5A3
    // takes two bytes per pixel: 29344 together.
    ASSERT_EQ(written.size(), 29344u);
    const Tools::Bytes bannerTexels = Tools::EncodeTexture(banner, GX_TF_RGB5A3);
    const Tools::Bytes iconTexels = Tools::EncodeTexture(icon, GX_TF_RGB5A3);
    EXPECT_EQ(Slice(written, 160, NAND_BANNER_IMAGE_SIZE),
              std::vector<unsigned char>(bannerTexels.begin(), bannerTexels.end()));
    EXPECT_EQ(Slice(written, 160 + NAND_BANNER_IMAGE_SIZE, NAND_BANNER_ICON_SIZE),
              std::vector<unsigned char>(iconTexels.begin(), iconTexels.end()));

    // Images once set are kept.
    AddTexture(0x200000001ull, 0x200000002ull, Pattern(192, 64, 3));
    // This texture is loaded and has the right size and format, so it would be accepted if no
    // image were set yet.
    service.SetupImages(0x200000001ull, nullptr);
    EXPECT_EQ(std::memcmp(TRC::g_saveData.bannerImage, bannerTexels.data(), NAND_BANNER_IMAGE_SIZE), 0);
}

TEST_F(SaveBannerTest, TexturesThatAreNotLoadedOrNotBannerPicturesLeaveTheBannerBlank)
{
    AddTexture(kBannerUid, kBannerFileUid, Pattern(128, 64, 1)); // not the banner's size
    // The right size for an icon but the wrong format; the banner above has the right format and
    // the wrong size. Each has to be turned down for its one fault.
    AddTexture(kIconUid, kIconFileUid, Pattern(48, 48, 2), GX_TF_RGBA8);
    const struct
    {
        uint64_t banner, icon;
        const char* report;
    } cases[] = {
        {0x999, 0x998, nullptr}, // not loaded: nothing to say
        {kBannerUid, kIconUid, "is 128x64 of format 5, not 192x64 RGB5A3"},
        {kBannerFileUid, 0, "is not a texture"},
    };
    for (const auto& c : cases)
    {
        reports.clear();
        // The address of the single icon uid serves as an array of one, as in the test above. A
        // refused picture leaves the pointers null, so the next case starts from the same state.
        service.SetupImages(c.banner, &c.icon);
        EXPECT_EQ(TRC::g_saveData.bannerImage, nullptr) << std::hex << c.banner;
        EXPECT_EQ(TRC::g_saveData.bannerIcon[0], nullptr) << std::hex << c.icon;
        if (c.report)
            EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
        else
            EXPECT_EQ(reports, "");
    }
    BootCheck();
    const std::vector<unsigned char> written = Bytes("banner.bin");
    // Without pictures the file keeps its full size, and the image area is filled with zeros.
    ASSERT_EQ(written.size(), 29344u);
    EXPECT_EQ(Slice(written, 160, NAND_BANNER_IMAGE_SIZE), std::vector<unsigned char>(NAND_BANNER_IMAGE_SIZE, 0));
}

} // namespace
