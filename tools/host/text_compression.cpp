// gzip for text bodies only: tile bodies, images and glb are binary and either compressed
// already or not worth the CPU.
#include <strings.h>
#include <zlib.h>

#include "AnswerRules.h"

namespace nkhost {

// Decides whether an answer's body is worth gzip and whether the client takes it, and does the
// compression with zlib. IsTextType judges the content type without its parameters, AcceptsGzip
// reads the client's list of codings, and Gzip fills a string with the packed body. They share no
// state, so a caller can ask the two cheap questions before paying for the third.
bool IsTextType(std::string_view contentType) {
  const std::string_view type = contentType.substr(0, contentType.find(';'));
  const auto is = [&](std::string_view t) {
    return type.size() == t.size() && strncasecmp(type.data(), t.data(), t.size()) == 0;
  };
  return (type.size() > 5 && strncasecmp(type.data(), "text/", 5) == 0) || is("application/json") ||
         is("application/javascript") || is("image/svg+xml") || is("application/xml");
}

// The first gzip entry in the comma-separated list decides; an empty list or one without gzip
// gives false. In "br, gzip;q=0.5" the second item contains "q=0" but also "q=0.", so the result
// is true.
bool AcceptsGzip(std::string_view acceptEncoding) {
  size_t start = 0;
  while (start < acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', start);
    if (end == std::string_view::npos) end = acceptEncoding.size();
    std::string_view item = acceptEncoding.substr(start, end - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const size_t semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding.size() == 4 && strncasecmp(coding.data(), "gzip", 4) == 0) {
      // "gzip;q=0" refuses it.
      const std::string_view params = semi == std::string_view::npos ? "" : item.substr(semi);
      return params.find("q=0") == std::string_view::npos ||
             params.find("q=0.") != std::string_view::npos;
    }
    start = end + 1;
  }
  return false;
}

bool Gzip(std::string_view body, std::string& out) {
  z_stream z{};
  // 15 + 16: a gzip wrapper; level 5 keeps the CPU cost per answer small.
  if (deflateInit2(&z, 5, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH has room to end the
  // stream. The string is cut to the bytes really written afterwards.
  out.resize(deflateBound(&z, static_cast<uLong>(body.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace nkhost
