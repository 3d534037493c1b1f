// The table lock of the process: one mutex, guarding the table of uploaded temporary files. It
// starts itself on first use, exactly once, and no caller passes before it has started.
#pragma once

void LockGlobalSection();
void UnlockGlobalSection();  // only by the thread that holds it
