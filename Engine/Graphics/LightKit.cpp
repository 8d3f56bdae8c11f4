// Light-kit copies and the kit list.
#include "Engine/Graphics/LightKit.h"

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
