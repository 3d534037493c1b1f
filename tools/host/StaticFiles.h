// The files of a folder served under a URL prefix (the viewer page, CesiumJS).
#pragma once
#include <string>

#include "HttpMessage.h"

namespace nkhost {

class StaticFolder {
 public:
  // false when folder is no readable folder.
  bool Open(const std::string& folder);
  bool IsOpen() const { return !m_root.empty(); }
  // The file that relativePath (percent-encoded, below the prefix) names; 404 for anything that
  // is not a regular file inside the folder, "." and ".." segments and links out of it included.
  HttpResponse Answer(const std::string& relativePath) const;

 private:
  std::string m_root;  // the folder's real path
};

// The MIME type of a file name by its extension.
const char* MimeTypeOf(const std::string& name);

}  // namespace nkhost
