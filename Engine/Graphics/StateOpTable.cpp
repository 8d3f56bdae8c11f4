// The shared pipe state. Its defaults and its set-up of the fixed-function pipe
// come with the generic shader; until then Init leaves the graphics processor
// as the library's start-up left it.
#include "Engine/Graphics/StateOpTable.h"

namespace Graphics {

StateOpTable::WiiPipeState StateOpTable::wiiPipeState;

void StateOpTable::WiiPipeState::Init() {}

} // namespace Graphics
