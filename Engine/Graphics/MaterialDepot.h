// Graphics::MaterialDepot: decides the order in which everything is drawn.
// Attached effects and materials register with it; when the set changes it
// rebuilds, on the next frame, a key for every shader reference (draws with
// the same shader set-up group together), every effect's pass lookups and one
// draw-order bucket per material pass, sorting all material passes together
// with seven checkpoint markers whose buckets place the special draw-order keys
// of the render loop. The rebuild also makes the graphics programs of the
// materials' pipe set-ups, so that no draw has to.
#pragma once

#include "Engine/Graphics/Effect.h"
#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Graphics/View.h"
#include "Engine/Util/PoolArray.h"
#include "Shared/Container/NodeList.h"

#include <cstdint>

namespace Graphics {

class Scene;

// A shader reference while the keys are made: its effect and its index there.
struct ShaderRefEntry
{
    Effect* effect;
    uint32_t shaderRefKey; // the reference's index in its effect until the key is made

    const Effect::ShaderRef& Ref() const { return effect->shaderList[shaderRefKey]; }
    // Orders references by shader type, then by set-up: for generic shaders the
    // shader id, the three parameter lists and the render mode's states; for
    // others the shader, the effect and the index.
    bool operator<(const ShaderRefEntry& other) const;
};

class MaterialDepot
{
public:
    static constexpr int kCheckpointCount = 7;
    static constexpr int kBufferWords = 75776;

    // Special draw-order keys: a run key at or above kSpecialKeyBase is a marker.
    static constexpr uint32_t kSpecialKeyBase = 0xFC000000;
    static constexpr uint32_t kSpecialSkyStart = 0xFC000200;
    static constexpr uint32_t kSpecialSkyEnd = 0xFC000400;
    static constexpr uint32_t kSpecialTransparent = 0xFC000600; // start of the decals
    static constexpr uint32_t kSpecialDefaultBlend = 0xFC000800; // end of the colour stage
    static constexpr uint32_t kSpecialReceivers = 0xFC000A00;   // end of the decals

    // One material pass (or checkpoint marker) of the bucket sort.
    struct PreprocessEntry
    {
        Material* material; // null for a marker
        int8_t checkPoint;  // -1 for a material pass, else the marker's number
        uint8_t techIndex, lodIndex, featureSet, stageID, passIndex;
        uint8_t shaderHandle; // the reference's index in the effect
        uint8_t layer;        // SpaceLayer, 255 after every layer
        int16_t sortorder;
        uint16_t pad;
        uint16_t passInfoIndex; // the pass's place in its material's lookup
        uint16_t bucketIndex;

        Shader* GetShader() const;
    };

    using SortFunction = void (*)(PreprocessEntry* entries, int count, int first, int last);

    MaterialDepot() = default;

    // Append to the list unless already there; the set is rebuilt next frame.
    void AddMaterial(Material* material);
    void AddEffect(Effect* effect);
    void RemoveMaterial(Material* material);
    void RemoveEffect(Effect* effect);

    // Once a frame from the render loop: rebuilds when an effect or material
    // was attached or detached since the last frame, and re-points the slots
    // of the given scenes at the new lookups.
    void Refresh(Util::PoolArray<Scene*>& scenes);
    // Appends the special references at the buckets of their checkpoints (those
    // whose bucket is 0 are left out).
    void AddSpecialRefs(Util::PoolArray<Space::RenderEntry>& entries) const;

    // Negative: x draws first; 0: the same bucket.
    static int DefaultOrderComparator(const PreprocessEntry& x, const PreprocessEntry& y);
    // Sorts and numbers the buckets from 1.
    static void DefaultSortFunction(PreprocessEntry* entries, int count);

    static MaterialDepot* g_instance;

    SortFunction customSortFunction = nullptr; // replaces the default sort when set
    Util::NodeList<Effect> effects;
    Util::NodeList<Material> materials;
    bool dirty = true;
    uint16_t bucketCheckpoints[kCheckpointCount] = {};
    unsigned bufferUsage = 0, threadStackUsage = 0;
    unsigned maxBufferUsage = 0, maxThreadStackUsage = 0;
    int programsMade = 0; // graphics programs the last rebuild made for its materials
    // Shader-reference keys, effect lookups and material lookups of the last rebuild.
    alignas(16) uint32_t buffer[kBufferWords];

private:
    // Bytes of the buffer at 8-byte alignment, or null (said once) when full.
    void* Take(unsigned bytes);
    void MakeShaderRefKeys();
    void MakeEffectLookups();
    bool SortMaterialPasses();
    void RepointScenes(Util::PoolArray<Scene*>& scenes) const;
    void PreparePrograms(Util::PoolArray<Scene*>& scenes);

    bool bufferFull_ = false;
};

} // namespace Graphics
