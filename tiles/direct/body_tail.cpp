// BodyTails: a template is made by writing the members once with stand-in numbers for the
// view positions (large and distinct, each checked to occur once) and splitting the text at
// them and at the centre; where a stand-in is not found once, nothing is kept.
#include <algorithm>
#include <charconv>

#include "direct/BodyTail.h"
#include "nkfcu/NkJson.h"

namespace nktiles::direct {
namespace {

constexpr int kStandIn = 1999999001;  // and up, one per lookup
constexpr size_t kMaxTemplates = 8;

void AppendInt(int v, std::string& out) {
  char buf[16];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

bool SameKey(const TailKey& a, const TailKey& b) {
  return a.hasRtc == b.hasRtc && a.compressed == b.compressed && std::equal(a.cs, a.cs + 6, b.cs);
}

// The one place of needle in text, npos when it is not there exactly once.
size_t OnlyPlace(std::string_view text, std::string_view needle) {
  const size_t at = text.find(needle);
  if (at == std::string_view::npos || text.find(needle, at + 1) != std::string_view::npos)
    return std::string_view::npos;
  return at;
}

}  // namespace

void AppendCentre(const double rtc[3], std::string& out) {
  char buf[kNkJsonNumberMax];
  out.push_back('[');
  for (int i = 0; i < 3; ++i) {
    if (i) out.push_back(',');
    out.append(buf, NkWriteJsonNumber(rtc[i], buf));
  }
  out.push_back(']');
}

const BodyTails::Template* BodyTails::Find(const TailKey& key) const {
  for (const Template& t : m_templates)
    if (SameKey(t.key, key)) return &t;
  return nullptr;
}

bool BodyTails::Fill(const Template& t, const double rtc[3], const ViewIndexOf& views,
                     std::string& out) {
  std::vector<int> indices(t.slots.size(), -1);
  for (size_t i = 0; i < t.slots.size(); ++i) {
    if (t.slots[i].view.empty()) continue;
    indices[i] = views(t.slots[i].view);
    if ((indices[i] < 0) != (t.slots[i].index < 0)) return false;  // resolves otherwise
  }
  out.append(t.pieces[0]);
  for (size_t g = 0; g < t.numbered.size(); ++g) {
    const size_t slot = t.numbered[g];
    if (t.slots[slot].view.empty())
      AppendCentre(rtc, out);
    else
      AppendInt(indices[slot], out);
    out.append(t.pieces[g + 1]);
  }
  return true;
}

bool BodyTails::Append(const TailKey& key, const double rtc[3], const ViewIndexOf& views,
                       std::string& out) const {
  std::lock_guard lock(m_mutex);
  const Template* t = Find(key);
  if (t == nullptr) return false;
  const size_t start = out.size();
  if (Fill(*t, rtc, views, out)) return true;
  out.resize(start);
  return false;
}

void BodyTails::WriteAndKeep(const TailKey& key, const double rtc[3], const ViewIndexOf& views,
                             const Writer& write, std::string& out) {
  Template t;
  t.key = key;
  if (key.hasRtc) t.slots.push_back({});
  const ViewIndexOf standIns = [&](const std::string& name) {
    const int real = views(name);
    t.slots.push_back({name, real});
    return real < 0 ? -1 : kStandIn + static_cast<int>(t.slots.size());
  };
  std::string text;
  write(standIns, text);
  // Where each number stands: the centre after its member name, a view as its stand-in.
  std::vector<std::pair<size_t, size_t>> places;  // (start, length) by slot
  bool whole = true;
  for (size_t i = 0; i < t.slots.size() && whole; ++i) {
    std::string needle;
    size_t skip = 0;
    if (t.slots[i].view.empty()) {
      needle = "\"CESIUM_RTC\":{\"center\":";
      skip = needle.size();
      AppendCentre(rtc, needle);
    } else if (t.slots[i].index >= 0) {
      needle = "\"bufferView\":";
      skip = needle.size();
      AppendInt(kStandIn + static_cast<int>(i + 1), needle);
    } else {
      places.emplace_back(std::string::npos, 0);
      continue;
    }
    const size_t at = OnlyPlace(text, needle);
    whole = at != std::string::npos;
    places.emplace_back(at + skip, needle.size() - skip);
  }
  if (whole) {
    std::vector<size_t> order;
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i].first != std::string::npos) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return places[a].first < places[b].first; });
    size_t from = 0;
    for (size_t slot : order) {
      t.pieces.push_back(text.substr(from, places[slot].first - from));
      t.numbered.push_back(slot);
      from = places[slot].first + places[slot].second;
    }
    t.pieces.push_back(text.substr(from));
  }
  if (!whole || !Fill(t, rtc, views, out)) {  // written again with the real numbers, not kept
    write(views, out);
    return;
  }
  std::lock_guard lock(m_mutex);
  if (Find(key) == nullptr && m_templates.size() < kMaxTemplates)
    m_templates.push_back(std::move(t));
}

}  // namespace nktiles::direct
