// The registry behind CNkDataSources: the current snapshot behind an atomic pointer, reloads and
// writes of the file, the process's capabilities and its cache of verified tokens.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nkos/NkOsFile.h"
#include "registry/crypto.h"
#include "registry/snapshot.h"

class CNkObject;

namespace nkcore {

class Registry {
 public:
  static Registry& Get();  // loads the file on first call

  const Snapshot& Current() const { return *m_current.load(std::memory_order_acquire); }
  uint64_t Generation() const { return Current().generation; }
  bool Reload();

  // Changes the file: under the registry mutex and the named lock, re-reads the file, lets
  // change edit the tree (it may refuse with an error set on error), writes it atomically with
  // mode 0600 and publishes the new snapshot. change sees the snapshot of the re-read file.
  using Change = std::function<bool(nlohmann::ordered_json& tree, const Snapshot& fresh)>;
  bool Modify(const Change& change, CNkObject* error);

  // The capability text of a user ("nkcap:" + 43 characters), made once per user for the process.
  std::u16string CapabilityOf(const std::u16string& userKey);
  // The folded user name a capability was made for.
  bool UserOfCapability(std::u16string_view capability, std::u16string& userKey);

  // The record a clear token belongs to in s, or NULL. Verified tokens are remembered per snapshot.
  const TokenRecord* Verify(const Snapshot& s, std::u16string_view token);

  const std::u16string& InstallDir() const { return m_installDir; }

 private:
  Registry();
  void LoadFirst();
  const Snapshot* Publish(std::unique_ptr<Snapshot> s);
  bool ReadFile(nlohmann::ordered_json& tree, bool& exists, std::string& err);
  bool WriteTree(const nlohmann::ordered_json& tree, std::string& err);
  void AddMissingSecrets(nlohmann::ordered_json& tree, bool& changed);
  std::unique_ptr<Snapshot> Parse(const nlohmann::ordered_json& tree);

  std::u16string m_installDir;
  std::string m_file;  // the file's OS path
  std::atomic<const Snapshot*> m_current{nullptr};
  std::vector<std::unique_ptr<Snapshot>> m_all;  // never freed: handed-out texts stay valid
  uint64_t m_nextGeneration = 1;
  std::mutex m_mutex;  // reloads and writes
  nkos::FileStat m_stat{};
  bool m_haveStat = false;
  std::atomic<uint64_t> m_reloads{0};
  bool m_lastReload = true;

  std::mutex m_capMutex;
  std::unordered_map<std::u16string, std::u16string> m_capByUser, m_userByCap;

  std::mutex m_cacheMutex;  // held for a map lookup only, never during PBKDF2
  uint64_t m_cacheGeneration = 0;
  std::unordered_map<std::string, std::u16string> m_verified;  // HMAC(process key, token) -> user
  std::vector<uint8_t> m_processKey;
  // Secrets made at first start that could not be written keep the process going.
  std::string m_memoryKey;
  std::vector<uint8_t> m_memorySalt;
};

}  // namespace nkcore
