// The worker threads of the statistics jobs: one thread per job, all joined when the library
// unloads so that none runs on in code that is gone.
#pragma once
#include <cstdint>
#include <functional>

namespace nktiles {
// Starts body on a thread of its own. False with the system's error number in *error when no
// thread could be started, or 0 while the unload is stopping the workers.
bool StartTilesetInfoWorker(std::function<void()> body, int* error);

// True while the unload is stopping the workers; a job checks it per row and then ends without
// storing anything.
bool TilesetInfoStopping();

// The unload's clean-up: asks every worker to stop, joins them all and empties the job table.
// The table and the workers can be used again afterwards (tests unload more than once).
void StopTilesetInfoWorkers();

// Threads started so far in this process (tests count them).
uint64_t TilesetInfoWorkersStarted();

// Called by a class job after each row with the number of rows done; tests hold a job there.
void SetTilesetInfoRowHook(void (*hook)(int64_t rowsDone));
void RunTilesetInfoRowHook(int64_t rowsDone);
}  // namespace nktiles
