// The pad controller widget.
#include "Game/UI/zUIController.h"

#include "Engine/Util/RTTID.h"

namespace {

// Registers the creator that builds a zUIController from its stored record; zUI_Init does the
// shared set-up and calls DoInit.
Util::RTTID_CreateRegistration s_uiControllerCreate(
    "UI_Controller", &xBaseCreateEntry<Sext::UI_Controller, &Sext::UI_Controller::Create>);

} // namespace

World::Entity* Sext::UI_Controller::Create(World::EntityHandleBase* handle, UI_Controller* record)
{
    zUIController* controller = xBaseNew<zUIController>(handle);
    if (controller)
        zUI_Init(controller, record);
    return controller;
}

void zUIController::DoInit()
{
    zUI::DoInit();
    // Read from asset, so the record must be set before DoInit runs.
    linkArray = &static_cast<Sext::UI_Controller*>(asset)->EventLinksNew;
}
