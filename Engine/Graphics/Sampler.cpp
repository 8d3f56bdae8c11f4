// The per-unit texture bindings.
#include "Engine/Graphics/Sampler.h"

namespace Graphics {

Texture* currentTextures[kTextureUnitCount] = {};

void SamplerState::InvalidateCache()
{
    for (Texture*& texture : currentTextures)
        texture = nullptr;
}

} // namespace Graphics
