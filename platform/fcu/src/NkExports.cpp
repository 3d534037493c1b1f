// The host exports of NorkaFCU, the answer allocator (malloc, freed by nkFreeMem) and the
// path joins behind nkUnionPath and nkUnionPathEx. No exception leaves an export.
#include "nkfcu/NkExports.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "nkfcu/NkErrorUtils.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"

namespace {

bool IsSeparator(NkWChar c) {
  return c == u'/' || c == u'\\';
}

void AppendWithSlashes(std::u16string& out, std::u16string_view s) {
  for (NkWChar c : s) out += c == u'\\' ? u'/' : c;
}

}  // namespace

// Slashes of both kinds at the join collapse into one: "a\\b\\" with "/c" gives "a/b/c". An empty
// name still gets the slash, so "a" with "" gives "a/". With an empty folder the name keeps its
// leading separators, so an absolute name stays absolute.
std::u16string NkUnionPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string out;
  if (folder.empty()) {
    AppendWithSlashes(out, name);
    return out;
  }
  size_t folderEnd = folder.size();
  while (folderEnd > 0 && IsSeparator(folder[folderEnd - 1])) --folderEnd;
  size_t nameStart = 0;
  while (nameStart < name.size() && IsSeparator(name[nameStart])) ++nameStart;
  // Exact final length: the kept part of the folder, one slash, the kept part of the name.
  out.reserve(folderEnd + 1 + name.size() - nameStart);
  AppendWithSlashes(out, folder.substr(0, folderEnd));
  out += u'/';
  AppendWithSlashes(out, name.substr(nameStart));
  return out;
}

// The checks are textual and look at the name alone; the folder goes to NkUnionPath as it came,
// and the disk is not consulted. Parts are resolved as a stack, so "a/./b/../c" joins as "a/c".
std::optional<std::u16string> NkUnionPathEx(std::u16string_view folder, std::u16string_view name) {
  // A C-string reader would stop at an inner NUL and see a different path from the one checked
  // here.
  if (name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  if (!name.empty() && IsSeparator(name[0])) return std::nullopt;  // absolute, also "\\?\"
  bool letter = !name.empty() &&
                ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
  if (letter && name.size() >= 2 && name[1] == u':') return std::nullopt;  // "C:x", "C:\\x"
  std::vector<std::u16string_view> parts;
  // "<=" gives an empty name one pass with an empty part; the result is then the folder and a
  // slash.
  for (size_t i = 0; i <= name.size();) {
    size_t end = i;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::u16string_view part = name.substr(i, end - i);
    if (part == u"..") {
      // Tested at each step, not on the end result: "a/../../b" pushes a, pops it and is refused
      // at the second "..", while "a/../b" passes as "b".
      if (parts.empty()) return std::nullopt;  // would climb above the folder
      parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::u16string inner;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) inner += u'/';
    inner += parts[k];
  }
  return NkUnionPath(folder, inner);
}

void* NkAnswerAlloc(size_t bytes) {
  // malloc(0) may answer NULL, which would look like exhausted memory, so at least one byte is
  // asked for.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

char* NkAnswerDup(std::string_view bytes) {
  auto* p = static_cast<char*>(NkAnswerAlloc(bytes.size() + 1));
  // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = 0;
  return p;
}

NkWChar* NkAnswerDupW(std::u16string_view text) {
  auto* p = static_cast<NkWChar*>(NkAnswerAlloc((text.size() + 1) * sizeof(NkWChar)));
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(NkWChar));
  p[text.size()] = 0;
  return p;
}

extern "C" {

void nkFreeMem(void* p) {
  std::free(p);
}

// Gives up one reference, so a handle that others still hold stays usable for them.
void nkCloseHandle(uint64_t h) {
  if (CNkObject* o = NkFromHandle(h)) {
    o->Release();
  } else if (h != 0 && h != ~uint64_t{0} && nkos::DebugEnabled()) {
    // 0 and all-ones are the host's "no handle"; anything else is a caller's mistake.
    char hex[17];
    // 64 bits need at most 16 hex digits. to_chars writes no NUL, so the string below is built
    // from the range up to `end`.
    auto end = std::to_chars(hex, hex + sizeof hex, h, 16).ptr;
    try {
      nkos::DebugOutput("nkCloseHandle: 0x" + std::string(hex, end) +
                        " is no live object, ignored");
    } catch (...) {  // out of memory for the line: the close itself has nothing to report
    }
  }
}

// The caller owns the copy and frees it with nkFreeMem. NULL stands for a dead handle as well as
// for a failed copy.
NkWChar* nkGetErrorW(uint64_t h) {
  CNkObject* o = NkFromHandle(h);
  if (!o) return nullptr;
  try {
    return NkAnswerDupW(o->GetErrorMsg());
  } catch (...) {
    return nullptr;
  }
}

int nkGetErrorCode(uint64_t h) {
  CNkObject* o = NkFromHandle(h);
  return o ? o->GetErrorCode() : -1;
}

NkWChar** nkSplitStr(const NkWChar* text, const NkWChar* separators, int* count) {
  try {
    return NkStringUtils::SplitStr(text, separators, count);
  } catch (...) {
    // SplitStr may have thrown before setting the count, and a caller looping up to it must not
    // index a NULL array.
    if (count) *count = 0;
    return nullptr;
  }
}

void nkFreeStrArr(NkWChar** arr, int count) {
  NkStringUtils::FreeStrArr(arr, count);
}

NkWChar* nkUnionPath(const NkWChar* folder, const NkWChar* name) {
  if (!folder || !name) return nullptr;
  try {
    return NkAnswerDupW(NkUnionPath(folder, name));
  } catch (...) {
    return nullptr;
  }
}

// NULL covers a missing argument, a refused name and exhausted memory alike; the caller cannot
// tell them apart.
NkWChar* nkUnionPathEx(const NkWChar* folder, const NkWChar* name) {
  if (!folder || !name) return nullptr;
  try {
    std::optional<std::u16string> path = NkUnionPathEx(folder, name);
    return path ? NkAnswerDupW(*path) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
