// World::ModelInstanceArticle: a placed model's instance data. The render core
// keeps the article's count of the scenes that show it and releases the
// article's simple-shadow link when the last one lets it go.
#pragma once

#include "Engine/Graphics/Renderable.h"

namespace World {

class ModelInstanceArticle
{
public:
    // Used while this model receives a simple shadow (its renderable is set).
    Graphics::Renderable3DLink simpleShadowCastOn;
    int sceneRefCount = 0; // scenes that show the article
};

} // namespace World
