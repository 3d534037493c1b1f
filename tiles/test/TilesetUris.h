// The URIs a crawler follows in a tileset document, and how it resolves them against the
// document's URL. Shared by the crawl test's worker and the first-crawl benchmark.
#pragma once
#include <string>
#include <vector>

namespace crawltest {

// "a/b/" + "../c/x.json" = "a/c/x.json".
inline std::string Resolve(const std::string& docUrl, const std::string& uri) {
  std::vector<std::string> parts;
  std::string path = docUrl.substr(0, docUrl.rfind('/') + 1) + uri;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out;
}

// Every "uri" member of a document, in document order.
inline std::vector<std::string> Uris(const std::string& doc) {
  std::vector<std::string> uris;
  const std::string key = "\"uri\":\"";
  for (size_t i = doc.find(key); i != std::string::npos; i = doc.find(key, i + 1)) {
    const size_t start = i + key.size(), end = doc.find('"', start);
    if (end == std::string::npos) break;
    uris.push_back(doc.substr(start, end - start));
  }
  return uris;
}

}  // namespace crawltest
