// The record of an exception inside the URL export: one small file per exception in the install
// folder's "log" folder, named by the time and a number that tells apart the files of one second.
// The text is written in the ANSI code page; the process's locale is never touched (another
// request thread may be formatting numbers at that moment).
#include <atomic>
#include <cstdio>
#include <string>

#include "nkcore/process.h"
#include "nkfcu/NkString.h"
#include "nkfcu/NkTimeUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "router/UrlRouter.h"
#include "router/UrlText.h"

namespace nktiles {
namespace {

uint32_t NextLogNumber() {
  static std::atomic<uint32_t> next = [] {
    uint32_t seed = 0;
    nkos::RandomBytes(&seed, sizeof seed);
    return seed;
  }();
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void LogUrlException(const UrlRequestProgress& progress) noexcept {
  try {
    const std::string folder = nkos::ToOsPath(nkGetInstallPath()) + "log";
    if (!nkos::IsDirectory(folder)) nkos::MakeDir(folder);
    CNkString stamp = NkTimeUtils::GetCurFormatTime();
    stamp.Replace(u':', u'_');
    char number[16];
    std::snprintf(number, sizeof number, "_%X.log", NextLogNumber());
    const std::string file = folder + "/" + stamp.ToUtf8() + number;

    CNkString head;
    head.Format(u"nkGetDataByURL异常错误，错误位置:%d\n", static_cast<int>(progress.step));
    std::string text = head.ToAnsi();
    text += CNkString(u"参数(").ToAnsi();
    text += TextForLog(progress.dataSource);
    text += ',';
    text += UrlForLog(progress.url);
    text += ')';
    nkos::AppendToFile(file, text.data(), text.size());
  } catch (...) {
    // Nothing more can be told: the export answers NULL all the same.
  }
}

}  // namespace nktiles
