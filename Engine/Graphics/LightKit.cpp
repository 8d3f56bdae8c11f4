// Light-kit copies, the default look-up texture, the look-up matrix and the
// kit list.
#include "Engine/Graphics/LightKit.h"

#include "Engine/Graphics/Texture.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Schema/World/TextureAsset.h"

#include <algorithm>
#include <new>

namespace Graphics {

LightKitManager* LightKitManager::g_instance = nullptr;
Texture* LightKitData::g_defaultTex = nullptr;
LightKitDefaultTextureData* LightKitData::g_defaultData = nullptr;

// --- The default look-up texture -------------------------------------------------------

namespace {

// The built-in lighting the default image bakes: a grey ambient, a grey light 0
// along the image's columns and no light 1 along its rows.
constexpr float kDefaultAmbient[3] = {0.45f, 0.45f, 0.45f};
constexpr float kDefaultColor0[3] = {0.45f, 0.45f, 0.45f};
constexpr float kDefaultColor1[3] = {0.0f, 0.0f, 0.0f};

// Where texel (x, y) of an RGBA8 image `width` texels wide keeps its alpha-red
// pair; its green-blue pair is 32 bytes further (the console's 4 x 4 tiles of
// 64 bytes, tiles row by row, texels row by row within a tile).
size_t Rgba8TexelOffset(int width, int x, int y)
{
    const int tile = (y / 4) * (width / 4) + x / 4;
    return size_t(tile) * 64 + size_t((y % 4) * 4 + x % 4) * 2;
}

// A look-up coordinate's light weight at half scale: 0 for the first column (the
// border the clamp repeats), then n . dir from -1 to 1 over columns 1 to 15,
// 127.5 standing for full light; the back half is dark.
float LookupWeight(int i)
{
    return std::max(0.0f, 127.5f * (2.0f * float(i - 1) / 14.0f - 1.0f));
}

} // namespace

void LightKitData::BuildLookupImage(uint8_t* pixels, const float ambient[3], const float color0[3],
                                    const float color1[3])
{
    for (int y = 0; y < kLookupSize; ++y)
    {
        const float ft = LookupWeight(y);
        for (int x = 0; x < kLookupSize; ++x)
        {
            const float fs = LookupWeight(x);
            uint8_t rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = uint8_t(std::min(255.0f, ambient[c] * 127.5f + ft * color1[c] + fs * color0[c] + 0.5f));
            uint8_t* ar = pixels + Rgba8TexelOffset(kLookupSize, x, y);
            ar[0] = 0; // alpha
            ar[1] = rgb[0];
            ar[32] = rgb[1];
            ar[33] = rgb[2];
        }
    }
}

void LightKitData::Startup()
{
    void* block = Memory::AllocPhysicalMemory(int(sizeof(LightKitDefaultTextureData)), 32, Memory::PHYS_MEM_SECONDARY);
    auto* data = new (block) LightKitDefaultTextureData;
    BuildLookupImage(data->pixels, kDefaultAmbient, kDefaultColor0, kDefaultColor1);
    GXInitTexObj(&data->wiitex, data->pixels, kLookupSize, kLookupSize, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, false);
    GXInitTexObjLOD(&data->wiitex, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, false, false, GX_ANISO_1);
    data->tex.Create(&data->wiitex);
    g_defaultData = data;
    g_defaultTex = &data->tex;
}

void LightKitData::RenderStartup()
{
    if (g_defaultData)
        g_defaultData->tex.Attach();
}

void LightKitData::RenderShutdown()
{
    LightKitDefaultTextureData* data = g_defaultData;
    if (!data)
        return;
    if (LightKitManager::g_instance)
        LightKitManager::g_instance->DropLookup(&data->tex);
    data->tex.Detach();
    data->~LightKitDefaultTextureData();
    Memory::FreePhysicalMemory(data, int(sizeof(LightKitDefaultTextureData)), Memory::PHYS_MEM_SECONDARY);
    g_defaultData = nullptr;
    g_defaultTex = nullptr;
}

LightKitData& LightKitData::operator=(const LightKitData& other)
{
    specColor = other.specColor;
    specDir = other.specDir;
    for (int i = 0; i < 3; ++i)
        lookupVec[i] = other.lookupVec[i];
    for (int i = 0; i < 2; ++i)
        lookupColor[i] = other.lookupColor[i];
    lookup = other.lookup;
    return *this;
}

namespace {

Math::Vector4 KitLightColor(const World::LightKitDirectionalAsset& light)
{
    return Math::Vector4(light.color[0].get(), light.color[1].get(), light.color[2].get(), 0.0f);
}

Math::Vector4 KitLightDirection(const World::LightKitDirectionalAsset& light)
{
    Math::Matrix33 rotation;
    rotation.MakeEulerInternal(light.orientation[0].get(), light.orientation[1].get(), light.orientation[2].get());
    const Math::Vector z = rotation.GetRowInternal(2);
    return Math::Vector4(z.data[0], z.data[1], z.data[2], 0.0f);
}

} // namespace

void LightKitData::Create(const World::LightKitAsset& asset, Texture* lookupTexture)
{
    specColor = KitLightColor(asset.dir[0]);
    specDir = KitLightDirection(asset.dir[0]);
    for (int i = 0; i < 3; ++i)
        lookupVec[i] = KitLightDirection(asset.dir[1 + i]);
    for (int i = 0; i < 2; ++i)
        lookupColor[i] = KitLightColor(asset.dir[2 + i]);
    lookup = lookupTexture ? lookupTexture : g_defaultTex;
}

void LightKit::RenderAttach()
{
    if (LightKitManager::g_instance)
        LightKitManager::g_instance->AddLightKit(&data);
}

void LightKit::RenderDetach()
{
    if (LightKitManager::g_instance && (data.prev || data.next || LightKitManager::g_instance->head == &data))
        LightKitManager::g_instance->RemoveLightKit(&data);
}

void LightKitData::EnableLookupTexture(int map) const
{
    if (lookup)
        lookup->Load(0, GXTexMapID(map));
}

void LightKitData::GetLookupMatrix(float out[3][4], const Math::Vector& a, const Math::Vector& b)
{
    for (int c = 0; c < 3; ++c)
    {
        out[0][c] = 0.4375f * a.data[c];
        out[1][c] = 0.4375f * b.data[c];
        out[2][c] = 0.0f;
    }
    out[0][3] = out[1][3] = 0.53125f;
    out[2][3] = 1.0f;
}

void LightKitManager::AddLightKit(LightKitData* kit)
{
    kit->next = nullptr;
    kit->prev = tail;
    if (tail)
        tail->next = kit;
    else
        head = kit;
    tail = kit;
    ++count;
}

void LightKitManager::RemoveLightKit(LightKitData* kit)
{
    if (kit->prev)
        kit->prev->next = kit->next;
    else
        head = kit->next;
    if (kit->next)
        kit->next->prev = kit->prev;
    else
        tail = kit->prev;
    kit->next = kit->prev = nullptr;
    --count;
}

void LightKitManager::DropLookup(const Texture* texture)
{
    for (LightKitData* kit = head; kit; kit = kit->next)
        kit->DropLookup(texture);
}

int LightKitManager::RefreshLightKitList()
{
    int n = 0;
    for (LightKitData* kit = head; kit; kit = kit->next)
        kit->index = static_cast<uint8_t>(n++);
    return n;
}

} // namespace Graphics
