// The core's side of the debug sink: its own diagnostics lines and the registry's settings.
#pragma once
#include <string_view>

namespace nkcore {
struct Snapshot;
// One line of the core's own diagnostics (UTF-8); nothing when the sink is off.
void DebugLine(std::string_view utf8);
// Applies "diagnostics" of a snapshot: the sink target and the trace switch.
void ApplyDiagnostics(const Snapshot& s);
}  // namespace nkcore
