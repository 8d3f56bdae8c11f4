// The NPC type registry: its rows and the default types.
#include "Game/NPC/zNPCType.h"

// These pointers are null before any constructor of a static object runs, so registrations in
// other source files can fill rows in whatever order they start.
zNPCType* zNPCRegistry::npcTypes[eNPCTypeCount] = {};
zNPCGroupType* zNPCRegistry::npcGroupTypes[eNPCGroupTypeCount] = {};
zNPCType zNPCRegistry::npcDefaultType;
zNPCGroupType zNPCRegistry::npcGroupDefaultType;

void zNPCType::Setup(eNPCType type, uint32_t animSet, const char* name, AllocateFn allocate, uint32_t tid)
{
    npcTypeEnum = type;
    animSetType = animSet;
    // A null name becomes an empty one, so typeName can be read without a test. Only the pointer
    // is kept, so the text must outlive the type.
    typeName = name ? name : "";
    allocateNPCFunction = allocate;
    npcTID_ID = tid;
    hasEntity = false;
    logicCreator = nullptr;
    steeringCreator = nullptr;
    perceptionCreator = nullptr;
    fxCreator = nullptr;
    extraModelCreator[0] = extraModelCreator[1] = nullptr;
}

void zNPCGroupType::Setup(eNPCGroupType type, AllocateFn allocate, uint32_t tid)
{
    npcGroupTypeEnum = type;
    allocateNPCGroupFunction = allocate;
    npcGroupTID_ID = tid;
}

zNPCType* zNPCRegistry::GetNPCType(unsigned int i)
{
    // The index is unsigned, so eNPCType_Unknown, -1, turns into a huge value and gets the default
    // type. Callers never receive null.
    return i < eNPCTypeCount && npcTypes[i] ? npcTypes[i] : &npcDefaultType;
}

zNPCGroupType* zNPCRegistry::GetNPCGroupType(unsigned int i)
{
    return i < eNPCGroupTypeCount && npcGroupTypes[i] ? npcGroupTypes[i] : &npcGroupDefaultType;
}

// Searches in row order, skipping empty rows; if two types share a run-time type, the lower row
// wins.
zNPCType* zNPCRegistry::FindNPCTypeByTID(uint32_t tid)
{
    for (zNPCType* type : npcTypes)
    {
        if (type && type->npcTID_ID == tid)
            return type;
    }
    return &npcDefaultType;
}

zNPCGroupType* zNPCRegistry::FindNPCGroupTypeByTID(uint32_t tid)
{
    for (zNPCGroupType* type : npcGroupTypes)
    {
        if (type && type->npcGroupTID_ID == tid)
            return type;
    }
    return &npcGroupDefaultType;
}

zNPCTypeRegistration::zNPCTypeRegistration(zNPCType& type, eNPCType e, uint32_t animSet, const char* name,
                                           zNPCType::AllocateFn allocate, uint32_t tid)
{
    type.Setup(e, animSet, name, allocate, tid);
    // Setup has already run, so a type with an enum outside the rows, such as -1 or 28, is usable
    // but not listed. A second type for the same row replaces the first.
    if (e >= 0 && e < eNPCTypeCount)
        zNPCRegistry::npcTypes[e] = &type;
}

zNPCGroupTypeRegistration::zNPCGroupTypeRegistration(zNPCGroupType& type, eNPCGroupType e,
                                                     zNPCGroupType::AllocateFn allocate, uint32_t tid)
{
    type.Setup(e, allocate, tid);
    // The row holds a pointer to the caller's object, which must live as long as the registry is
    // used.
    if (e >= 0 && e < eNPCGroupTypeCount)
        zNPCRegistry::npcGroupTypes[e] = &type;
}
