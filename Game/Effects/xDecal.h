// The decal store: the scene's projected decals, flat textured patches
// projected along an axis onto the level geometry (or onto one model's static
// mesh), clipped to a box, kept for a lifetime, animated as a flip-book,
// coloured and scaled by a curve and drawn every frame as immediate geometry.
// At most 192 decals live at once, each with one geometry block of at most 48
// vertices; all state is file-static and per scene.
#pragma once

#include "Core/x/xMath.h"
#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"
#include "Core/x/xOGModelHandle.h"
#include "Game/Effects/xScreenFade.h"
#include "Engine/Entities/ImmediateGeometry.h"

#include <cstdint>

class xEnt;
namespace World {
class ImmediatePrototypeEntity;
class xOGModel;
} // namespace World


namespace xDecal {

constexpr int kMaxDecals = 192;
constexpr int kMaxVerts = 48;
// Room for a model decal's 128 triangles.
constexpr int kMaxTriangles = 128;
constexpr int kMaxIndices = 3 * kMaxTriangles;

// Recipe flags.
enum : uint16_t
{
    FLAG_CURVE_COLOR = 0x1,
    FLAG_CURVE_SCALE = 0x2,
    FLAG_ONE_FRAME = 0x8,
    FLAG_ANIMATED = 0x10,
    FLAG_HIDDEN = 0x20,
    FLAG_RANDOM_START = 0x40,
    FLAG_RANDOM_ROTATION = 0x80,
    FLAG_LOCKED_VARIATION = 0x100,
};

// Projection targets of emit.
enum : int
{
    WHERE_PLAYERS = 0x10,
    WHERE_LEVEL = 0x40,
};

// The recipe of one kind of decal.
struct emit_context
{
    float life = 0.0f;
    float max_dist = 0.0f; // projection depth
    World::ImmediatePrototypeEntity* entity = nullptr;
    xVec2 size{};
    xVec2 sizeVariation{};
    xVec2 uv[2]{}; // at the box's +x/+y corner, at its -x/-y corner
    uint32_t animRows = 0, animCols = 0;
    float fps = 0.0f;
    float animTime = 0.0f; // 0: the whole life; else the frame reached then is held
    uint16_t flags = 0;
    // Over the decal's life, per node: red, green, blue, alpha, scale x, scale y.
    xResponseCurve* curve = nullptr;

    // The randomised width and height.
    void GetSize(xVec2& out) const;
};

// The geometry of one decal.
struct immediate_mode_data
{
    xVec3 vert[kMaxVerts];
    xVec2 uv[kMaxVerts];
    xVec3 norm[kMaxVerts];
    uint16_t index[kMaxIndices];
    int vert_size = 0, index_size = 0;
    immediate_mode_data* next = nullptr;
};

// The texture transform: tu = pos.x + right.x u + up.x v, tv = pos.y + right.y u + up.y v.
struct uv_matrix
{
    xVec2 right, up, pos;
};

struct decal_instance
{
    emit_context ec;
    float age = 0.0f;
    float animation_age = 0.0f;
    float age_rate = 1.0f;
    xEnt* driver_ent = nullptr;
    World::xOGModelRefPtr modelRef; // weak reference to the model (model decals)
    World::xOGModel* origModel = nullptr;
    const xMat4x3* driver = nullptr;
    float time_start = 0.0f, time_scale = 0.0f;
    xColor color{255, 255, 255, 255};
    uv_matrix uvmat{};
    int startFrame = 0;
    int lastFrame = 0;
    float conv_translation = 0.0f;
    immediate_mode_data* immediate = nullptr;
};

// Draws the decals of one frame (the game's writes immediate geometry; tests
// record).
class xDecalTarget
{
public:
    virtual ~xDecalTarget() = default;
    virtual void Draw(const decal_instance& decal) = 0;
};
// The target draws go to (null: the game's).
void set_target(xDecalTarget* target);

void scene_enter();
void reset();
void scene_exit();
void update(float dt);
void render_all();

// Emits a decal placed by `mat` (pos: projection origin, at: projection
// direction): onto the level geometry (WHERE_LEVEL, whose decal is returned)
// and onto every shown player's model (WHERE_PLAYERS).
decal_instance* emit(const emit_context& ec, const xMat4x3& mat, int where, const xMat4x3* driver);
decal_instance* emit_env(const emit_context& ec, const xMat4x3& mat, const xMat4x3* driver);
// Onto a model while its flag bit 0 is set; `ent` carries the decal (it is
// drawn only while that entity's flag bit 0 is set).
void emit_ent(const emit_context& ec, const xMat4x3& mat, World::xOGModelRef& model, xEnt* ent);
// Onto the static mesh of `model` placed by `modelMat` (which the decal then
// follows); it goes when the model is replaced.
void emit_model(const emit_context& ec, const xMat4x3& mat, World::xOGModelRef* model, const xMat4x3* modelMat,
                xEnt* ent);
// An environment decal cut from the given world triangles (three corners each)
// instead of the level geometry's.
decal_instance* emit_triangles(const emit_context& ec, const xMat4x3& mat, const xVec3* world, int triangles,
                               const xMat4x3* driver);

// The live decals, in slot order.
int live_count();
const decal_instance* live(int i);
int free_blocks();

// The vertex `i` of a decal as drawn with the decal layout (tv flipped).
void write_vertex(const decal_instance& decal, int i, Sext::DecalVertex& out);

} // namespace xDecal
