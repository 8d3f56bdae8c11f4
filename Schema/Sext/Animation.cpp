// Registration of the animation records, under their type names.
#include "Schema/Sext/Animation.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(AnimList, "AnimList", 8);
QX_RECORD(AnimationSet, "AnimationSet", 12);
QX_RECORD(AnimPackage, "AnimPackage", 24);

} // namespace Sext
