// The table of temporary uploads, freed when the library unloads.
#include <atomic>
#include <cstdlib>
#include <map>

#include "nkframe/Cleanups.h"
#include "nkframe/GlobalSection.h"
#include "uploads/TempUploads.h"

namespace nkquery {
namespace {
using Table = std::map<int32_t, TempUploadRecord>;
// Null until the first registration and again after cleanup, so each access tests it first.
Table* g_table = nullptr;  // under the table lock

// Ties the lock to a scope, so early returns release it too; a copy would unlock twice.
class TableLock {
 public:
  TableLock() { LockGlobalSection(); }
  ~TableLock() { UnlockGlobalSection(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

void FreeTable() {
  TableLock lock;
  delete g_table;
  g_table = nullptr;
}

constexpr uint64_t kDefaultLimit = uint64_t{512} << 20;
std::atomic<uint64_t> g_limit{0};  // 0: not read yet

uint64_t LimitFromEnvironment() {
  const char* text = std::getenv("NORKA_UPLOAD_MAX_BYTES");
  if (text == nullptr || *text == 0) return kDefaultLimit;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The whole text must be a number above zero: "1048576" is taken, while "64M" stops at the M and
  // gives the default.
  return (end != nullptr && *end == 0 && v > 0) ? v : kDefaultLimit;
}
}  // namespace

void RegisterTempUpload(int32_t number, const TempUploadRecord& record) {
  TableLock lock;
  // The table and its cleanup are set up together under the lock, so each new table registers one
  // cleanup.
  if (g_table == nullptr) {
    g_table = new Table();
    nkframe::RegisterCleanup(&FreeTable);
  }
  (*g_table)[number] = record;
}

bool FindTempUpload(int32_t number, const CNkString& fileId, TempUploadRecord& copy) {
  TableLock lock;
  if (g_table == nullptr) return false;
  const auto at = g_table->find(number);
  // The number alone is not enough, since registering it again replaces the record.
  if (at == g_table->end() || !(at->second.fileId == fileId)) return false;
  copy = at->second;
  return true;
}

void ForgetTempUpload(int32_t number, const std::string& path) {
  TableLock lock;
  if (g_table == nullptr) return;
  const auto at = g_table->find(number);
  // The path check spares a newer record stored under the same number.
  if (at != g_table->end() && at->second.path == path) g_table->erase(at);
}

uint64_t UploadSizeLimit() {
  uint64_t limit = g_limit.load(std::memory_order_acquire);
  if (limit == 0) {
    limit = LimitFromEnvironment();
    g_limit.store(limit, std::memory_order_release);
  }
  return limit;
}

void SetUploadSizeLimit(uint64_t bytes) {
  // Zero is stored as the default because 0 in g_limit means "not read yet".
  g_limit.store(bytes == 0 ? kDefaultLimit : bytes, std::memory_order_release);
}
}  // namespace nkquery
