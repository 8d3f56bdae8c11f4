// The model updaters.
#include "Core/x/xOGModelUpdater.h"

#include "Core/x/xOGModel.h"

namespace World {

// Pushes listed models through a replaceable function pointer, one call per model in each
// DoUpdate. A node records its updater, so Add and Remove can ignore a node that belongs
// elsewhere.
void (*xOGModelUpdater::updateRender)(xOGModel*) = [](xOGModel* model) { model->UpdateRender(); };

xOGModelUpdater g_modelUpdateDefault;
xOGModelUpdater g_modelUpdateNone;

void xOGModelUpdater::DoUpdate()
{
    if (!updateRender)
        return;
    for (xOGModelUpdateNode& node : updList)
        updateRender(node.model);
}

void xOGModelUpdater::Add(xOGModelUpdateNode* node)
{
    if (node->updater)
        return;
    updList.PushBack(node);
    node->updater = this;
}

void xOGModelUpdater::Remove(xOGModelUpdateNode* node)
{
    if (node->updater != this)
        return;
    updList.Remove(node);
    // Cleared along with updater so that Add accepts the node again.
    node->link = {nullptr, nullptr};
    node->updater = nullptr;
}

} // namespace World

World::xOGModelUpdater* g_npcEntityModelUpdaterPtr = nullptr;
