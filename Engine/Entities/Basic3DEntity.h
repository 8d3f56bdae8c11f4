// World::Basic3DEntity: a model placed by a Basic3D record, shown in the
// world's primary scene when the record asks, its render customizers applied
// every frame.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Engine/World/Entity.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Schema/Sext/Render.h"

namespace Graphics {
class Scene;
}

namespace World {

class Basic3DEntity : public Entity
{
public:
    explicit Basic3DEntity(EntityHandleBase* handle) : Entity(handle) { typeID = handle->typeID; }

    static Entity* Create(EntityHandleBase* handle, Sext::Basic3D* record);
    bool IsRenderable() const override { return true; }
    void UpdateRender() override;
    void Deactivate() override;

    Graphics::Scene* scene = nullptr;
    Math::Matrix43 startMat;
    Math::Vector hackScale; // the axis lengths of startMat
    int memSize = 0;
    uint32_t movingColor = 0;
    bool hackVisible = false;
    ModelInstanceArticle modelArt;
};

} // namespace World
