// References: an object that points at another and forwards events to it;
// "Set Reference" and "Copy Reference" change what it points at.
#pragma once

#include "Core/x/xBase.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

class zReference : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 206;

    zReference(World::EntityHandleBase* handle, Sext::Reference* referenceAsset);

    // At scene initialisation: the record's initial object.
    void Setup();

    void DumpState(System::JsonWriter& json) const override;

    Sext::Reference* asset;
    xBase* current = nullptr; // the live object referred to
};

// A target named by an asset that is only data is no object: the reference then
// points at nothing (reported once).
int zReferenceEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
// The save state: enabled bit, the uid of the current object (64 bits, 0 for
// none; on load the live object of that uid, or none).
void zReferenceSave(xBase* base, xSerial* serial);
void zReferenceLoad(xBase* base, xSerial* serial);
