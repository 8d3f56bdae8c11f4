// Information that behaviour actions hang on an NPC for others to find: a
// chain of nodes, each of one type, pushed at the chain's head by the NPC's
// AttachInfoNode and found by type. Nodes come from the NPC manager's factory
// and go back to it when the NPC detaches them (at the latest when it is
// deactivated). The bouncer node carries the bouncer that players bounce off;
// the path-info node keeps the last non-zero value of a word it watches.
#pragma once

#include <cstdint>

class zBouncer;
class zNPCBase;

enum eNPCInfoNodeType : int32_t
{
    eNPCInfoNodeType_AnimationSignaler = 0,
    eNPCInfoNodeType_MovePointSave = 1,
    eNPCInfoNodeType_PathInfo = 2,
    eNPCInfoNodeType_Bouncer = 3,
    eNPCInfoNodeTypeCount = 4,
};

class zNPCInfoNode
{
public:
    virtual ~zNPCInfoNode() = default;
    // After the node is chained.
    virtual void Attached() {}
    // Before the node is freed.
    virtual void Detached() {}
    // Every frame the NPC is updated, head first.
    virtual void Update(float /*dt*/) {}

    zNPCInfoNode* next = nullptr;
    zNPCBase* owner = nullptr;
    eNPCInfoNodeType infoNodeType = eNPCInfoNodeType_AnimationSignaler;
};

class zNPCInfoNodeBouncer : public zNPCInfoNode
{
public:
    zBouncer* bouncer = nullptr; // not owned
};

class zNPCInfoNodePathInfo : public zNPCInfoNode
{
public:
    // Copies the watched word into `kept` whenever the word is not 0.
    void Update(float /*dt*/) override
    {
        if (watched && *watched != 0)
            kept = *watched;
    }

    const uint32_t* watched = nullptr; // null: nothing is watched
    uint32_t kept = 0;
};
