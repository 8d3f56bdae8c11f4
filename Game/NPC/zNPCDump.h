// The NPC agents of the state dump's "behaviour" section.
#pragma once

namespace System {
class JsonWriter;
}

// An array: per NPC with a steering its uid, position, steering, perception and route.
void zNPCDumpAgents(System::JsonWriter& json);
