// Memory tags and heap names: every allocation names both. The heap uses the tag to choose an
// arena; the lookup tables give each tag a display name and a department, and
// the trackers carry those tables for diagnostics.
#pragma once

#include "Engine/System/CriticalSection.h"

#include <cstdio>

enum eMemMgrTag : int
{
    eMemMgrTag_2D,
    eMemMgrTag_Anim,
    eMemMgrTag_Attack,
    eMemMgrTag_Audio,
    eMemMgrTag_Camera,
    eMemMgrTag_Curve,
    eMemMgrTag_Cinematic,
    eMemMgrTag_ContextObjs,
    eMemMgrTag_Destructible,
    eMemMgrTag_Debug,
    eMemMgrTag_DebugTweak,
    eMemMgrTag_Decal,
    eMemMgrTag_Factory,
    eMemMgrTag_FMV,
    eMemMgrTag_FXRibbon,
    eMemMgrTag_Enemy,
    eMemMgrTag_EntityMisc, // 16
    eMemMgrTag_HierarchyBound,
    eMemMgrTag_Havok, // 18
    eMemMgrTag_HUD,
    eMemMgrTag_Light,
    eMemMgrTag_Model,
    eMemMgrTag_Movable,
    eMemMgrTag_MovePoint,
    eMemMgrTag_EntityTrigger,
    eMemMgrTag_OrdArrayMgr,
    eMemMgrTag_Packer,
    eMemMgrTag_Particle,
    eMemMgrTag_Physics,
    eMemMgrTag_Player,
    eMemMgrTag_Projectile,
    eMemMgrTag_RealTimeUpdate,
    eMemMgrTag_SaveLoad,
    eMemMgrTag_Scene,
    eMemMgrTag_Serializer,
    eMemMgrTag_Shadow, // 35
    eMemMgrTag_Spline,
    eMemMgrTag_Subtitle,
    eMemMgrTag_Texture,
    eMemMgrTag_Trigger,
    eMemMgrTag_UI,
    eMemMgrTag_UpdateCullMgr,
    eMemMgrTag_Shrapnel,
    eMemMgrTag_PlayerFX,
    eMemMgrTag_Checkpoint,
    eMemMgrTag_Volume,
    eMemMgrTag_BufferAllocation, // 46
    eMemMgrTag_IO,               // 47
    eMemMgrTag_Graphics,         // 48
    eMemMgrTag_Utils,
    eMemMgrTag_Builders,
    eMemMgrTag_World,
    eMemMgrTag_EntBlobs,
    eMemMgrTag_EntBlobsAnim,
    eMemMgrTag_EntShaders,
    eMemMgrTag_UnknownEnt,
    eMemMgrTag_BasicEnt,
    eMemMgrTag_TextureEnt,
    eMemMgrTag_StaticGeoEnt,
    eMemMgrTag_VertexDeclEnt,
    eMemMgrTag_Immediate,
    eMemMgrTag_SkinGeoEnt,
    eMemMgrTag_RenderModeEnt,
    eMemMgrTag_MaterialEnt,
    eMemMgrTag_EffectEnt,
    eMemMgrTag_GeometryEnt,
    eMemMgrTag_RawBlobEnt,
    eMemMgrTag_System, // 67
    eMemMgrTag_AssetManager,
    eMemMgrTag_EntityManager,
    eMemMgrTag_xOGEntity,
    eMemMgrTag_xOGEntModel, // 71
    eMemMgrTag_zMainOGMod,  // 72
    eMemMgrTag_SageEditor,
    eMemMgrTag_3rdPartyLibs, // 74
    eMemMgrTag_FXScript,
    eMemMgrTag_POW,
    eMemMgrTag_Piggybank,
    eMemMgrTag_ExceptionHandler,
    eMemMgrTag_FastMemAssets,
    eMemMgrTag_Scaleform,
    eMemMgrTag_Strings,
    eMemMgrTag_RomFont,
    eMemMgrTag_ShadowAndHDRShared, // 83
    eMemMgrTag_AI,
    eMemMgrTag_AI_BT,
    eMemMgrTag_AI_Player,
    eMemMgrTag_AI_Search,
    eMemMgrTag_AI_BlackBoard,
    eMemMgrTag_AI_Depot,
    eMemMgrTag_AI_Scheduler,
    eMemMgrTag_AI_Biplanes,
    eMemMgrTag_LaserTurret,
    eMemMgrTag_CollectibleSpawner,
    eMemMgrTag_ObjectGenerator,
    eMemMgrTag_NeoDrive,
    eMemMgrTag_MoveToPlayer,
    eMemMgrTag_JawFlapper,
    eMemMgrTag_ElectricArc,
    eMemMgrTag_Networking,
    eMemMgrTag_xMemStatic,
    eMemMgrTag_RVLFaceLib,
    eMemMgrTag_KR27_Undo, // 102
    eMemMgrTag_NumTags    // 103
};

namespace Memory {

// Which global heap an allocation asks for.
enum GlobalHeapEnum : int
{
    GlobalHeap = 0,          // the tag chooses
    GlobalHeapMain = 1,      // MEM1 first
    GlobalHeapSecondary = 2, // MEM2 first
    GlobalHeapDefault = 2,
};

enum DeptTag : int
{
    DeptTag_Anim,
    DeptTag_Art,
    DeptTag_Design,
    DeptTag_Prog,
    DeptTag_Other,
    DeptTag_NumDepts
};

struct TagLookup
{
    eMemMgrTag tagID;
    DeptTag deptID;
    const char* tagNameString;
};

struct DeptLookup
{
    DeptTag deptID;
    const char* deptNameString;
    int maxMem;               // bytes a department may use
    unsigned int throwAssert; // 1: exceeding maxMem is an error
};

// One row per tag and per department. A tracker's construction sorts them so
// that row i describes id i.
extern TagLookup TagLookupTable[eMemMgrTag_NumTags];
extern DeptLookup DeptLookupTable[DeptTag_NumDepts];

// Bytes per tag and department of one global heap. Nothing reports to the
// trackers yet; they carry the lookup tables for diagnostics.
struct MemTracker
{
    explicit MemTracker(int totalSize);
    ~MemTracker();
    MemTracker(const MemTracker&) = delete;
    MemTracker& operator=(const MemTracker&) = delete;

    int totalSize;
    int sizePerTag[eMemMgrTag_NumTags];
    int sizePerDept[DeptTag_NumDepts];
    FILE* trckLog = nullptr;
    unsigned int tagStack[8]; // pushed tags; eMemMgrTag_NumTags for none
    char logFileName[2048];
    int topLine = 0;
    System::CriticalSection trackerMutex;
};

extern MemTracker globalHeapTrackerMain;
extern MemTracker globalHeapTrackerSecondary;

// The secondary heap's tracker for GlobalHeapSecondary, else the main one.
MemTracker& GetGlobalHeapTracker(GlobalHeapEnum heap);

} // namespace Memory
