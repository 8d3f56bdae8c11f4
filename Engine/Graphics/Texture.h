// Graphics::Texture: the console's texture objects of one texture, made from a
// texture file (a 32-byte header and a texture palette) or wrapping an
// existing object. A file of six images is a cube environment map: it gets a
// seventh object, which the dynamic environment map draws into.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Platform/GX/GX.h"
#include "Schema/World/TextureAsset.h"

#include <cstddef>
#include <cstdint>

namespace Graphics {

class Texture : public Node
{
public:
    static constexpr int kCubeFaces = 6;
    // The header's textureType word as the pipe reads it: the kind of diffuse
    // texture (0 plain, 1 to 3 the kinds the recipes tell apart) or, 4, an
    // environment map of two paraboloid images.
    static constexpr int kFileTypeDualParaboloid = 4;

    Texture();
    ~Texture() override;

    // Wraps an existing object: not owned; the size is the object's (0 for none).
    void Create(GXTexObj* obj);
    // Makes one texture object per image of the file at `file` (size bytes, read
    // in place, so it must outlive the texture). False, with a report naming
    // `name` and the texture left empty, for a file that is not whole.
    bool SetImageFromFileInMemory(const void* file, size_t size, const char* name = "texture");
    bool AmendImageFromFileInMemory(const void* file, size_t size, const char* name = "texture")
    {
        return SetImageFromFileInMemory(file, size, name);
    }

    // Frees the objects of a texture made from a file.
    void RenderDetach() override;
    // A cube environment map leaves the dynamic environment map.
    void Destroy();

    // The first word of the file's header (0 for a wrapped object).
    int FileType() const { return header->textureType.get(); }
    // Loads object `index` into `map`, with its palette for a colour-index image
    // (into the palette slot of the same number). Nothing for an index past the
    // texture's objects.
    void Load(int index, GXTexMapID map) const;

    GXTexObj* tex = nullptr;
    GXTlutObj* tluts = nullptr; // one per object, owned with them; for colour-index images
    int numTextures = 0;
    const World::WiiTextureFileHeader* header;
    World::WiiTextureFileHeader dummyHeader = {};
    int width = 0, height = 0;
    bool ownTex = false;
    int8_t tileX = 0, tileY = 0, tileZ = 0; // wrap modes per axis, merged into samplers
    float alphaScale = 0.0f;

private:
    void FreeObjects();
};

} // namespace Graphics
