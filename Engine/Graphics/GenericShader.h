// Graphics::GenericShader: the one shader kind of this console, driven by its
// four state-op tables (shader, geometry, material, renderable; StateOpTable.h).
// It draws a run of renderables: the shader's set-up once, each material's and
// geometry's settings when they change, each renderable's colours, lights and
// matrices, then the geometry's display list.
#pragma once

#include "Engine/Graphics/Material.h"
#include "Engine/Graphics/Shader.h"
#include "Engine/Graphics/StateOpTable.h"

#include <cstdint>

namespace Graphics {

class GenericShader : public Shader
{
public:
    GenericShader() : Shader(T_GenericShader) {}

    // Stores the shader and its tables (read in place). The tables are checked
    // first: every op lies inside its table, and a table that is not empty
    // opens with its level's console op (the shader table always). Returns the
    // shader's default render mode, or null (after a report naming `name`) for
    // tables that cannot be read.
    RenderMode* Create(uint64_t shaderId, int features, void* shaderOpStates, int shaderOpSize, void* geomOpStates,
                       int geomOpSize, void* materialOpStates, int materialOpSize, void* rendOpStates, int rendOpSize,
                       const uint16_t* paramOffsets, int paramCount, const void* params, uint32_t shaderFlags,
                       const char* name = "generic shader");

    int GetGeometrySize(int& align) const override;
    GeometryContext* CreateGeometryContext(const uint8_t* data, void* memory, int size) override;

    // Nothing of these unless the shader op has WIISHADER_USES_PIPE. A draw
    // that had to make a graphics program is reported at the end: the
    // material's set-up was not prepared when it loaded.
    void BeginRender() override;
    void Render(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport) override;
    void EndRender() override;
    // The whole set-up of a run, as Render makes it, with the graphics library
    // readying each draw's program instead of drawing.
    void Prepare(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport);

    bool UsesPipe() const;

    uint64_t id = 0;
    StateOpTable shaderOps, geomOps, materialOps, rendOps;
    const uint16_t* shaderParamOffsets = nullptr;
    int shaderParamCount = 0;
    const void* shaderParams = nullptr;
    RenderMode defaultRenderMode;
    uint32_t flags = 0;

private:
    void Draw(const Effect* effect, uint8_t refIndex, Renderable** list, int count, Viewport* viewport,
              bool prepare);

    int programsAtBegin_ = 0;
    bool preparing_ = false;
};

} // namespace Graphics
