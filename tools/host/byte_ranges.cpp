// Single byte ranges ("bytes=a-b", "bytes=a-", "bytes=-n"), with If-Range on the entity tag.
#include <charconv>

#include "AnswerRules.h"

namespace nkhost {
namespace {

// Cuts a whole 200 answer down to the one range a client asks for. ApplyRange checks the status
// and If-Range, ParseRange turns the header into inclusive offsets inside the body, and
// ParseNumber takes only digits that fit 64 bits. A header that cannot be parsed leaves the answer
// whole, while a well-formed range without a byte to give becomes 416.
bool ParseNumber(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

enum class RangeKind { Ignore, Part, Unsatisfiable };

RangeKind ParseRange(std::string_view header, uint64_t size, uint64_t& first, uint64_t& last) {
  if (header.substr(0, 6) != "bytes=") return RangeKind::Ignore;
  const std::string_view spec = header.substr(6);
  if (spec.find(',') != std::string_view::npos) return RangeKind::Ignore;
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return RangeKind::Ignore;
  const std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
  uint64_t x = 0, y = 0;
  if (a.empty()) {  // the last y bytes
    if (!ParseNumber(b, y)) return RangeKind::Ignore;
    if (y == 0 || size == 0) return RangeKind::Unsatisfiable;
    // For 1000 bytes, "bytes=-300" gives 700 to 999; a count of 1000 or more takes the whole body,
    // and the test keeps size - y from wrapping.
    first = y >= size ? 0 : size - y;
    last = size - 1;
    return RangeKind::Part;
  }
  if (!ParseNumber(a, x)) return RangeKind::Ignore;
  if (b.empty()) {
    y = size == 0 ? 0 : size - 1;
  } else if (!ParseNumber(b, y) || y < x) {
    return RangeKind::Ignore;
  }
  if (x >= size) return RangeKind::Unsatisfiable;
  first = x;
  // An end past the body is cut to its last byte: "bytes=900-5000" of 1000 bytes gives 900 to 999.
  last = y >= size ? size - 1 : y;
  return RangeKind::Part;
}

}  // namespace

void ApplyRange(const HttpRequest& request, HttpResponse& response) {
  if (response.status != 200) return;
  const std::string_view header = request.Header("range");
  if (header.empty()) return;
  // If-Range: the part only of the representation the client holds, else the whole.
  const std::string_view ifRange = request.Header("if-range");
  // The ETag must be set by now, or no If-Range value matches and the range is dropped.
  if (!ifRange.empty() && ifRange != response.Header("ETag")) return;
  const uint64_t size = response.body.size();
  uint64_t first = 0, last = 0;
  switch (ParseRange(header, size, first, last)) {
    case RangeKind::Ignore:
      return;
    case RangeKind::Unsatisfiable:
      response.status = 416;
      response.Set("Content-Range", "bytes */" + std::to_string(size));
      response.body.clear();
      return;
    case RangeKind::Part:
      response.status = 206;
      response.Set("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                        "/" + std::to_string(size));
      // Both offsets are inclusive, hence the + 1: 700 to 999 is 300 bytes.
      response.body = response.body.substr(first, last - first + 1);
      return;
  }
}

}  // namespace nkhost
