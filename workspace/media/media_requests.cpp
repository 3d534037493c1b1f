// Batch requests of the picture and file collections.
#include <cmath>
#include <string>

#include "media/MediaRequests.h"
#include "nkframe/ErrorCodes.h"

namespace nkworkspace {

// On failure array is left as it was, so callers must test the result before using it.
MaybeFailure ParseMediaRequest(const char* utf8, const char* member, Json& array) {
  // The last argument turns exceptions off: bad text gives a discarded value instead of a throw.
  // NULL is parsed as "", which is discarded too, and gets its own reason below.
  Json request = Json::parse(utf8 != nullptr ? utf8 : "", nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    const char16_t* reason = utf8 == nullptr          ? u"no text"
                             : request.is_discarded() ? u"not JSON"
                                                      : u"not an object";
    return Failure{nkframe::kErrBadArgument, CNkString(u"加载参数json对象数据失败: ") + reason};
  }
  const auto found = request.find(member);
  if (found == request.end() || !found->is_array())
    return Failure{nkframe::kErrBadArgument, CNkString::FromAnsi(member) + CNkString(u"参数错误")};
  array = std::move(*found);
  return std::nullopt;
}

std::vector<int> IdsOfArray(const Json& array) {
  std::vector<int> ids;
  for (const Json& e : array) {
    // A text or other non-number names no id; a number outside int names none either.
    if (!e.is_number()) continue;
    // Truncating before the range test keeps fractions at the edge: 2147483647.9 becomes
    // 2147483647 and passes, and -0.5 becomes id 0.
    const double v = std::trunc(e.get<double>());
    // The negated form also drops a NaN, and the cast below is undefined for a value outside int.
    // Ids that pass keep their order and their duplicates.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) continue;
    ids.push_back(static_cast<int>(v));
  }
  return ids;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
  // The size test must come first: with a shorter text the subtraction would wrap around and
  // substr would throw. For "a.PNG" and ".png" the tail starts at 5 - 4 = 1.
  return text.size() >= end.size() && EqualNoCase(text.substr(text.size() - end.size()), end);
}

// Release passes ownership to the caller, who frees the bytes with nkFreeMem. Both out pointers
// are written unchecked, so they must not be NULL.
void HandOut(nkos::Buffer& bytes, char** outData, uint32_t* outLen) {
  *outLen = static_cast<uint32_t>(bytes.size);  // at most the stored maximum
  *outData = reinterpret_cast<char*>(bytes.Release());
}

std::u16string IdText(int id) {
  const std::string digits = std::to_string(id);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace nkworkspace
