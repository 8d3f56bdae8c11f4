// Light kits: the directional lighting a renderable takes from its kit (two
// lights through a look-up texture, two as hardware lights), and the list of
// every kit in use, renumbered each frame so that the viewports can place the
// kits' hardware lights by index. A kit without a look-up texture of its own
// takes the default one, built at start-up from a grey ambient and one grey
// light.
#pragma once

#include "Engine/Graphics/Node.h"
#include "Engine/Graphics/Texture.h"
#include "Engine/Math/Vector.h"

#include <cstdint>

namespace World {
struct LightKitAsset;
}

namespace Graphics {

struct LightKitDefaultTextureData;

class LightKitData
{
public:
    LightKitData() = default;
    // Copies the lighting, not the list links or the index: a kit slot can be
    // refilled while it stays in the list.
    LightKitData& operator=(const LightKitData& other);
    LightKitData(const LightKitData&) = delete;

    // The look-up image's side in texels.
    static constexpr int kLookupSize = 16;

    // The default look-up texture: built when the scene graph starts, attached
    // at render start-up, destroyed (and both globals cleared) at render
    // shutdown, when every kit of the list that took it drops it (the scenes'
    // neutral kits, outside the list, are the scene graph's to clear).
    static void Startup();
    static void RenderStartup();
    static void RenderShutdown();
    static Texture* g_defaultTex;
    static LightKitDefaultTextureData* g_defaultData;

    // Writes the RGBA8 look-up image (kLookupSize a side, the console's tiled
    // layout) of an ambient colour and directional colours 0 (along the
    // columns) and 1 (along the rows): each channel ambient + max(0, n . dir0)
    // colour0 + max(0, n . dir1) colour1 at half scale, alpha 0.
    static void BuildLookupImage(uint8_t* pixels, const float ambient[3], const float color0[3],
                                 const float color1[3]);

    // From a stored kit: light 0's colour and direction as the specular light,
    // the directions of lights 1 to 3 and the colours of lights 2 and 3 (a
    // light's direction is the third row of the rotation of its yaw, pitch and
    // roll, radians); the look-up texture, or the default one when none.
    void Create(const World::LightKitAsset& asset, Texture* lookupTexture);

    // Loads the look-up texture's first object into `map`; nothing without one.
    void EnableLookupTexture(int map) const;
    // Forgets `texture` when it is the look-up: the kit then loads none.
    void DropLookup(const Texture* texture)
    {
        if (lookup == texture)
            lookup = nullptr;
    }
    // The texture matrix that maps a normal n to look-up coordinates
    // s = 0.4375 (n . a) + 0.53125, t = 0.4375 (n . b) + 0.53125.
    static void GetLookupMatrix(float out[3][4], const Math::Vector& a, const Math::Vector& b);

    Math::Vector4 specColor{0, 0, 0, 0};     // colour of directional light 0
    Math::Vector4 specDir{0, 0, 0, 0};       // direction of directional light 0
    Math::Vector4 lookupVec[3] = {};          // directions of directional lights 1-3
    Math::Vector4 lookupColor[2] = {};        // colours of directional lights 2 and 3
    Texture* lookup = nullptr;
    LightKitData* next = nullptr;
    LightKitData* prev = nullptr;
    uint8_t index = 0; // place in the manager's list, renumbered every frame
};

// The default look-up texture's record: its texture object, the tiled 16 x 16
// RGBA8 image and the texture over the object.
struct alignas(32) LightKitDefaultTextureData
{
    GXTexObj wiitex = {};
    alignas(32) uint8_t pixels[LightKitData::kLookupSize * LightKitData::kLookupSize * 4] = {};
    Texture tex;
};

// A light kit as a renderer node: attached, its data is in the kit list.
class LightKit : public Node
{
public:
    LightKit() : Node(T_LightKit) {}

    void Create(const World::LightKitAsset& asset, Texture* lookupTexture) { data.Create(asset, lookupTexture); }
    void RenderAttach() override;
    void RenderDetach() override;

    LightKitData data;
};

class LightKitManager
{
public:
    void AddLightKit(LightKitData* kit);
    void RemoveLightKit(LightKitData* kit);
    // Numbers the kits in list order from 0; returns the count.
    int RefreshLightKitList();
    // DropLookup on every kit of the list.
    void DropLookup(const Texture* texture);

    static LightKitManager* g_instance;

    LightKitData* head = nullptr;
    LightKitData* tail = nullptr;
    uint8_t count = 0;
};

} // namespace Graphics
