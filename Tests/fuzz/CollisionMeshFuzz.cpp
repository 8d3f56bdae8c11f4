// Fuzzes collision-mesh blobs: the input is registered as a blob of type
// CollisionMeshBlob (its record checked and fixed as a parcel's blobs are), its
// entity made (the payload read into kit objects, the triangle records bounded),
// and, when it is accepted, physics objects made from it at a scale and with a
// skeleton, stepped once in the world and cleaned up. A damaged blob must be
// refused; nothing may be read outside it.
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/Physics/HavokPhysicsObject.h"
#include "Engine/Physics/HavokShapeBuilder.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

Domains::MemCallbacks kFuzzBlobs{"collision mesh fuzz blob"};

bool Setup()
{
    OSSetReportSink([](const char*, void*) {}, nullptr);
    Util::RTTID_TableInit();
    Domains::DynaMemMgr::Create();
    World::CreateEntityManager();
    xHavok_Startup();
    xHavok_BSPVisibilityChecked();
    // The world lives in the engine heap, which the leak checker does not scan:
    // it goes before the check at exit.
    std::atexit([] { xHavok_Shutdown(); });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size == 0 || size > (1u << 20))
        return 0;
    const int tid = Util::RTTID_FindName("CollisionMeshBlob");
    Domains::MemHandle* block = Domains::DynaMem::Acquire(int(size), 64, &kFuzzBlobs, Domains::MEMVOL_IDX_MAIN);
    if (!block)
        return 0;
    std::memcpy(block->Data(), data, size);
    World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = manager->InsertHandle(0xF022);
    const int key = int(Util::g_rttidDataTable[tid].wmlType);
    Domains::BlobAddArg arg{key, int(size), block, 0, 0, 0, nullptr};
    if (handle && handle->InitForBlobloid(arg))
    {
        handle->Activate();
        if (auto* mesh = static_cast<World::CollisionMeshBlobEntity*>(handle->entity))
        {
            const hkTransform joints[4] = {hkTransform::getIdentity(), hkTransform::getIdentity(),
                                           hkTransform::getIdentity(), hkTransform::getIdentity()};
            const uint8_t parents[4] = {0xFF, 0, 1, 1};
            const PhysicsSkeleton skeleton{4, joints, parents};
            for (const hkVector4& scale : {hkVector4(1, 1, 1), hkVector4(1.5f, 0.5f, 2)})
            {
                xHavokPhysicsObject object;
                if (object.CreateFromPackedData(&skeleton, mesh, hkTransform::getIdentity(), 5.0f, 1, 1, 1, 1,
                                                HK_COLLIDABLE_QUALITY_MOVING, hkpMotion::MOTION_DYNAMIC,
                                                eDynamicSimpleObjLayer, scale, nullptr))
                {
                    xHavok_AddToSimWorld(object.physicsSystem);
                    xHavok_UpdateSimWorld(1.0f / 60);
                    hkTransform t;
                    object.GetTransform(t);
                    xHavok_RemoveFromSimWorld(object.physicsSystem);
                }
            }
            for (uint32_t key = 0; key < 4; ++key)
                mesh->GetTriangleInfo(key);
        }
        handle->Deactivate();
    }
    // A handle takes the block with the blob: removing the handle releases it.
    if (handle)
        manager->RemoveHandle(handle);
    else
        Domains::DynaMem::Release(block);
    CHavokShapeBuilder::getInstance().collectGarbage();
    return 0;
}
