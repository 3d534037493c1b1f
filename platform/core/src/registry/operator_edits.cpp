// The operator's edits of the registry file: entries appended through Registry::Modify, each
// checked by parsing the edited tree as every reader will (an entry the readers would skip is
// refused here instead of being written).
#include <optional>

#include "common/errors.h"
#include "common/text.h"
#include "nkcore/registry_edits.h"
#include "nkfcu/NkJson.h"
#include "nkos/NkOsFile.h"
#include "registry/registry.h"
#include "registry/token_store.h"

namespace nkcore {
namespace {

using Json = nlohmann::ordered_json;

bool Refuse(CNkObject* error, const char16_t* what) {
  Raise(error, 6, err::kBadValue, {what});
  return false;
}

// The OS path of a registry path: relative ones are taken from the install folder.
std::string OsPathOf(std::u16string_view path) {
  std::u16string p(path);
  if (!p.empty() && p[0] != u'/' && p[0] != u'\\') p = Registry::Get().InstallDir() + p;
  return nkos::ToOsPath(p);
}

// The access object of accessJson; true with an empty optional when the text is NULL.
bool AccessOf(const char* accessJson, std::optional<Json>& out) {
  if (accessJson == nullptr) return true;
  Json j;
  std::string why;
  if (!NkParseJson(accessJson, j, why) || !j.is_object()) return false;
  out = std::move(j);
  return true;
}

// Appends entry to list of the tree and answers whether the readers keep it (found by name).
template <class Find>
bool AppendChecked(Json& tree, const char* list, Json entry, Find found) {
  Json& l = tree[list];
  if (!l.is_array()) l = Json::array();
  l.push_back(std::move(entry));
  Snapshot check;
  ParseRegistry(tree, Registry::Get().InstallDir(), check);
  if (found(check)) return true;
  l.erase(l.size() - 1);
  return false;
}

}  // namespace

bool RegistryAddAccessToken(const NkWChar* token, const NkWChar* userName, bool isAdmin,
                            const NkWChar* expiry, CNkObject* error) {
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        return AppendToken(tree, s, token, userName, isAdmin, expiry, error);
      },
      error);
}

bool RegistryAddDataSource(const NkWChar* name, const NkWChar* path, const char* accessJson,
                           CNkObject* error) {
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        const std::u16string n(View(name)), p(View(path));
        std::optional<Json> access;
        if (n.empty() || s.FindSource(n) != nullptr) return Refuse(error, u"name");
        const std::string os = OsPathOf(p);
        if (p.empty() || os.empty() || !nkos::FileExists(os)) return Refuse(error, u"path");
        if (!AccessOf(accessJson, access)) return Refuse(error, u"access");
        Json e{{"name", U8(n)}, {"path", U8(p)}};
        if (access) e["access"] = *access;
        if (!AppendChecked(tree, "dataSources", std::move(e),
                           [&](const Snapshot& c) { return c.FindSource(n) != nullptr; }))
          return Refuse(error, u"access");
        return true;
      },
      error);
}

bool RegistryAddDepot(const NkWChar* name, const NkWChar* path, const NkWChar* desc,
                      const char* accessJson, CNkObject* error) {
  return Registry::Get().Modify(
      [&](Json& tree, const Snapshot& s) {
        const std::u16string n(View(name)), p(View(path));
        std::optional<Json> access;
        if (n.empty() || n.find_first_of(u"/\\") != std::u16string::npos ||
            s.FindDepot(n) != nullptr)
          return Refuse(error, u"name");
        const std::string os = OsPathOf(p);
        if (p.empty() || os.empty() || !nkos::IsDirectory(os)) return Refuse(error, u"path");
        if (!AccessOf(accessJson, access)) return Refuse(error, u"dataSourceAccess");
        Json e{{"name", U8(n)}, {"path", U8(p)}};
        if (desc != nullptr && *desc != 0) e["desc"] = U8(View(desc));
        if (access) e["dataSourceAccess"] = *access;
        if (!AppendChecked(tree, "depots", std::move(e),
                           [&](const Snapshot& c) { return c.FindDepot(n) != nullptr; }))
          return Refuse(error, u"dataSourceAccess");
        return true;
      },
      error);
}

}  // namespace nkcore
