// SQL text helpers (see sql_text.h). The scanner knows SQLite's quoting: '…' strings, "…", […]
// and `…` identifiers, -- and /* */ comments.
#include "db/sql_text.h"

#include <charconv>

#include "common/text.h"

namespace nkcore {
namespace {

// ASCII only: a name with other letters is not plain.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::string QuoteIdent(std::string_view name) {
  std::string out;
  AppendQuotedIdent(out, name);
  return out;
}

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
void AppendQuotedIdent(std::string& out, std::string_view name) {
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || !IsIdentStart(name.front())) return false;
  for (char c : name)
    if (!IsIdentChar(c)) return false;
  return true;
}

// "A, count( * )" gives the name A and then a countAll item. An empty item, as after the comma in
// "A,", is refused. On false, out may still hold the items before the bad one.
bool ParseFieldList(std::string_view text, std::vector<FieldItem>& out) {
  out.clear();
  if (Trim(text).empty()) return true;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view item = Trim(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    FieldItem f;
    // Blanks are dropped and case is folded for the count(*) test alone; the name itself keeps its
    // case.
    std::string compact;
    for (char c : item)
      if (c != ' ' && c != '\t') compact.push_back(FoldChar(c));
    // A name may come quoted already ("GROUP" is a keyword): the quotes add nothing.
    if (item.size() > 2 && item.front() == '"' && item.back() == '"')
      item = item.substr(1, item.size() - 2);
    if (compact == "count(*)") {
      f.countAll = true;
    } else if (IsPlainIdentifier(item)) {
      f.name = std::string(item);
    } else {
      return false;
    }
    out.push_back(std::move(f));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// "TOP 10" gives hasTop and top = 10. TOP 0 is valid too, which is why hasTop is kept apart from
// the number.
bool ParsePrefix(std::string_view text, Prefix& out) {
  out = Prefix{};
  std::string_view t = Trim(text);
  if (t.empty() || EqualsNoCase(t, "ALL")) return true;
  if (EqualsNoCase(t, "DISTINCT")) {
    out.distinct = true;
    return true;
  }
  if (t.size() > 3 && EqualsNoCase(t.substr(0, 3), "TOP") && (t[3] == ' ' || t[3] == '\t')) {
    std::string_view n = Trim(t.substr(3));
    int64_t v = 0;
    auto r = std::from_chars(n.data(), n.data() + n.size(), v);
    // The whole rest must be one number: "10x" leaves r.ptr at the x, -1 is negative, and a number
    // too big for int64_t sets r.ec.
    if (n.empty() || r.ec != std::errc() || r.ptr != n.data() + n.size() || v < 0) return false;
    out.hasTop = true;
    out.top = v;
    return true;
  }
  return false;
}

// Walks the text once and skips quoted parts and comments whole. A LIMIT in "x IN (SELECT y FROM t
// LIMIT 1)" is at depth 1 and does not count, nor does the one in 'no limit'.
bool HasTopLevelOrderLimitGroup(std::string_view s) {
  int depth = 0;
  std::string prev;  // the previous word at depth 0
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      ++i;
      while (i < s.size()) {
        if (s[i] == close) {
          // A doubled quote is an escaped one and does not end the text: 'it''s' is one string.
          // Brackets have no such escape.
          if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
      prev.clear();
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      i = s.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      i += 2;
    } else if (c == '(') {
      ++depth;
      ++i;
      prev.clear();
    } else if (c == ')') {
      --depth;
      ++i;
      prev.clear();
    } else if (IsIdentStart(c)) {
      size_t b = i;
      while (i < s.size() && IsIdentChar(s[i])) ++i;
      // The word is taken whole, so a column named limits does not match limit.
      std::string word = Fold(s.substr(b, i - b));
      if (depth == 0) {
        if (word == "limit") return true;
        if (word == "by" && (prev == "order" || prev == "group")) return true;
        prev = word;
      }
    } else {
      // Blanks may stand between ORDER and BY; any other character breaks the pair.
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') prev.clear();
      ++i;
    }
  }
  return false;
}

}  // namespace nkcore
