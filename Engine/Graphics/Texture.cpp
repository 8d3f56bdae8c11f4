// Textures: objects made from a texture file's palette, or wrapped.
#include "Engine/Graphics/Texture.h"

#include "Engine/Graphics/LightingServices.h"
#include "Engine/Graphics/TextureFile.h"
#include "Engine/Memory/Allocators.h"
#include "Platform/GX/GXTexFormat.h"
#include "Platform/GX/TPL.h"
#include "Platform/OS/OS.h"

#include <algorithm>

namespace Graphics {

// Turns a texture file's images into GX texture objects, or wraps a single object owned elsewhere,
// and loads them into texture maps for drawing. Both ways of filling a texture first go through
// FreeObjects, which returns it to the empty state, so a texture can be refilled at will. The
// header pointer refers either into the file in memory or to the zeroed dummy header, so the file
// type can be read without a null test. Cube maps are also registered with the dynamic environment
// map, and the object count is what marks them.
Texture::Texture() : Node(T_Texture), header(&dummyHeader) {}

Texture::~Texture()
{
    FreeObjects();
}

void Texture::Create(GXTexObj* obj)
{
    FreeObjects();
    tex = obj;
    numTextures = obj ? 1 : 0;
    ownTex = false;
    width = obj ? GXGetTexObjWidth(obj) : 0;
    height = obj ? GXGetTexObjHeight(obj) : 0;
    alphaScale = 0.0f;
}

bool Texture::SetImageFromFileInMemory(const void* file, size_t size, const char* name)
{
    // The old objects go before the new file is checked, so a refused file leaves the texture
    // empty and does not keep its former image.
    FreeObjects();
    width = height = 0;
    TextureFileView view;
    if (!ReadTextureFile(file, size, name, &view))
        return false;
    // A cube environment map gets a seventh object for the dynamic environment map.
    const int count = view.numTextures == kCubeFaces ? kCubeFaces + 1 : view.numTextures;
    GXTexObj* objects = Memory::NewArray<GXTexObj>(Memory::GlobalHeapDefault, eMemMgrTag_Texture, count, 32);
    GXTlutObj* palettes = Memory::NewArray<GXTlutObj>(Memory::GlobalHeapDefault, eMemMgrTag_Texture, count, 16);
    if (!objects || !palettes)
    {
        OSReport("%s: no memory for %d texture objects\n", name, count);
        if (objects)
            Memory::DeleteArray(Memory::GlobalHeapDefault, objects, count);
        if (palettes)
            Memory::DeleteArray(Memory::GlobalHeapDefault, palettes, count);
        return false;
    }
    // The file loop below fills only view.numTextures objects. For a cube that is six of seven, so
    // the last object stays zeroed here.
    for (int i = 0; i < count; ++i)
    {
        objects[i] = GXTexObj{};
        palettes[i] = GXTlutObj{};
    }
    tex = objects;
    tluts = palettes;
    numTextures = count;
    ownTex = true;
    header = view.header;

    for (int i = 0; i < view.numTextures; ++i)
    {
        GX::TPLImage image;
        // The file was checked whole: every image reads.
        GX::TPLGetImage(view.palette, view.paletteSize, i, name, &image);
        GXTexObj& obj = tex[i];
        const bool mipmap = image.levels > 1;
        const auto wrapS = GXTexWrapMode(image.wrapS), wrapT = GXTexWrapMode(image.wrapT);
        if (GX::IsPaletteFormat(image.format))
        {
            // GX_TLUT0 is only a starting value for a colour-index image; Load replaces it with
            // the slot of the map in use.
            GXInitTlutObj(&tluts[i], image.tlut, GXTlutFmt(image.tlutFormat), uint16_t(image.tlutEntries));
            GXInitTexObjCI(&obj, image.data, uint16_t(image.width), uint16_t(image.height), GXTexFmt(image.format),
                           wrapS, wrapT, mipmap, GX_TLUT0);
        }
        else
        {
            GXInitTexObj(&obj, image.data, uint16_t(image.width), uint16_t(image.height), GXTexFmt(image.format),
                         wrapS, wrapT, mipmap);
        }
        // The palette's filters and range, with edge LOD and bias clamping on,
        // and the header's anisotropy for the first six images.
        const int aniso = i < kCubeFaces ? std::clamp(int(header->max_aniso[i].get()), int(GX_ANISO_1),
                                                      int(GX_ANISO_4))
                                         : int(GX_ANISO_1);
        // Anisotropy from the header is clamped to what GX accepts, so a value of 5 becomes
        // GX_ANISO_4.
        GXInitTexObjLOD(&obj, GXTexFilter(image.minFilter), GXTexFilter(image.magFilter), float(image.minLOD),
                        float(image.maxLOD), image.lodBias, true, true, GXAnisotropy(aniso));
    }
    width = GXGetTexObjWidth(&tex[0]);
    height = GXGetTexObjHeight(&tex[0]);
    if (numTextures == kCubeFaces + 1)
        WiiDynamicEnvMap::Register(this);
    return true;
}

void Texture::Load(int index, GXTexMapID map) const
{
    if (index < 0 || index >= numTextures || !tex)
        return;
    const GXTexObj& obj = tex[index];
    // A wrapped colour-index object has no palettes here, so it is loaded as it stands, with the
    // slot it already names.
    if (!obj.ci || !tluts)
    {
        GXLoadTexObj(&obj, map);
        return;
    }
    // A colour-index image reads its palette from the slot of its map.
    GXTexObj bound = obj;
    // The slot is changed in a copy because the same object may be loaded into several maps. Map 2
    // uses GX_TLUT0 + 2, so textures in different maps do not overwrite each other's palettes.
    bound.tlut = GX_TLUT0 + uint32_t(map);
    GXLoadTlut(&tluts[index], bound.tlut);
    GXLoadTexObj(&bound, map);
}

void Texture::RenderDetach()
{
    FreeObjects();
}

void Texture::Destroy()
{
    if (numTextures == kCubeFaces + 1)
        WiiDynamicEnvMap::Unregister(this);
}

// Destroy and both DeleteArray calls read numTextures, so it may be cleared only after them. A
// wrapped object is merely forgotten, and a second call finds nothing to free.
void Texture::FreeObjects()
{
    // The dynamic environment map must not draw into freed objects.
    Destroy();
    if (ownTex)
    {
        Memory::DeleteArray(Memory::GlobalHeapDefault, tex, numTextures);
        Memory::DeleteArray(Memory::GlobalHeapDefault, tluts, numTextures);
    }
    tex = nullptr;
    tluts = nullptr;
    numTextures = 0;
    ownTex = false;
    header = &dummyHeader;
}

} // namespace Graphics
