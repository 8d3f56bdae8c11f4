// Samplers and the per-unit texture bindings.
#include "Engine/Graphics/Sampler.h"

#include "Engine/Graphics/Texture.h"

namespace Graphics {

// Packs sampler settings into one word and keeps the table of textures by unit that
// InvalidateCache empties. Assign copies the settings first and sets the texture second, so a
// texture's own wrap modes replace the addressing bits it was given.
Texture* currentTextures[kTextureUnitCount] = {};

void SamplerState::InvalidateCache()
{
    for (Texture*& texture : currentTextures)
        texture = nullptr;
}

SamplerContext::SamplerContext(unsigned addrU, unsigned addrV, unsigned addrW, unsigned a, unsigned filter1,
                               unsigned filter2, unsigned filter3, float lodBias, unsigned b, unsigned c, unsigned d)
    : wad(addrU | addrV << 3 | addrW << 6 | filter1 << 9 | filter2 << 11 | filter3 << 13 | b << 15 | c << 19 |
          d << 23 | a << 31),
      mipmaplodbias(lodBias)
{
}

void Sampler::SetTexture(Texture* t)
{
    texture = t;
    if (!t)
        return;
    // Each axis keeps three bits: modes 1, 2 and 0 give 1 | 2 << 3 = 17.
    const uint32_t tiles = uint32_t(uint8_t(t->tileX) & 7) | uint32_t(uint8_t(t->tileY) & 7) << 3 |
                           uint32_t(uint8_t(t->tileZ) & 7) << 6;
    context.wad = (context.wad & ~0x1FFu) | tiles;
}

void Sampler::Assign(Texture* t, const SamplerContext& c)
{
    context = c;
    SetTexture(t);
}

} // namespace Graphics
