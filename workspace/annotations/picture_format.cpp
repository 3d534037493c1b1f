// Annotation pictures: the format chosen from the first bytes, and the file written atomically.
//
// first bytes               extension
// "BM"                      .bmp
// "GIF" ? "9"|"7"           .gif   (byte 3 is not looked at)
// "II", "MM"                .tif
// 0x89 "P"                  .png
// 0xFF 0xD8                 .jpeg
// A listed first byte whose next bytes differ gives no extension; any other first byte is refused.
#include "annotations/CTalDynAnnotation.h"
#include "nkframe/ErrorCodes.h"
#include "nkos/NkOsFile.h"

namespace nkworkspace {
namespace {

constexpr uint32_t kMinPictureBytes = 7;
constexpr uint32_t kMaxPictureBytes = 52428800;

}  // namespace

std::optional<std::u16string> PictureExtension(const uint8_t* b) {
  switch (b[0]) {
    case 'B':
      return b[1] == 'M' ? u".bmp" : u"";
    case 'G':
      return b[1] == 'I' && b[2] == 'F' && (b[4] == '9' || b[4] == '7') ? u".gif" : u"";
    case 'I':
      return b[1] == 'I' ? u".tif" : u"";
    case 'M':
      return b[1] == 'M' ? u".tif" : u"";
    case 0x89:
      return b[1] == 'P' ? u".png" : u"";
    case 0xFF:
      return b[1] == 0xD8 ? u".jpeg" : u"";
    default:
      return std::nullopt;
  }
}

MaybeFailure SaveAnnotationImage(const uint8_t* img, uint32_t imgLen, const std::u16string& folder,
                                 std::u16string& name) {
  if (img == nullptr || imgLen < kMinPictureBytes || imgLen > kMaxPictureBytes)
    return Failure{nkframe::kErrBadContent, u"上传的图片数据错误"};
  const std::optional<std::u16string> extension = PictureExtension(img);
  if (!extension) return Failure{nkframe::kErrBadContent, u"未识别所上传图片的格式"};
  name += *extension;
  // Atomic: a reader or a crash never meets half a picture under an annotation's name.
  if (!nkos::WriteFileAtomic(nkos::ToOsPath(folder + u'/' + name), img, imgLen, true))
    return Failure{nkframe::kErrIo, u"创建图片文件出错"};
  return std::nullopt;
}

}  // namespace nkworkspace
