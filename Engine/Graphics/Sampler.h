// Samplers: a texture reference with packed addressing and filtering settings,
// as a material's texture parameters hold them; and the texture bindings the
// renderer remembers per texture unit, forgotten when foreign code (the Flash
// player) has bound textures behind the renderer.
#pragma once

#include <cstdint>

namespace Graphics {

class Texture;

// Packed sampler settings. wad bits: 0-2, 3-5, 6-8 the addressing of U, V and
// W; 9-10, 11-12, 13-14 the three filters; 15-18, 19-22 and 23-30 three further
// settings; 31 a flag. The fixed-function pipe does not read them: it binds a
// texture with the settings made when its file was loaded.
struct SamplerContext
{
    SamplerContext() = default;
    SamplerContext(unsigned addrU, unsigned addrV, unsigned addrW, unsigned a, unsigned filter1, unsigned filter2,
                   unsigned filter3, float lodBias, unsigned b, unsigned c, unsigned d);

    uint32_t wad = 0;
    float mipmaplodbias = 0.0f;
};

class Sampler
{
public:
    // Stores the texture and, when there is one, merges its wrap modes into
    // the addressing bits.
    void SetTexture(Texture* t);
    void Assign(Texture* t, const SamplerContext& c);

    Texture* texture = nullptr;
    SamplerContext context;
};
// Parameter blocks keep samplers in 16-byte slots (a texture uid, the state word
// and the bias when stored).
static_assert(sizeof(Sampler) == 16);

constexpr int kTextureUnitCount = 16;
extern Texture* currentTextures[kTextureUnitCount];

struct SamplerState
{
    // Forgets every unit's texture.
    static void InvalidateCache();
};

} // namespace Graphics
