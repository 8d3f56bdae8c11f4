// Pads, the device registry and the pad module that attaches, polls and
// detaches pads frame by frame.
#include "Engine/IO/Pad.h"

#include "Engine/IO/Registry.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Module.h"
#include "Platform/OS/OS.h"
#include "Platform/Pad/Pad.h"

#include <algorithm>

namespace IO {

// Head of a singly linked list threaded through registryNext. It is filled by Register, emptied in
// stage 0 of the pad module's startup and read in stage 1; after that the ordered devices array is
// used instead.
PadDevice* Pad::headDevice = nullptr;
Util::PoolArray<PadDevice*> Pad::devices;
Util::PoolList<Pad> Pad::attachedList;

// --- Devices -------------------------------------------------------------------------

PadDevice::~PadDevice()
{
    // The pad stays in attachedList with a null device, so StepBegin skips it and the next Update
    // detaches it.
    if (owner)
        owner->device = nullptr;
}

void PadDevice::Setup(const char* deviceName, int devicePriority)
{
    name = deviceName;
    priority = devicePriority;
    owner = nullptr;
    connected = false;
}

void PadDevice::Register()
{
    // Pushing at the head reverses the order: registering A, then B gives B, A. A device must be
    // registered only once, since a second call while it is the head would link it to itself and
    // the count in CommitRegistry would never end.
    registryNext = Pad::headDevice;
    Pad::headDevice = this;
}

// --- Pads ------------------------------------------------------------------------------

Pad::Pad() = default;

Pad* Pad::Attach(PadDevice* padDevice)
{
    Pad* pad = attachedList.PushBack();
    if (!pad)
    {
        OSReport("Pad: no free pad for device %s\n", padDevice->name ? padDevice->name : "?");
        return nullptr;
    }
    pad->Create(padDevice);
    // Fills the record at once, so that the pad holds input before the next StepBegin polls it.
    padDevice->Poll(pad->istate);
    return pad;
}

void Pad::Detach()
{
    // The device must drop its owner pointer before the pad goes back to the pool. The caller's
    // pointer is dead afterwards, which is why Update clears its slot.
    Destroy();
    attachedList.Erase(this);
}

void Pad::Create(PadDevice* padDevice)
{
    device = padDevice;
    padDevice->owner = this;
}

void Pad::Destroy()
{
    if (device)
        device->owner = nullptr;
    device = nullptr;
}

int Pad::GetDevicePort() const
{
    return device ? device->GetPort() : 0;
}

void Pad::ResetZeroPoint()
{
    KPADResetWbcZeroPoint();
    // PadInput::Reset leaves this flag alone, so it lasts until the record is constructed anew or
    // written elsewhere.
    istate.zeroPointSet = true;
}

// --- The pad module -------------------------------------------------------------------

namespace {

class PadModule : public System::Module
{
public:
    PadModule()
    {
        // Startup is requested for both stages: stage 0 prepares the pool and the empty list,
        // stage 1 consumes what devices registered in between.
        events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_BEGIN | EB_FINAL_STEP_END | EB_UPDATE;
        events.stage[1] = EB_STARTUP;
    }

    void Startup(int stage) override
    {
        if (stage == 0)
        {
            padNodes_ = Memory::NewArray<Util::PoolList<Pad>::Node>(Memory::GlobalHeap, eMemMgrTag_IO, Pad::kPadCount);
            // A failed allocation gives a pool of size 0, not a size without storage behind it.
            Pad::attachedList.SetPool(padNodes_, padNodes_ ? Pad::kPadCount : 0);
            // Drops whatever was registered earlier, so a device has to register after this point
            // and before stage 1.
            Pad::headDevice = nullptr;
            return;
        }
        CommitRegistry();
        for (int i = 0; i < attachedCount_; ++i)
        {
            // The scratch record is thrown away; this poll only finds out whether the device is
            // connected. Attach polls again into the pad's own record.
            PadInput scratch;
            Pad::devices[i]->Poll(scratch);
            if (Pad::devices[i]->connected)
                AttachAt(i);
        }
    }

    void StepBegin(int) override
    {
        for (Pad& pad : Pad::attachedList)
        {
            if (pad.device)
                pad.device->Poll(pad.istate);
        }
    }

