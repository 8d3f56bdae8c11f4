// The lists of older-engine models whose renderer models follow them. The
// default updater is updated by the older engine's module at the end of every
// frame; the models of the updater that never updates are pushed by their
// owners themselves. Each model is listed through the node it keeps
// (node.model names the model).
#pragma once

#include "Shared/Container/EmbeddedList.h"

#include <cstddef>

namespace World {

class xOGModel;

// A model's place in an updater's list.
class xOGModelUpdater;

struct xOGModelUpdateNode
{
    // The shared list link (World has a node of the same name).
    ::EmbeddedListNode link{nullptr, nullptr};
    xOGModel* model = nullptr;
    xOGModelUpdater* updater = nullptr; // the list it is on; null: none
};

class xOGModelUpdater
{
public:
    xOGModelUpdater() = default;
    virtual ~xOGModelUpdater() = default;
    xOGModelUpdater(const xOGModelUpdater&) = delete;
    xOGModelUpdater& operator=(const xOGModelUpdater&) = delete;

    // UpdateRender of every listed model, in list order.
    virtual void DoUpdate();

    // Lists the node's model at the back; nothing for a node on a list.
    void Add(xOGModelUpdateNode* node);
    // Takes the node off this updater's list; nothing for a node not on it.
    void Remove(xOGModelUpdateNode* node);

    // How a listed model is pushed (xOGModel::UpdateRender); tests of the
    // lists put a recorder here.
    static void (*updateRender)(xOGModel* model);

    EmbeddedList<xOGModelUpdateNode, offsetof(xOGModelUpdateNode, link)> updList;
};

extern xOGModelUpdater g_modelUpdateDefault; // updated every frame
extern xOGModelUpdater g_modelUpdateNone;    // never updated

} // namespace World

// The NPC entities' updater, updated after the default one; null until the
// NPCs are built.
extern World::xOGModelUpdater* g_npcEntityModelUpdaterPtr;
