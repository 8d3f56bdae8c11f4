// What an NPC is made of, per kind: the static registry of NPC types and NPC
// group types. A type names the function that allocates its NPC class, the
// run-time type of its records, the animation-set type whose shared table it
// fills, whether its NPCs have a body, and the creators of the components its
// NPCs get at each activation. Types register themselves at program start, one
// row each; an empty row answers the default type, which makes nothing.
#pragma once

#include "Engine/Memory/Factory.h"

#include <cstdint>

class zNPCBase;
class zNPCCombat;
class zNPCComponent;
class zNPCGroupBase;
class zNPCLogic;
class zNPCPerception;
class zNPCQuickTimeCombat;
class zNPCSteering;
struct xAnimTable;
namespace World {
class EntityHandleBase;
}

enum eNPCType : int32_t
{
    eNPCType_Unknown = -1,
    eNPCType_AnimViewer = 0,
    eNPCType_NPCGeneric = 1,
    eNPCType_GenericSpawner = 2,
    eNPCType_QVGeneric = 3,
    eNPCType_QXGeneric = 4,
    eNPCType_GenericSwarm = 5,
    eNPCTypeCount = 28,
};

enum eNPCGroupType : int32_t
{
    eNPCGroupType_Unknown = -1,
    eNPCGroupType_Circle = 0,
    eNPCGroupType_SpaceInvaders = 1,
    eNPCGroupTypeCount = 2,
};

// Animation-set types (AnimSetType) of the registered NPC types.
enum : uint32_t
{
    NPC_TYPE_ANIMVIEWER = 8,
    NPC_TYPE_SWARMER = 14,
    NPC_TYPE_QV_GENERIC = 18,
    NPC_TYPE_QX_GENERIC = 19,
    NPC_TYPE_GENERIC = 20,
};

class zNPCType
{
public:
    using AllocateFn = zNPCBase* (*)(World::EntityHandleBase* handle);

    zNPCType() = default;
    zNPCType(eNPCType type, uint32_t animSet, const char* name, AllocateFn allocate, uint32_t tid)
    {
        Setup(type, animSet, name, allocate, tid);
    }
    virtual ~zNPCType() = default;

    // The identity; no body and no creators until InitTypeParameters.
    void Setup(eNPCType type, uint32_t animSet, const char* name, AllocateFn allocate, uint32_t tid);

    // Fills the shared table of one of the type's animation sets with the
    // type's states (the NPC manager adds "ERROR"); nothing by default.
    virtual void CreateAnimTable(xAnimTable* /*table*/) {}
    // Once, at the NPC manager's preparation: the body and the creators.
    virtual void InitTypeParameters() {}
    // The scene phases, passed on by the NPC manager; nothing by default.
    virtual void ScenePrepare() {}
    virtual void SceneFinish() {}
    virtual void SceneInit() {}
    virtual void ScenePostInit() {}
    virtual void SceneSetup() {}
    virtual void ScenePostSetup() {}
    virtual void SceneReset() {}
    virtual void SceneExit() {}

    eNPCType npcTypeEnum = eNPCType_Unknown;
    uint32_t animSetType = 0;
    const char* typeName = "";
    AllocateFn allocateNPCFunction = nullptr;
    uint32_t npcTID_ID = 0; // run-time type of the type's records
    bool hasEntity = false;
    // Null: the type's NPCs have no such component. The effect and extra-model
    // components are made as their base, zNPCComponent.
    Memory::CreatorI<zNPCLogic>* logicCreator = nullptr;
    Memory::CreatorI<zNPCSteering>* steeringCreator = nullptr;
    Memory::CreatorI<zNPCPerception>* perceptionCreator = nullptr;
    Memory::CreatorI<zNPCCombat>* combatCreator = nullptr;
    Memory::CreatorI<zNPCQuickTimeCombat>* quickTimeCombatCreator = nullptr;
    Memory::CreatorI<zNPCComponent>* fxCreator = nullptr;
    Memory::CreatorI<zNPCComponent>* extraModelCreator[2] = {};
};

class zNPCGroupType
{
public:
    using AllocateFn = zNPCGroupBase* (*)(World::EntityHandleBase* handle);

    zNPCGroupType() = default;
    virtual ~zNPCGroupType() = default;

    void Setup(eNPCGroupType type, AllocateFn allocate, uint32_t tid);

    // Module preparation and the scene phases; nothing in every group type.
    virtual void InitTypeParameters() {}
    virtual void ScenePrepare() {}
    virtual void SceneFinish() {}
    virtual void SceneInit() {}
    virtual void ScenePostInit() {}
    virtual void SceneSetup() {}
    virtual void ScenePostSetup() {}
    virtual void SceneReset() {}
    virtual void SceneExit() {}

    eNPCGroupType npcGroupTypeEnum = eNPCGroupType_Unknown;
    AllocateFn allocateNPCGroupFunction = nullptr;
    uint32_t npcGroupTID_ID = 0;
};

class zNPCRegistry
{
public:
    // The type of row i, or the default type for an empty row or an i outside
    // the rows.
    static zNPCType* GetNPCType(unsigned int i);
    static zNPCGroupType* GetNPCGroupType(unsigned int i);
    // The first row whose run-time type is `tid`; the default type when none.
    static zNPCType* FindNPCTypeByTID(uint32_t tid);
    static zNPCGroupType* FindNPCGroupTypeByTID(uint32_t tid);
    // Every type in row order (the default type for empty rows), then every
    // group type.
    template <class F, class G>
    static void ForEachType(F&& f, G&& g)
    {
        for (unsigned i = 0; i < eNPCTypeCount; ++i)
            f(*GetNPCType(i));
        for (unsigned i = 0; i < eNPCGroupTypeCount; ++i)
            g(*GetNPCGroupType(i));
    }

    static zNPCType* npcTypes[eNPCTypeCount];
    static zNPCGroupType* npcGroupTypes[eNPCGroupTypeCount];
    static zNPCType npcDefaultType;
    static zNPCGroupType npcGroupDefaultType;
};

// A static object registers a type in its row at program start: Setup, then
// the row when the enum is a row's (0 to 27; for groups 0 and 1).
struct zNPCTypeRegistration
{
    zNPCTypeRegistration(zNPCType& type, eNPCType e, uint32_t animSet, const char* name, zNPCType::AllocateFn allocate,
                         uint32_t tid);
};

struct zNPCGroupTypeRegistration
{
    zNPCGroupTypeRegistration(zNPCGroupType& type, eNPCGroupType e, zNPCGroupType::AllocateFn allocate, uint32_t tid);
};
