// Texture bindings the renderer remembers per texture unit; forgotten when
// foreign code (the Flash player) has bound textures behind the renderer.
#pragma once

namespace Graphics {

class Texture;

constexpr int kTextureUnitCount = 16;
extern Texture* currentTextures[kTextureUnitCount];

struct SamplerState
{
    // Forgets every unit's texture.
    static void InvalidateCache();
};

} // namespace Graphics
