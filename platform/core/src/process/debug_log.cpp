// nkDebugLog / nkDebugLogA / nkDebugTraceEnabled and the registry's "diagnostics" settings.
// A line never spans two log lines: CR and LF inside a text are written as the two characters "\n".
#include "process/debug_log.h"

#include <atomic>
#include <string>

#include "common/text.h"
#include "nkcore/datasources.h"
#include "nkcore/process.h"
#include "nkfcu/NkStringUtils.h"
#include "nkos/NkOs.h"
#include "nkos/NkOsFile.h"
#include "registry/snapshot.h"

namespace nkcore {
namespace {

constexpr size_t kMaxLineBytes = 4096;
std::atomic<bool> g_trace{false};

// The registry names the sink; load it before the first line so that line is not lost.
void EnsureSink() {
  CNkDataSources::GetInstance();
}

void WriteLine(std::string text) {
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return;
  size_t end = text.find_last_not_of("\r\n");
  std::string line;
  line.reserve(end - start + 8);
  for (size_t i = start; i <= end; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 <= end && text[i + 1] == '\n') ++i;
      line += "\\n";
    } else {
      line.push_back(c);
    }
  }
  if (line.size() > kMaxLineBytes) {
    size_t cut = kMaxLineBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  nkos::DebugOutput(line);
}

bool Dropped(std::string_view u8) {
  return u8.substr(0, 6) == "ZTRDBG" && !g_trace.load(std::memory_order_relaxed);
}

}  // namespace

void DebugLine(std::string_view utf8) {
  if (nkos::DebugEnabled()) WriteLine(std::string(utf8));
}

void ApplyDiagnostics(const Snapshot& s) {
  g_trace.store(s.trace, std::memory_order_relaxed);
  std::string target;
  if (s.debugLog == "stderr") {
    target = "stderr";
  } else if (s.debugLog == "file") {
    target = nkos::ToOsPath(std::u16string(View(nkGetInstallPath())) + u"log/");
    nkos::MakeDirs(target);
  }
  nkos::SetDebugSink(target);
}

}  // namespace nkcore

extern "C" void nkDebugLog(const NkWChar* text) {
  if (text == nullptr) return;
  nkcore::EnsureSink();
  std::u16string_view t(text);
  if (t.substr(0, 6) == u"ZTRDBG" && !nkcore::g_trace.load(std::memory_order_relaxed)) return;
  if (!nkos::DebugEnabled()) return;
  nkcore::WriteLine(nkcore::U8(t));
}

extern "C" void nkDebugLogA(const char* ansiText) {
  if (ansiText == nullptr) return;
  nkcore::EnsureSink();
  if (nkcore::Dropped(ansiText) || !nkos::DebugEnabled()) return;
  nkcore::WriteLine(nkcore::U8(NkStringUtils::FromAnsi(ansiText)));
}

extern "C" bool nkDebugTraceEnabled(void) {
  return nkcore::g_trace.load(std::memory_order_relaxed) && nkos::DebugEnabled();
}
