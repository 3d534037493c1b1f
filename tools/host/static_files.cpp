// Serving a folder: the path is decoded, split into segments that may not climb, and its real
// path must stay inside the folder's real path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "StaticFiles.h"
#include "UrlDecoding.h"

namespace nkhost {
namespace {

// Gives the absolute path with links resolved, or an empty string when that fails, as for a path
// that does not exist. Root and file both pass through it, which makes their prefixes comparable.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

HttpResponse NotFound() {
  HttpResponse r;
  r.status = 404;
  r.Set("Content-Type", "text/plain; charset=utf-8");
  r.body = "not found\n";
  return r;
}

// Expects a decoded path, so that "%2e%2e" is already "..". Whole segments are compared: "a/../b"
// is refused, "..a/b" passes, and so do empty segments.
bool SafeSegments(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos)
      return false;
    start = end + 1;
  }
  return true;
}

// True only when as many bytes were read as the size said, so a file cut short meanwhile fails;
// out may then hold a part of it.
bool ReadWhole(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Asking the open descriptor, not the path, ties the type and size to the very file that is
  // read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    // End of file and a read error both just stop the loop; the size comparison at the end turns
    // either into a failure.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(done);
  return done == static_cast<size_t>(st.st_size);
}

}  // namespace

const char* MimeTypeOf(const std::string& name) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "application/javascript"},
      {".mjs", "application/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ktx2", "image/ktx2"},
      {".glb", "model/gltf-binary"},
      {".gltf", "model/gltf+json"},
      {".b3dm", "application/octet-stream"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".xml", "application/xml"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  };
  const size_t dot = name.rfind('.');
  // The dot must lie in the last segment: in "v1.2/readme" a slash follows it, so the name has no
  // extension. In "app.min.js" the last dot gives ".js".
  if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
    const std::string extension = name.substr(dot);
    for (const auto& t : kTypes)
      if (strcasecmp(extension.c_str(), t.extension) == 0) return t.type;
  }
  return "application/octet-stream";
}

// The root is stored only after all checks, so a failed call leaves it as it was; while it is
// empty, Answer gives 404.
bool StaticFolder::Open(const std::string& folder) {
  struct stat st {};
  const std::string real = RealPath(folder);
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  m_root = real;
  return true;
}

// The segment check stops climbing in the text of the path, and the real path check stops links
// that lead out of the folder. Each failure gets the same 404, so the reason does not show.
HttpResponse StaticFolder::Answer(const std::string& relativePath) const {
  std::string path;
  if (m_root.empty() || !DecodePercent(relativePath, path) || !SafeSegments(path))
    return NotFound();
  // A folder named without its closing slash gets no index page: ReadWhole refuses it as no
  // regular file.
  if (path.empty() || path.back() == '/') path += "index.html";
  const std::string real = RealPath(m_root + "/" + path);
  // The separator test is needed beside the prefix: with the root "/srv/www", "/srv/www2/a" shares
  // all 8 characters but has '2' at index 8. The size test keeps that index in range.
  if (real.size() <= m_root.size() || real.compare(0, m_root.size(), m_root) != 0 ||
      real[m_root.size()] != '/')
    return NotFound();
  HttpResponse response;
  if (!ReadWhole(real, response.body)) return NotFound();
  // The type follows the requested name, not the name of a link's target.
  response.Set("Content-Type", MimeTypeOf(path));
  // The page may change between runs; the client asks again and gets 304 while it holds it.
  response.Set("Cache-Control", "no-cache");
  return response;
}

}  // namespace nkhost
