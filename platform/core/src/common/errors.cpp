// Filling the core's error texts (see errors.h).
#include "common/errors.h"

#include "common/text.h"

namespace nkcore {

// Builds error texts from the UTF-8 patterns and puts them, with their code, on the object that
// failed. Fill scans once and does not look again at inserted text, so a "%s" inside an argument
// stays literal.
std::u16string Fill(const char* pattern, std::initializer_list<std::u16string_view> args) {
  std::u16string p = U16(pattern);
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < p.size(); ++i) {
    // Both placeholders take ready text, so numbers must be converted first. With too few
    // arguments the leftover placeholders stay in the text; surplus arguments are ignored.
    if (p[i] == u'%' && i + 1 < p.size() && (p[i + 1] == u's' || p[i + 1] == u'd') &&
        next != args.end()) {
      out.append(*next++);
      ++i;
      continue;
    }
    out.push_back(p[i]);
  }
  return out;
}

void Raise(CNkObject* o, int code, const char* pattern,
           std::initializer_list<std::u16string_view> args) {
  // With no object to carry it, the error is dropped silently.
  if (o == nullptr) return;
  o->SetError(code, Fill(pattern, args).c_str());
}

void CopyError(CNkObject* to, const CNkObject* from) {
  if (to == nullptr || from == nullptr || to == from) return;
  to->SetError(from->GetErrorCode(), from->GetErrorMsg());
}

}  // namespace nkcore
