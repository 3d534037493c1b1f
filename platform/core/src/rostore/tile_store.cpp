// Read-only tile stores: entries of NK_TILES by normalised path ('/'-separated, no leading '/',
// no "." or ".."), the store's map name, extent and root document.
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/access.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/conn_state.h"
#include "db/open_source.h"
#include "nkcore/dbdatasource.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkJson.h"

namespace nkcore {
namespace {

// '\' -> '/', leading '/' and empty components dropped; false for "." / ".." or nothing left.
bool NormaliseStorePath(std::u16string_view in, std::string& out) {
  // Rebuilds the path from its non-empty parts, so "\maps//a/t.json" becomes "maps/a/t.json". Dot
  // parts are refused instead of resolved. Letter case is kept.
  std::u16string p;
  size_t start = 0;
  std::u16string s(in);
  for (auto& c : s)
    if (c == u'\\') c = u'/';
  // start may equal the size, for an empty text or after a trailing '/'; that round sees an empty
  // part and then ends the loop.
  while (start <= s.size()) {
    size_t slash = s.find(u'/', start);
    if (slash == std::u16string::npos) slash = s.size();
    std::u16string_view part(s.data() + start, slash - start);
    if (part == u"." || part == u"..") return false;
    if (!part.empty()) {
      if (!p.empty()) p.push_back(u'/');
      p.append(part);
    }
    start = slash + 1;
  }
  if (p.empty()) return false;
  out = U8(p);
  return true;
}

// The entry's type and bytes; false with the error on err.
bool Lookup(ConnState& c, CNkObject* err, const NkWChar* path, std::string& type,
            std::string& data) {
  // No path at all is error 16, while a path that leads nowhere is error 2.
  if (path == nullptr || *path == 0) {
    Raise(err, 16, err::kNoData);
    return false;
  }
  std::string key;
  // The database is null for a package whose store file does not exist; each lookup then reports a
  // missing entry, just like an unusable path.
  if (!NormaliseStorePath(path, key) || c.db == nullptr) {
    Raise(err, 2, err::kNoEntry, {View(path)});
    return false;
  }
  Stmt st;
  if (!PrepareInternal(c, "SELECT TYPE, DATA FROM NK_TILES WHERE PATH = ?1", st, err)) return false;
  // SQLITE_TRANSIENT makes SQLite take its own copy of the key.
  sqlite3_bind_text(st.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int rc = Step(c, st.get(), err);
  if (rc == SQLITE_DONE) Raise(err, 2, err::kNoEntry, {View(path)});
  if (rc != SQLITE_ROW) return false;
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
  type = t ? t : "";
  const void* d = sqlite3_column_blob(st.get(), 1);
  // Type and bytes are copied because SQLite's pointers end with the statement. The size is asked
  // for after the blob, so it matches the form just fetched.
  data.assign(static_cast<const char*>(d), static_cast<size_t>(sqlite3_column_bytes(st.get(), 1)));
  return true;
}

// Accepts only an array of exactly six numbers. Values are written as they are read:
// [0,0,0,1,"x",1] fills four and then fails, so e means nothing unless the result is true.
bool ParseExtent(std::string_view text, double e[6]) {
  nlohmann::ordered_json arr;
  std::string err;
  if (!NkParseJson(text, arr, err) || !arr.is_array() || arr.size() != 6) return false;
  for (size_t i = 0; i < 6; ++i) {
    if (!arr[i].is_number()) return false;
    e[i] = arr[i].get<double>();
  }
  return true;
}

}  // namespace

// Fills gaps only: a map name or extent already set, for example by a package's manifest, wins
// over the store's. If the table cannot be read, the state simply stays as it is. Among repeated
// keys, the first valid extent counts but the last non-empty root.
void ReadStoreMeta(ConnState& c) {
  Stmt st;
  if (!PrepareInternal(c, "SELECT KEY, VALUE FROM NK_META", st, nullptr)) return;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    // A NULL column has no text to build a string from, so such rows are skipped.
    if (k == nullptr || v == nullptr) continue;
    std::string_view key(k);
    if (key == "mapName" && c.mapName.empty()) c.mapName = U16(v);
    if (key == "extent" && !c.hasExtent) c.hasExtent = ParseExtent(v, c.extent);
    if (key == "root" && *v) c.root = U16(v);
  }
}

// Makes the file-local ParseExtent callable for the package code, so manifest and store extents
// follow the same rules.
bool ReadExtentText(std::string_view text, double e[6]) {
  return ParseExtent(text, e);
}

}  // namespace nkcore

using namespace nkcore;

bool CNkDBDataSource::GetTileJson(const NkWChar* path, CMyJsonObj& json) {
  // Held until the JSON is loaded, not just for the lookup.
  ConnLock lock(m_state->mutex);
  std::string type, data;
  if (!Lookup(*m_state, this, path, type, data)) return false;
  if (!EqualsNoCase(type, ".json")) {
    Raise(this, 5, err::kNotJson, {View(path), U16(type)});
    return false;
  }
  std::string_view text(data);
  // A UTF-8 byte order mark is removed before the text goes to the JSON loader.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (!json.LoadUTF8(text.data(), text.size())) {
    Raise(this, 5, err::kNotJson, {View(path), std::u16string_view(json.GetErrMsg())});
    return false;
  }
  return true;
}

uint8_t* CNkDBDataSource::GetTileData(const NkWChar* path, CNkString* typeText, uint32_t* outLen) {
  // Cleared first, so every failure returns null with length 0; typeText is left untouched then.
  if (outLen != nullptr) *outLen = 0;
  ConnLock lock(m_state->mutex);
  std::string type, data;
  if (!Lookup(*m_state, this, path, type, data)) return nullptr;
  // An entry without bytes is an error, so a null result always comes with one set.
  if (data.empty()) {
    Raise(this, 16, err::kNoData);
    return nullptr;
  }
  auto* out = static_cast<uint8_t*>(NkAnswerAlloc(data.size()));
  std::memcpy(out, data.data(), data.size());
  if (typeText != nullptr) *typeText = CNkString(U16(type));
  if (outLen != nullptr) *outLen = static_cast<uint32_t>(data.size());
  return out;
}

bool CNkDBDataSource::GetRootTileJson(CMyJsonObj& json) {
  std::u16string root;
  {
    // The root is copied and the lock released before GetTileJson takes the same mutex again. A
    // store without a root leaves the text empty, which ends as error 16.
    ConnLock lock(m_state->mutex);
    root = m_state->root;
  }
  return GetTileJson(root.c_str(), json);
}

// Falls back to the connection's name. The pointer leads into the shared state and must not
// outlive it.
const NkWChar* CNkDBDataSource::MapName() const {
  return m_state->mapName.empty() ? m_state->name.c_str() : m_state->mapName.c_str();
}

// When no extent is known, e is left unwritten.
bool CNkDBDataSource::Extent(double e[6]) const {
  if (!m_state->hasExtent) return false;
  for (int i = 0; i < 6; ++i) e[i] = m_state->extent[i];
  return true;
}
