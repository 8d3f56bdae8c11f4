// Light-kit copies, the look-up texture and matrix, and the kit list.
#include "Engine/Graphics/LightKit.h"

#include "Engine/Graphics/Texture.h"
#include "Engine/Math/Matrix.h"
#include "Schema/World/TextureAsset.h"

namespace Graphics {

LightKitManager* LightKitManager::g_instance = nullptr;
Texture* LightKitData::g_defaultTex = nullptr;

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

int LightKitManager::RefreshLightKitList()
{
    int n = 0;
    for (LightKitData* kit = head; kit; kit = kit->next)
        kit->index = static_cast<uint8_t>(n++);
    return n;
}

} // namespace Graphics
