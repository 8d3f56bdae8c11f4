// Materials' depot registration and render modes' state changes.
#include "Engine/Graphics/Material.h"

#include "Engine/Graphics/MaterialDepot.h"

namespace Graphics {

void RenderMode::ApplyRenderStates() const
{
    RenderState::BeginRenderMode();
    for (int i = 0; i < renderStateCount; ++i)
    {
        const World::StateDelta& delta = renderStates[i];
        // An id past the table names no state (the cache ignores unsupported ones).
        if (delta.id.get() < RS_MAX)
            RenderState::SetStateInt(RenderStateID(delta.id.get()), delta.priority.get(), delta.value.get());
    }
}

void Material::RenderAttach()
{
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->AddMaterial(this);
}

void Material::RenderDetach()
{
    if (MaterialDepot::g_instance)
        MaterialDepot::g_instance->RemoveMaterial(this);
}

} // namespace Graphics
