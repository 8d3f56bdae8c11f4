// Trail ribbons: a textured strip that follows a moving point. Each emission
// adds a joint (a position and a normal stamped with the ribbon's clock),
// joints age out after the configured life (the tail slides so that the strip
// is exactly that old), and each frame the strip is rebuilt as a Catmull-Rom
// curve through the live joints, coloured and widened by a curve over each
// joint's age. At most 32 ribbons are active in a scene, their joints in one
// shared allocator of 128 blocks of 64; the pool lends 128 ribbon handles.
#pragma once

#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"
#include "Game/Effects/xScreenFade.h"

#include <cstdint>
#include <vector>

namespace World {
class ImmediatePrototypeEntity;
}

namespace FX::Ribbon {

struct curve_node
{
    float time; // fraction of a joint's life
    xColor color;
    float scale; // width multiplier
};

class xFXRibbon
{
public:
    static constexpr int kMaxActive = 32;
    static constexpr int kJointsPerBlock = 64;
    static constexpr int kMaxBlocks = 128;
    static constexpr uint32_t kUnborn = 0xFFFFFFFFu;

    struct config_type
    {
        float width = 1.0f;
        float life_time = 1.0f;
        int flags = 0; // bits 0-1 texture mode (bit 0: stretched); 0x10 scroll; 0x20 flip-book
        const curve_node* curve = nullptr;
        int curve_size = 0;
        uint64_t entity = 0; // the immediate model
        xVec2 mUVanim{};
        struct
        {
            float fps = 0.0f, rows = 0.0f, cols = 0.0f;
        } mTexAnim;
    };
    enum : int
    {
        FLAG_STRETCHED = 0x1,
        FLAG_SCROLL = 0x10,
        FLAG_FLIPBOOK = 0x20,
    };

    struct joint_data
    {
        uint32_t born; // clock at birth, or kUnborn until the first draw
        xVec3 loc;
        xVec3 norm; // the strip's cross direction
    };

    // A queue of joints, newest at the front, in blocks of the shared allocator.
    struct tier_queue
    {
        uint32_t first = 0; // queue position of the newest joint
        uint32_t count = 0;
        joint_data* blocks[kMaxBlocks] = {};
    };

    struct activity_data
    {
        xFXRibbon* owner = nullptr;
        activity_data** position = nullptr;
        tier_queue joints;
        int curve_index = 0;
        float ilife = 0.0f;
        uint32_t mtime = 0; // milliseconds
        uint32_t mlife = 0; // milliseconds
        bool mFadeOut = false;
        bool mExtendMode = false;
        float currentFrame = 0.0f;
        float alphaModifier = 1.0f;
        float texture_offset = 0.0f, texture_increment_scale = 1.0f;
        World::ImmediatePrototypeEntity* entity = nullptr;
    };

    // One cross-section's vertex of a drawn strip.
    struct strip_vertex
    {
        xVec3 pos;
        xColor color;
        float tu, tv;
    };
    // What a drawn strip is handed to (the game's writes immediate geometry).
    class target
    {
    public:
        virtual ~target() = default;
        virtual void Draw(const xFXRibbon& ribbon, const std::vector<strip_vertex>& verts,
                          const std::vector<uint16_t>& indices) = 0;
    };
    static void set_target(target* t);

    static void scene_enter();
    // Every active ribbon cleared: no handle keeps a record past the scene.
    static void scene_exit();
    static void update_all(float dt);
    static int active_count();
    // The owner of active record i (0 to active_count() - 1) and that record's number.
    static const xFXRibbon* active_at(int i);
    static int record_number(const activity_data* record);
    static int free_blocks();

    void create();
    static void load_default_config(config_type& cfg);
    void set_config(const config_type* config);
    bool insert(const xVec3& loc, const xVec3& norm, int = 0);
    bool insert(const xVec3& loc, int = 0);
    void activate();
    void deactivate();
    void clear();
    void Reset();
    void StartFade();
    void update(float dt);
    void render();
    float time_remaining() const;
    int size() const;
    bool empty() const;
    // Joint i from the newest (0) to the oldest (size() - 1).
    const joint_data& joint(int i) const;

    activity_data* act = nullptr;
    const config_type* cfg = nullptr;

private:
    bool add_joint(const xVec3& loc);
    joint_data& at(int i);
    void eval_joint(const joint_data& j, xColor& color, float& scale);
    void refresh_joint(int i);
};

// The pool of 128 handles, each with its own default configuration.
void zFXRibbonPoolInit();
xFXRibbon* zFXRibbonPoolNew();
void zFXRibbonPoolDelete(xFXRibbon*& ribbon);
void zFXRibbonPool_SceneReset();
// Handle i of the pool and whether it is lent out.
xFXRibbon* zFXRibbonPoolAt(int i);
bool zFXRibbonPoolInUse(int i);
constexpr int kRibbonPoolSize = 128;

} // namespace FX::Ribbon
