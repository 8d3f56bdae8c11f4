// What the stand-ins of subsystems not built yet leave out, said once a run.
//
// Each stand-in notes its subsystems' short names with the text of what they
// leave out. A run of qx says it in one line, naming them all once the first
// frame has run ("qx: not built yet: sound, user interface, ..."); a name first
// noted later gets a line of its own. A built subsystem with a stand-in for
// one of its services notes no name: only its text says which service. With the host's verbose option (qx
// --verbose, and every program that embeds the engine, such as the tests)
// each text is reported as it is noted instead.
#pragma once

namespace System {

// Notes `names` (short names of subsystems, separated by ", "; may be empty)
// and what they leave out (a printf format).
void ReportStandIn(const char* names, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports the names noted so far in one line, unless verbose or done before.
void ReportStandInSummary();
// Tests: forgets the names and the summary, as at a program's start.
void ResetStandInReport();

} // namespace System
