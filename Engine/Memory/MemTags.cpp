// The tag and department lookup tables and the heap trackers.
#include "Engine/Memory/MemTags.h"

#include <algorithm>
#include <cstring>

namespace Memory {

// The stored order lists tags 64, 61, 62, 63 in rows 61 to 64; the trackers
// sort the table by id before anything reads it.
TagLookup TagLookupTable[eMemMgrTag_NumTags] = {
    {eMemMgrTag_2D, DeptTag_Art, "2D"},
    {eMemMgrTag_Anim, DeptTag_Anim, "Animation"},
    {eMemMgrTag_Attack, DeptTag_Design, "Attack"},
    {eMemMgrTag_Audio, DeptTag_Prog, "Audio"},
    {eMemMgrTag_Camera, DeptTag_Design, "Camera"},
    {eMemMgrTag_Curve, DeptTag_Anim, "Curve"},
    {eMemMgrTag_Cinematic, DeptTag_Anim, "Cinematic"},
    {eMemMgrTag_ContextObjs, DeptTag_Design, "Context Objects"},
    {eMemMgrTag_Destructible, DeptTag_Design, "Destructible"},
    {eMemMgrTag_Debug, DeptTag_Prog, "Debug"},
    {eMemMgrTag_DebugTweak, DeptTag_Prog, "Debug Tweak"},
    {eMemMgrTag_Decal, DeptTag_Art, "Decal"},
    {eMemMgrTag_Factory, DeptTag_Prog, "Factory"},
    {eMemMgrTag_FMV, DeptTag_Art, "FMV"},
    {eMemMgrTag_FXRibbon, DeptTag_Art, "FX Ribbon"},
    {eMemMgrTag_Enemy, DeptTag_Design, "Enemy"},
    {eMemMgrTag_EntityMisc, DeptTag_Prog, "Managed Entity Buffer"},
    {eMemMgrTag_HierarchyBound, DeptTag_Prog, "Hierarchy Bound"},
    {eMemMgrTag_Havok, DeptTag_Prog, "Havok"},
    {eMemMgrTag_HUD, DeptTag_Art, "HUD"},
    {eMemMgrTag_Light, DeptTag_Art, "Light"},
    {eMemMgrTag_Model, DeptTag_Art, "Model"},
    {eMemMgrTag_Movable, DeptTag_Design, "Movable"},
    {eMemMgrTag_MovePoint, DeptTag_Design, "Move Point"},
    {eMemMgrTag_EntityTrigger, DeptTag_Design, "Entity Trigger"},
    {eMemMgrTag_OrdArrayMgr, DeptTag_Prog, "Ordered Array Manager"},
    {eMemMgrTag_Packer, DeptTag_Prog, "Packer"},
    {eMemMgrTag_Particle, DeptTag_Art, "Particle"},
    {eMemMgrTag_Physics, DeptTag_Prog, "Physics"},
    {eMemMgrTag_Player, DeptTag_Design, "Player"},
    {eMemMgrTag_Projectile, DeptTag_Design, "Projectile"},
    {eMemMgrTag_RealTimeUpdate, DeptTag_Prog, "Real Time Update"},
    {eMemMgrTag_SaveLoad, DeptTag_Prog, "Save Load"},
    {eMemMgrTag_Scene, DeptTag_Prog, "Scene"},
    {eMemMgrTag_Serializer, DeptTag_Prog, "Serializer"},
    {eMemMgrTag_Shadow, DeptTag_Art, "Shadow"},
    {eMemMgrTag_Spline, DeptTag_Design, "Spline"},
    {eMemMgrTag_Subtitle, DeptTag_Design, "Subtitle"},
    {eMemMgrTag_Texture, DeptTag_Art, "Texture"},
    {eMemMgrTag_Trigger, DeptTag_Design, "Trigger"},
    {eMemMgrTag_UI, DeptTag_Art, "UI"},
    {eMemMgrTag_UpdateCullMgr, DeptTag_Prog, "Update Cull Manager"},
    {eMemMgrTag_Shrapnel, DeptTag_Art, "Shrapnel"},
    {eMemMgrTag_PlayerFX, DeptTag_Art, "Player FX"},
    {eMemMgrTag_Checkpoint, DeptTag_Design, "Checkpoint"},
    {eMemMgrTag_Volume, DeptTag_Design, "Volume"},
    {eMemMgrTag_BufferAllocation, DeptTag_Prog, "Buffer Allocation"},
    {eMemMgrTag_IO, DeptTag_Prog, "IO"},
    {eMemMgrTag_Graphics, DeptTag_Prog, "Graphics"},
    {eMemMgrTag_Utils, DeptTag_Prog, "Utilities"},
    {eMemMgrTag_Builders, DeptTag_Prog, "Builders"},
    {eMemMgrTag_World, DeptTag_Prog, "World"},
    {eMemMgrTag_EntBlobs, DeptTag_Prog, "Entity Blobs"},
    {eMemMgrTag_EntBlobsAnim, DeptTag_Anim, "Entity Blobs Animation"},
    {eMemMgrTag_EntShaders, DeptTag_Art, "Entity Shaders"},
    {eMemMgrTag_UnknownEnt, DeptTag_Other, "Unknown Entity"},
    {eMemMgrTag_BasicEnt, DeptTag_Prog, "Basic Entity"},
    {eMemMgrTag_TextureEnt, DeptTag_Art, "Texture Entity"},
    {eMemMgrTag_StaticGeoEnt, DeptTag_Art, "Static Geometry Entity"},
    {eMemMgrTag_VertexDeclEnt, DeptTag_Art, "Vertex Declaration Entity"},
    {eMemMgrTag_Immediate, DeptTag_Prog, "Immediate"},
    {eMemMgrTag_EffectEnt, DeptTag_Art, "Effect Entity"},
    {eMemMgrTag_SkinGeoEnt, DeptTag_Art, "Skin Geometry Entity"},
    {eMemMgrTag_RenderModeEnt, DeptTag_Art, "Render Mode Entity"},
    {eMemMgrTag_MaterialEnt, DeptTag_Art, "Material Entity"},
    {eMemMgrTag_GeometryEnt, DeptTag_Art, "Geometry Entity"},
    {eMemMgrTag_RawBlobEnt, DeptTag_Prog, "Raw Blob Entity"},
    {eMemMgrTag_System, DeptTag_Prog, "System"},
    {eMemMgrTag_AssetManager, DeptTag_Prog, "Asset Manager"},
    {eMemMgrTag_EntityManager, DeptTag_Prog, "Entity Manager"},
    {eMemMgrTag_xOGEntity, DeptTag_Prog, "Older Engine Entity"},
    {eMemMgrTag_xOGEntModel, DeptTag_Art, "Older Engine Entity Model"},
    {eMemMgrTag_zMainOGMod, DeptTag_Prog, "Older Engine Module"},
    {eMemMgrTag_SageEditor, DeptTag_Other, "Sage Editor"},
    {eMemMgrTag_3rdPartyLibs, DeptTag_Other, "3rd Party Libraries"},
    {eMemMgrTag_FXScript, DeptTag_Art, "FX Script"},
    {eMemMgrTag_POW, DeptTag_Design, "POW"},
    {eMemMgrTag_Piggybank, DeptTag_Design, "Piggybank"},
    {eMemMgrTag_ExceptionHandler, DeptTag_Prog, "Exception Handler"},
    {eMemMgrTag_FastMemAssets, DeptTag_Prog, "Fast Memory Assets"},
    {eMemMgrTag_Scaleform, DeptTag_Art, "Scaleform"},
    {eMemMgrTag_Strings, DeptTag_Prog, "Strings"},
    {eMemMgrTag_RomFont, DeptTag_Prog, "ROM Font"},
    {eMemMgrTag_ShadowAndHDRShared, DeptTag_Art, "Shadow And HDR Shared"},
    {eMemMgrTag_AI, DeptTag_Design, "AI"},
    {eMemMgrTag_AI_BT, DeptTag_Design, "AI Behaviour Tree"},
    {eMemMgrTag_AI_Player, DeptTag_Design, "AI Player"},
    {eMemMgrTag_AI_Search, DeptTag_Design, "AI Search"},
    {eMemMgrTag_AI_BlackBoard, DeptTag_Design, "AI Blackboard"},
    {eMemMgrTag_AI_Depot, DeptTag_Design, "AI Depot"},
    {eMemMgrTag_AI_Scheduler, DeptTag_Design, "AI Scheduler"},
    {eMemMgrTag_AI_Biplanes, DeptTag_Design, "AI Biplanes"},
    {eMemMgrTag_LaserTurret, DeptTag_Design, "Laser Turret"},
    {eMemMgrTag_CollectibleSpawner, DeptTag_Design, "Collectible Spawner"},
    {eMemMgrTag_ObjectGenerator, DeptTag_Design, "Object Generator"},
    {eMemMgrTag_NeoDrive, DeptTag_Design, "NeoDrive"},
    {eMemMgrTag_MoveToPlayer, DeptTag_Design, "Move To Player"},
    {eMemMgrTag_JawFlapper, DeptTag_Anim, "Jaw Flapper"},
    {eMemMgrTag_ElectricArc, DeptTag_Art, "Electric Arc"},
    {eMemMgrTag_Networking, DeptTag_Prog, "Networking"},
    {eMemMgrTag_xMemStatic, DeptTag_Other, "*xMemStatic"},
    {eMemMgrTag_RVLFaceLib, DeptTag_Other, "Face Library"},
    {eMemMgrTag_KR27_Undo, DeptTag_Other, "Undo"},
};

// The constructor indexes this table by department id once it is sorted, so there must be exactly
// one row for each id below DeptTag_NumDepts. The rows may be listed in whatever order reads best.
// The maxMem values stored here are only a start: the constructor overwrites those from
// DeptTag_Anim to DeptTag_Prog.
DeptLookup DeptLookupTable[DeptTag_NumDepts] = {
    {DeptTag_Anim, "Animation Dept", 0, 1},
    {DeptTag_Art, "Art Dept", 0, 1},
    {DeptTag_Design, "Design Dept", 0, 1},
    {DeptTag_Prog, "Programming Dept", 0, 1},
    {DeptTag_Other, "Other Allocations", 0, 1},
};

// The argument only fills totalSize and is independent of the arena sizes: 0xBC0000 is 12,320,768,
// while MEM1 is 256 MiB by default. GlobalHeaps hands this tracker to the small-block pools. Both
// trackers stay below the two tables because definitions in one source file are initialised in
// order, and the constructor rewrites those tables.
MemTracker globalHeapTrackerMain(0xBC0000);
// Constructing this second tracker sorts the shared tables again and sets the same limits, which
// leaves them as the first one did.
MemTracker globalHeapTrackerSecondary(17858512);

// Besides its own totals, a tracker prepares the global lookup tables, so creating one anywhere
// touches data that all trackers share. The sorts take no lock: create trackers before other
// threads read the tables.
MemTracker::MemTracker(int total) : totalSize(total), logFileName()
{
    std::fill(std::begin(sizePerTag), std::end(sizePerTag), 0);
    std::fill(std::begin(sizePerDept), std::end(sizePerDept), 0);
    // After this a tag's id is also its row number. In the stored order TagLookupTable[61] would
    // give the row of tag 64; sorted, rows 61 to 64 hold tags 61 to 64. This needs one row per
    // tag: a forgotten one would leave a zero-filled row at the end, which sorts to the front and
    // moves each row between tag 0 and the forgotten id up by one.
    std::sort(std::begin(TagLookupTable), std::end(TagLookupTable),
              [](const TagLookup& a, const TagLookup& b) { return a.tagID < b.tagID; });
    // This must come before the loop below, which uses the department id as the row number.
    std::sort(std::begin(DeptLookupTable), std::end(DeptLookupTable),
              [](const DeptLookup& a, const DeptLookup& b) { return a.deptID < b.deptID; });
    // The loop relies on the ids from DeptTag_Anim to DeptTag_Prog being consecutive.
    // DeptTag_Other is not named in the range, and a department whose id lies above DeptTag_Prog
    // keeps the maxMem from its table row.
    for (int d = DeptTag_Anim; d <= DeptTag_Prog; ++d)
        DeptLookupTable[d].maxMem = 1000000;
    // eMemMgrTag_NumTags is one past the last tag, so it marks a slot that holds no tag; 0 could
    // not, being a tag id itself. Test for it before using a slot as an index, since
    // TagLookupTable ends at eMemMgrTag_NumTags - 1.
    std::fill(std::begin(tagStack), std::end(tagStack), static_cast<unsigned int>(eMemMgrTag_NumTags));
    // Nothing above takes this lock, so it can be set up last. It uses the plain Init, not the
    // InitBiased with which the heap wrappers favour a single thread.
    trackerMutex.Init();
}

MemTracker::~MemTracker()
{
    // A tracker without a log has a null trckLog, which fclose must not be given. Closing also
    // writes out whatever the stream still buffers.
    if (trckLog)
        std::fclose(trckLog);
}

// The result refers to one of the two global trackers, so the caller must not delete it.
MemTracker& GetGlobalHeapTracker(GlobalHeapEnum heap)
{
    // Any value other than GlobalHeapSecondary gives the main tracker, as in
    // GlobalHeaps::WrapperFor. That includes GlobalHeap, because no tag is known here: a
    // GlobalHeap request tagged eMemMgrTag_Audio is routed to the secondary heap, yet this returns
    // the main tracker. Pass the heap through GlobalHeaps::ResolveHeap first when the tag should
    // decide.
    return heap == GlobalHeapSecondary ? globalHeapTrackerSecondary : globalHeapTrackerMain;
}

} // namespace Memory
