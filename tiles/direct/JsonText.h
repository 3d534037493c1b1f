// The JSON text of a direct body, appended member by member with the layer's number and escape
// rules (NkJson), so it matches what the object path's trees serialise to.
#pragma once
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "direct/DirectRows.h"
#include "direct/TilePlan.h"
#include "nkfcu/NkJson.h"

namespace nktiles::direct {

inline constexpr const char* kTypeNames[] = {"SCALAR", "VEC2", "VEC3", "VEC4"};

class Text {
 public:
  explicit Text(std::string& out) : m_out(out) {}
  Text& Raw(std::string_view s) {
    m_out.append(s);
    return *this;
  }
  Text& Int(uint64_t v) {
    char buf[20];
    m_out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return *this;
  }
  Text& Str(std::string_view s) {
    NkWriteJsonString(s, m_out);
    return *this;
  }
  Text& Numbers(const double* v, size_t n) {
    m_out.push_back('[');
    char buf[kNkJsonNumberMax];
    for (size_t i = 0; i < n; ++i) {
      if (i) m_out.push_back(',');
      m_out.append(buf, NkWriteJsonNumber(v[i], buf));
    }
    m_out.push_back(']');
    return *this;
  }

 private:
  std::string& m_out;
};

// A node's transform as the writers put it: the matrix, or rotation, scale and translation.
inline void Transform(const RowModel& m, Text& t) {
  if (m.trs & 1) {
    t.Raw(",\"matrix\":").Numbers(m.matrix, 16);
    return;
  }
  if (m.trs & 2) t.Raw(",\"rotation\":").Numbers(m.rotation, 4);
  if (m.trs & 4) t.Raw(",\"scale\":").Numbers(m.scale, 3);
  if (m.trs & 8) t.Raw(",\"translation\":").Numbers(m.translation, 3);
}

// The members both versions end an accessor with: count, type and the bounds.
inline void CountTypeBounds(const TileAccessor& a, Text& t) {
  t.Raw(",\"count\":").Int(a.count);
  t.Raw(",\"type\":\"").Raw(kTypeNames[a.type]).Raw("\"");
  if (a.bounds) {
    t.Raw(",\"min\":").Numbers(a.min, static_cast<size_t>(a.comps));
    t.Raw(",\"max\":").Numbers(a.max, static_cast<size_t>(a.comps));
  }
  t.Raw("}");
}

// The members of an object written after the text's own, which stays open for them.
inline void AppendMembers(const nlohmann::ordered_json& object, std::string& text) {
  const size_t brace = text.size();
  NkWriteJson(object, text);  // appends
  text[brace] = ',';          // its opening brace continues the open object instead
}

}  // namespace nktiles::direct
