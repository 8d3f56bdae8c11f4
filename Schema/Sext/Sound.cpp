// Registration of the sound references, under the keys by which they are fixed
// when nested.
#include "Schema/Sext/Sound.h"

#include "Schema/RecordType.h"

namespace Sext {

QX_RECORD(SoundBankSource, "SoundBankSource", 12);
QX_RECORD(SoundSourcesPhysics, "SoundSourcesPhysics", 56);

} // namespace Sext
