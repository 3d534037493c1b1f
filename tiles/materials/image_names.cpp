// Image keys, file extensions and MIME types of texture images.
#include "materials/TileMaterials.h"

namespace nktiles {

CNkString ImageKeyOf(const NkWChar* imageName) {
  CNkString key(imageName);
  key.Replace(u'.', u'_');
  return key;
}

CNkString ImageExtensionOf(const CNkString& key) {
  const int underscore = key.ReverseFind(u'_');
  if (underscore <= 0) return CNkString(u"jpg");
  return key.Mid(underscore + 1);
}

const char* MimeTypeOfExtension(const CNkString& extension) {
  if (extension.CompareNoCase(u"png") == 0) return "image/png";
  if (extension.CompareNoCase(u"bmp") == 0) return "image/bmp";
  if (extension.CompareNoCase(u"gif") == 0) return "image/gif";
  return "image/jpeg";  // "jpg" and anything else
}

}  // namespace nktiles
