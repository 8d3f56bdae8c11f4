// The handles through which older-engine objects hold their models. A handle
// owns its model: destroying the handle destroys the model. Weak pointers
// follow a handle through a shared record, so they see the model the handle
// holds now (also after its renderer model is swapped) and read as not set
// once the handle is gone.
#pragma once

#include <cstdint>

namespace World {

class xOGModel;
class xOGModelRefPtr;
struct ModelInstanceAsset;

// A reference to a model (null: none).
class xOGModelRef
{
public:
    xOGModelRef() = default;
    ~xOGModelRef();
    xOGModelRef(const xOGModelRef&) = delete;
    xOGModelRef& operator=(const xOGModelRef&) = delete;

    bool IsSet() const { return data != nullptr; }
    // The weak pointer that follows this reference, made on first use; null
    // (reported) when memory is short.
    xOGModelRefPtr* GetWeakPtr();

    xOGModel* data = nullptr;
    xOGModelRefPtr* autoptr = nullptr;
};

// A reference that owns its model.
class xOGModelHandle : public xOGModelRef
{
public:
    xOGModelHandle() = default;
    // Weak pointers taken from the handle read as not set; the model is destroyed.
    ~xOGModelHandle();

    // Destroys the model and empties the handle.
    void Destroy();
    // A new renderer model of `asset` in place of the live one: placement,
    // animation, colour and visibility carry over; weak pointers follow. False
    // (the old model kept) when the handle is empty or the new one cannot be made.
    bool SwapRenderModel(const ModelInstanceAsset& asset);

    // How a model is destroyed; tests of the entity code put a recorder here.
    static void (*deferDestroy)(xOGModel* model);
};

// A weak pointer to a reference: it follows the reference while that lives.
class xOGModelRefPtr
{
public:
    xOGModelRefPtr() = default;
    ~xOGModelRefPtr() { decRef(); }
    xOGModelRefPtr(const xOGModelRefPtr& other) { *this = other; }
    xOGModelRefPtr& operator=(const xOGModelRefPtr& other);
    // Takes the reference's weak pointer (none for null).
    xOGModelRefPtr& operator=(const xOGModelRef* ref);

    void incRef();
    // The shared record goes when its count reaches 0; this pointer is then empty.
    void decRef();
    // The record, its reference and that reference's model all set.
    bool IsSet() const { return mData && mData->mParent && mData->mParent->data; }
    xOGModelRef& operator*() const { return *mData->mParent; }

    struct Shared
    {
        xOGModelRef* mParent; // null once the reference is gone
        uint32_t mRefCount;
    };
    Shared* mData = nullptr;
};

} // namespace World
