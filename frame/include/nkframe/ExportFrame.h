// What every export shim uses: the guard that keeps exceptions away from the host, the
// converted arguments of a W form, and the UTF-16 copy of an A form's ANSI answer.
#pragma once
#include <exception>
#include <utility>

#include "nkframe/TempStringBuffer.h"

namespace nkframe {
// Writes one debug line naming the export and the exception (when debug output is on).
void ReportSwallowedException(const char* exportName, const char* what) noexcept;

// Runs body and answers its result; any exception, out-of-memory included, is answered with
// `failed` (NULL, 0 or false) and a debug line. Out-parameters keep what was written before.
template <class R, class Body>
R Guarded(const char* exportName, R failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    ReportSwallowedException(exportName, e.what());
  } catch (...) {
    ReportSwallowedException(exportName, nullptr);
  }
  return failed;
}
// The same for exports that answer nothing.
template <class Body>
void GuardedVoid(const char* exportName, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    ReportSwallowedException(exportName, e.what());
  } catch (...) {
    ReportSwallowedException(exportName, nullptr);
  }
}

// Converted text arguments of a W form, alive until the end of the full expression that made
// them, so `nkFooA(AnsiArg(name), Utf8Arg(json), n)` converts, calls and frees. NULL stays NULL.
class AnsiArg {  // names, paths and free texts: UTF-16 narrowed to the ANSI code page
 public:
  explicit AnsiArg(const NkWChar* text) { WideToAnsiTemp(m_buf, text); }
  operator const char*() const { return m_buf.text(); }
  const char* get() const { return m_buf.text(); }

 private:
  TempNarrowBuffer m_buf;
};
class Utf8Arg {  // JSON requests: UTF-16 to UTF-8, never narrowed to ANSI
 public:
  explicit Utf8Arg(const NkWChar* text) { WideToUtf8Temp(m_buf, text); }
  operator const char*() const { return m_buf.text(); }
  const char* get() const { return m_buf.text(); }

 private:
  TempNarrowBuffer m_buf;
};
class WideFromAnsi {  // an A form's ANSI text widened for the UTF-16 libraries
 public:
  explicit WideFromAnsi(const char* text) { AnsiToWideTemp(m_buf, text); }
  operator const NkWChar*() const { return m_buf.text(); }
  const NkWChar* get() const { return m_buf.text(); }

 private:
  TempWideBuffer m_buf;
};
class WideFromUtf8 {  // a UTF-8 JSON request widened
 public:
  explicit WideFromUtf8(const char* text) { Utf8ToWideTemp(m_buf, text); }
  operator const NkWChar*() const { return m_buf.text(); }
  const NkWChar* get() const { return m_buf.text(); }

 private:
  TempWideBuffer m_buf;
};

// Takes an A form's ANSI answer (freed here with nkFreeMem) and answers a UTF-16 copy of it,
// NUL included, freed by the host with nkFreeMem; NULL for NULL.
NkWChar* WidenAnsiAnswer(char* answer);
}  // namespace nkframe
