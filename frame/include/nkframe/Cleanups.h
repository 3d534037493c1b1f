// Clean-ups that run when the library unloads, in reverse order of registration: what a layer
// registers while the library loads runs last, what starts on first use and registers then runs
// first. A clean-up frees state it owns on the heap (a table behind a pointer), so it never
// depends on the order in which the C++ runtime destroys other statics.
#pragma once

namespace nkframe {
using CleanupFn = void (*)();
// Thread-safe. A clean-up registered while the clean-ups run (or after) runs at once.
void RegisterCleanup(CleanupFn fn);
// Runs and forgets every registered clean-up, newest first. The unload calls it; so may tests.
void RunCleanups();
}  // namespace nkframe
