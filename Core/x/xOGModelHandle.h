// The handles through which older-engine objects hold their models. A handle
// owns its model: destroying the handle destroys the model. The models
// themselves are made by the older engine's model system, which installs how
// one is destroyed; until it is built no model exists and handles stay empty.
#pragma once

namespace World {

class xOGModel;

// A reference to a model (null: none).
class xOGModelRef
{
public:
    bool IsSet() const { return data != nullptr; }

    xOGModel* data = nullptr;
};

// A reference that owns its model.
class xOGModelHandle : public xOGModelRef
{
public:
    xOGModelHandle() = default;
    ~xOGModelHandle() { Destroy(); }
    xOGModelHandle(const xOGModelHandle&) = delete;
    xOGModelHandle& operator=(const xOGModelHandle&) = delete;

    // Destroys the model (at the end of the frame) and empties the handle.
    void Destroy();

    // The model system's destruction of a model; null until it is built.
    static void (*deferDestroy)(xOGModel* model);
};

} // namespace World
