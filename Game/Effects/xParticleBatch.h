// The particle batcher: the memory all live particles of a scene are stored in
// (64 blocks of 896 bytes, each registered system owning a chain of them) and
// the once-a-frame pass that updates every system's particles through its
// update callback and turns them into quads through its geometry callback,
// written through the graphics pipe's write-gather port redirected into the
// frame geometry of each active viewport.
#pragma once

#include "Core/x/xMath3.h"
#include "Engine/Math/Matrix.h"
#include "Shared/Assets/BigEndian.h"

#include <cstddef>
#include <cstdint>

struct GXWGPipe;

namespace Graphics {
class Texture;
class Renderable3DTransform;
} // namespace Graphics
namespace World {
class ImmediatePrototypeEntity;
}

// Quads of one frame sorted by distance along the camera's view axis.
struct ParticleSorter
{
    struct SortGroup
    {
        uint16_t index; // first vertex of the quad
        float distF;    // compared by its bits as a signed integer
    };

    int num = 0;
    xVec4 viewPlane = {}; // view axis x, y, z and its offset w
    SortGroup* indexGroups = nullptr;
};

// What a geometry callback fills: quads written through `pipe` (24-byte
// vertices), and four indices per quad at `indices` + `ioffset` + 4k or, with a
// sorter, one sort group per quad.
struct ParticleGeometry
{
    be<uint16_t>* indices = nullptr;
    int ioffset = 0;
    int voffset = 0;
    Graphics::Renderable3DTransform* xform = nullptr;
    ParticleSorter* sorter = nullptr;
    int count = 0; // quads written
    int total = 0; // quads reserved
    GXWGPipe* pipe = nullptr;
};

// The update callback, once per block: writes up to memCount - memStart render
// records from index memStart of outmem, counts them in outVisible, grows the
// bounds and returns the block's new particle count.
using xParticleBatchUpdateFunc = int (*)(int& outVisible, uint8_t* outmem, int memCount, int memStart, uint8_t* mem,
                                         int count, float dt, void* context, float* outBoundLower,
                                         float* outBoundUpper);
// The geometry callback: `count` render records into quads.
using xParticleBatchSetupGeoFunc = void (*)(uint8_t* mem, int count, ParticleGeometry& geom, void* context,
                                            const Math::Matrix43& camMat);

struct xParticleBatchSystem
{
    xParticleBatchUpdateFunc update = nullptr;
    xParticleBatchSetupGeoFunc setupgeo = nullptr;
    void* context = nullptr;
    World::ImmediatePrototypeEntity* entity = nullptr;
    int tempstride = 0; // bytes per render record
    int stride = 0;     // bytes per stored particle
    bool sorted = false;
};

// Where a frame's quads go: the active viewports, and per system and viewport
// the memory of one frame geometry, handed over once written. The game draws
// into immediate geometry of the primary scene; tests into plain memory.
class xParticleBatchTarget
{
public:
    struct View
    {
        Math::Matrix43 camera;
        uint16_t mask; // the viewport's visibility mask, bit 0 cleared
    };
    // One system's draw in one view.
    struct Draw
    {
        World::ImmediatePrototypeEntity* entity;
        Graphics::Texture* overrideTexture;
        int view;
        int quads;
        xVec3 boundLower, boundUpper;
    };

    virtual ~xParticleBatchTarget() = default;
    // The older engine's frame time.
    virtual float FrameTime() = 0;
    // The active viewports (at most `max`).
    virtual int Views(View* out, int max) = 0;
    // Memory for 4 `quads` vertices of 24 bytes and 4 `quads` 16-bit indices;
    // false when the system is not drawn in this view.
    virtual bool Open(const Draw& draw, void** vertices, be<uint16_t>** indices) = 0;
    // The geometry opened last, with `written` quads (at least 1), is drawn.
    virtual void Close(const Draw& draw, int written) = 0;
    // The update frame's memory for the sort groups; null: quads stay unsorted.
    virtual void* SortMemory(size_t bytes) = 0;
};

constexpr int kParticleBatchBlocks = 64;
constexpr int kParticleBatchBlockSize = 896;
constexpr int kParticleBatchMaxSystems = 320;
constexpr int kParticleBatchMaxQuads = 3000;
constexpr int kParticleBatchMaxViews = 4;

void xParticleBatchSceneEnter();
// The scene's batcher is gone (its memory goes with the scene).
void xParticleBatchSceneExit();
void xParticleBatchReset();
int xParticleBatchAddSystem(const xParticleBatchSystem& system);
void xParticleBatchReplaceSystem(int id, const xParticleBatchSystem& system);
void xParticleBatchSetTexture(int id, Graphics::Texture* texture);
float xParticleBatchRequest(int id, float count, int maxBlocks);
int xParticleBatchEmit(int id, int count, uint8_t** first);
void xParticleBatchPreload(int id, float dt);
void xParticleBatchPreRender();
// The same pass into another target (tests).
void xParticleBatchPreRender(xParticleBatchTarget& target);
// The target of xParticleBatchPreRender() (null: the game's).
void xParticleBatchSetTarget(xParticleBatchTarget* target);

// What the state dump and tests read.
struct xParticleBatchStats
{
    int freeBlocks;
    int systems;
    int lastQuads[kParticleBatchMaxViews]; // per view, last frame
    int lastParticles;
};
xParticleBatchStats xParticleBatchGetStats();
// A system's blocks and live particles; false for an unknown id.
bool xParticleBatchSystemInfo(int id, int& blocks, int& units, int& unitsPerBlock);
// The particle counts of a system's blocks, chain order.
int xParticleBatchBlockCounts(int id, int* out, int max);
