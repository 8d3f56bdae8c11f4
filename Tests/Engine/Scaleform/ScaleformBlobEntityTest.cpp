// The movie blob entity: activating a blob of type ScaleformAsset makes an
// entity of type 37 that registers its movie; deactivating it unloads the
// movie; a damaged blob makes an entity that registers nothing and whose
// play and unload do nothing.
#include "Core/x/xStrHash.h"
#include "Engine/Entities/Blobs/ScaleformBlobEntity.h"
#include "Engine/Util/RTTID.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fixtures/FlashHost.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

namespace {

// Builds the type table, the memory manager and the entity manager on top of the Flash host, so
// that a registered blob can be activated into a real entity. Each test writes a movie blob with
// Tools, passes it to Register, then drives the returned handle through Activate and Deactivate.
// What happened is read from the entity itself and from the host's coordinator. TearDown destroys
// the entity manager before the memory manager, the reverse of their creation.
class FlashBlobEntity : public Fixtures::FlashHost
{
protected:
    void SetUp() override
    {
        Util::RTTID_TableInit();
        ASSERT_TRUE(Domains::DynaMemMgr::Create());
        ASSERT_TRUE(World::CreateEntityManager());
    }
    void TearDown() override
    {
        World::DestroyEntityManager();
        Domains::DynaMemMgr::Destroy();
    }

    World::EntityHandleBase* Register(uint64_t uid, const Tools::Bytes& blob)
    {
        return Fixtures::RegisterExactBlob(uid, xStrHash("ScaleformAsset"), blob.data(), blob.size());
    }
};

TEST_F(FlashBlobEntity, ActivationRegistersTheMovieAndDeactivationUnloadsIt)
{
    Tools::ScaleformBlobDesc desc;
    desc.name = "menu";
    desc.textures = {{0x77, "t"}};
    desc.movie = Tools::Bytes(32, 1);
    World::EntityHandleBase* handle = Register(0x5000, Tools::WriteScaleformBlob(desc, "menu"));
    ASSERT_NE(handle, nullptr);
    handle->Activate();
    auto* entity = dynamic_cast<World::ScaleformBlobEntity*>(handle->entity);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->typeID, 37u);
    EXPECT_TRUE(entity->deferDestroy);
    EXPECT_TRUE(entity->registered);
    ASSERT_NE(coordinator->GetMovieByFilename("menu"), nullptr);
    EXPECT_EQ(coordinator->GetMovieByFilename("menu")->curNGEntity, entity);

    coordinator->LoadTextures();
    auto& l = Listener("l");
    entity->Play(&l, "", 4, {0, 0, 640, 480}, false);
    EXPECT_FALSE(entity->IsDead(&l));
    entity->Stop(&l);
    // Stop leaves the listener dying, not dead, so the deactivation that follows meets a movie
    // whose view has not finished.
    EXPECT_TRUE(entity->IsDying(&l));

    handle->Deactivate();
    EXPECT_EQ(coordinator->GetMovieByFilename("menu"), nullptr);
    // The lookup by name fails at once while numRendULMovies rises to 1. The damaged blob in the
    // next test leaves it at 0, having registered no movie to unload.
    EXPECT_EQ(coordinator->numRendULMovies, 1u);
}

TEST_F(FlashBlobEntity, ADamagedBlobRegistersNothingAndIsReportedOnce)
{
    Tools::ScaleformBlobDesc desc;
    desc.name = "menu";
    desc.textures = {{0x77, "t"}};
    Tools::Bytes blob = Tools::WriteScaleformBlob(desc, "menu");
    blob[7] = 9; // nine textures: their uids run past the blob
    Fixtures::ReportCapture reports;
    // Registering still gives a handle. The damage shows only at Activate, which makes an entity
    // all the same, but with registered false and no movie or texture left behind in the
    // coordinator.
    World::EntityHandleBase* handle = Register(0x5001, blob);
    ASSERT_NE(handle, nullptr);
    handle->Activate();
    auto* entity = dynamic_cast<World::ScaleformBlobEntity*>(handle->entity);
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->registered);
    EXPECT_TRUE(coordinator->pMovieDefs.Empty());
    EXPECT_TRUE(coordinator->pTextures.Empty());
    auto& l = Listener("l");
    entity->Play(&l, "", 4, {0, 0, 640, 480}, false);
    EXPECT_TRUE(entity->IsDead(&l));
    handle->Deactivate();
    EXPECT_EQ(coordinator->numRendULMovies, 0u);
    // The capture has been open since before Register, so a second report from Play or Deactivate
    // would be counted too. Each search resumes one character past the last hit, which finds every
    // occurrence.
    size_t count = 0;
    for (size_t at = reports.text.find("movie blob"); at != std::string::npos;
         at = reports.text.find("movie blob", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << reports.text;
}

} // namespace
