// Placed models of Basic3D records, and the other basic shapes, which make no
// entity.
#include "Engine/Entities/Basic3DEntity.h"

#include "Engine/Entities/EntityRef.h"
#include "Engine/Graphics/Scene.h"
#include "Engine/World/World.h"
#include "Schema/Sext/VectorLoad.h"

#include <new>

namespace World {

// Returns null only when the block cannot be had. A model that cannot be built still gives an
// entity, which is not shown and asks for no render updates.
Entity* Basic3DEntity::Create(EntityHandleBase* handle, Sext::Basic3D* record)
{
    ModelInstanceArticle::CreateInfo info;
    ModelInstanceArticle::GetCreateInfo(info, record->model, nullptr, nullptr, nullptr, nullptr);
    // The entity, then the article's block at the article's alignment.
    const size_t articleAt = (sizeof(Basic3DEntity) + size_t(info.memAlign) - 1) / size_t(info.memAlign) *
                             size_t(info.memAlign);
    // The article's offset is a multiple of memAlign, which gives an aligned address only if the
    // block starts on such a boundary too. For an entity of 200 bytes and a memAlign of 32, the
    // article lies at 224 and the block is aligned to 32.
    const size_t align = size_t(info.memAlign) > 16 ? size_t(info.memAlign) : 16;
    auto* entity = NewEntityInBlock<Basic3DEntity>(articleAt + size_t(info.memSize), align, eMemMgrTag_BasicEnt,
                                                   handle);
    if (!entity)
    {
        // The create info was obtained before the allocation and no article will take it over, so
        // it is given back here.
        ModelInstanceArticle::ReleaseCreateInfo(info, record->model);
        return nullptr;
    }
    entity->memSize = int(articleAt) + info.memSize;
    // The scene is remembered so that Deactivate hides the model in the one it was shown in, even
    // if the primary scene has changed by then.
    entity->scene = WorldPrivate::primaryScene;
    entity->hackVisible = record->hackVisible.get() != 0;
    entity->startMat = Sext::LoadMatrix43(record->transform);
    entity->modelArt.Create(reinterpret_cast<uint8_t*>(entity) + articleAt, info, record->model, false);
    // Clearing the flag keeps it in step with what was really shown, which Deactivate relies on.
    if (!entity->modelArt.Valid())
        entity->hackVisible = false;
    else
    {
        if (entity->hackVisible && entity->scene)
            entity->modelArt.model.Show(entity->scene);
        entity->modelArt.SetTransform(entity->startMat);
        handle->updateFlags |= EntityHandleBase::UPDATE_RENDER;
    }
    entity->hackScale = entity->startMat.GetScale();
    return entity;
}

void Basic3DEntity::UpdateRender()
{
    if (modelArt.Valid())
        modelArt.ApplyRenderCustomizers(0xFFFFFFFF);
}

// The model leaves the scene before the article is taken apart.
void Basic3DEntity::Deactivate()
{
    if (hackVisible && modelArt.Valid() && scene)
        modelArt.model.Hide(scene);
    modelArt.Detach();
    // The model goes back to its builders while its prototype still holds them.
    modelArt.Destroy();
    modelArt.Deactivate();
    // This comes last because the article's memory is the tail of the same block; no member may be
    // touched afterwards.
    DestroyEntityBlock(this);
}

namespace {

// The other basic shapes make no entity.
Entity* CreateNoEntity(EntityHandleBase*, void*)
{
    return nullptr;
}

// CreateEntry adapts the typed Create to the signature the registration takes.
Util::RTTID_CreateRegistration s_basic3DCreate("Basic3D", &CreateEntry<Sext::Basic3D, &Basic3DEntity::Create>);
Util::RTTID_CreateRegistration s_basicShapeCreates[] = {
    {"BasicBox", &CreateNoEntity},     {"BasicCurve", &CreateNoEntity},     {"BasicLightPointSpot", &CreateNoEntity},
    {"BasicMarker", &CreateNoEntity},  {"BasicPolygon", &CreateNoEntity},   {"BasicRectangle", &CreateNoEntity},
    {"BasicSphere", &CreateNoEntity},
};

} // namespace

} // namespace World