    // Either detachments or connection attempts, never both in one update: a
    // device that went away is detached now and may be attached again from the
    // next update on.
    void Update(int) override
    {
        detachments_ = 0;
        for (int i = 0; i < attachedCount_; ++i)
        {
            Pad* pad = attached_[i];
            // A pad goes when its device was destroyed (null device) or when the device is no
            // longer marked connected.
            if (pad && (!pad->device || !pad->device->connected))
            {
                pad->Detach();
                attached_[i] = nullptr;
                ++detachments_;
            }
        }
        if (detachments_ > 0)
            return;
        for (int i = 0; i < attachedCount_; ++i)
        {
            if (attached_[i])
                continue;
            PadInput scratch;
            Pad::devices[i]->Poll(scratch);
            // With 5 connected devices and 4 pads, the fifth gets null from Attach, its slot stays
            // empty and it is tried again on each update that has no detachments.
            if (scratch.flags & PAD_FLAG_CONNECTED)
                AttachAt(i);
        }
    }

    void FinalStepEnd(int) override { DetachAll(); }

    void Shutdown(int) override
    {
        // Pads must be detached while the list still has its pool, because Detach erases them from
        // it. After FinalStepEnd the loop has no slots left to visit.
        DetachAll();
        Memory::DeleteArray(Memory::GlobalHeap, Pad::devices.pool, static_cast<unsigned long>(Pad::devices.poolSize));
        Pad::devices.SetPool(nullptr, 0);
        Pad::attachedList.SetPool(nullptr, 0);
        Memory::DeleteArray(Memory::GlobalHeap, padNodes_, Pad::kPadCount);
        padNodes_ = nullptr;
        Pad::headDevice = nullptr;
    }

    // The unsigned comparison also rejects a negative port: -1 arrives as 4294967295 and yields
    // null.
    Pad* PadAt(unsigned int i) const { return i < static_cast<unsigned int>(attachedCount_) ? attached_[i] : nullptr; }

private:
    // Orders the registered devices by priority, then registration order, and
    // makes the per-device array of attached pads.
    void CommitRegistry()
    {
        int count = 0;
        for (PadDevice* d = Pad::headDevice; d; d = d->registryNext)
            ++count;
        if (count == 0)
            return;
        PadDevice** storage = Memory::NewArray<PadDevice*>(Memory::GlobalHeap, eMemMgrTag_IO, count);
        // On failure devices stays empty and attachedCount_ stays 0, so the game runs on without
        // pads.
        if (!storage || !OrderRegistry(Pad::headDevice, count, storage))
        {
            OSReport("Pad: no memory to order %d pad devices\n", count);
            Memory::DeleteArray(Memory::GlobalHeap, storage, static_cast<unsigned long>(count));
            return;
        }
        Pad::devices.SetPool(storage, count);
        Pad::devices.size = count;

        attached_ = Memory::NewArray<Pad*>(Memory::GlobalHeap, eMemMgrTag_IO, count);
        // The count follows the allocation, so loops bounded by it never index a null array.
        attachedCount_ = attached_ ? count : 0;
        std::fill_n(attached_, attachedCount_, nullptr);
    }

    void AttachAt(int i)
    {
        if (Pad* pad = Pad::Attach(Pad::devices[i]))
        {
            // Index i is shared by devices, attached_ and mDeviceID, so the device order must not
            // change while pads are attached.
            pad->mDeviceID = static_cast<uint32_t>(i);
            attached_[i] = pad;
        }
    }

    void DetachAll()
    {
        for (int i = 0; i < attachedCount_; ++i)
        {
            if (attached_[i])
                attached_[i]->Detach();
        }
        Memory::DeleteArray(Memory::GlobalHeap, attached_, static_cast<unsigned long>(attachedCount_));
        attached_ = nullptr;
        // With a count of 0, Update and PadAt see no slots, so lookups return null from here on.
        attachedCount_ = 0;
    }

    Util::PoolList<Pad>::Node* padNodes_ = nullptr;
    Pad** attached_ = nullptr; // per device index, null where no pad is attached
    int attachedCount_ = 0;    // the device count
    int detachments_ = 0;      // pads detached in this frame's update
};

PadModule s_padModule;
// Defined after s_padModule because objects in one source file are constructed in order of
// definition.
System::ModuleRegistrator s_padRegistrator(&s_padModule, "IO::PadModule");

} // namespace

System::Module* const padModule = &s_padModule;

Pad* GetPadFromPort(unsigned int i)
{
    return s_padModule.PadAt(i);
}

Pad* GetAttachedPadFromPort(unsigned int i)
{
    Pad* pad = s_padModule.PadAt(i);
    // Differs from GetPadFromPort between a device's destruction and the next Update, when the pad
    // is still listed without a device.
    return pad && pad->device ? pad : nullptr;
}

} // namespace IO
