// Finding the overlay's images by name.
#include "Game/UI/zUIImage.h"

#include "Core/x/xGameServices.h"

zUIImage* zUIImage::Find(const char* name)
{
    return xBaseCast<zUIImage>(zSceneFindObject(name));
}
