// What a pooled connection holds: its database connection, the dataset kept warm, and the
// per-thread buffers of sets of tilesets (cleared when another connection committed).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class CNkDataset;
class CNkDBDataSource;
class CNkSetOfTileset;
class CNkThreadDBDataSource;

namespace nkcore {

struct ConnState;

struct ThreadConnState {
  CNkThreadDBDataSource* self = nullptr;
  CNkDBDataSource* ds = nullptr;  // counted
  ConnState* conn = nullptr;
  CNkDataset* warm = nullptr;  // counted: a model database's dataset stays between requests
  std::u16string name;         // as first asked
  std::string path;            // the real path it was opened for
  uint32_t threadId = 0;
  std::atomic<uint32_t> lastUsed{0};
  std::atomic<bool> inPool{true};
  std::map<uint32_t, CNkSetOfTileset*> sets;  // counted
  std::map<int32_t, uint32_t> setIds;
  std::map<std::string, CNkObject*, std::less<>> kept;  // counted: objects of the layers above
  int64_t dataVersion = -1;
  ~ThreadConnState();
};

}  // namespace nkcore
