// The process id of this program's parent, read from the process's own status file; a change
// tells the monitor that the host that started it has ended (the child is handed to another).
#pragma once
#include <cstdint>

// -1 when it cannot be read.
int64_t ParentProcessId();
