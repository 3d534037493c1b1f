// Export shims of the project plans.
#include "nkworkspace/Plans.h"
#include "nkframe/ExportFrame.h"
#include "norka/nk_plans.h"

using nkframe::AnsiArg;
using nkframe::Guarded;
using nkframe::Utf8Arg;

namespace {
constexpr char* kNoText = nullptr;
}  // namespace

extern "C" {

NORKA_API char* nkProjPlanQueryA(const char* depot, const char* folder, const char* jsonData) {
  return Guarded("nkProjPlanQueryA", kNoText,
                 [&] { return nkworkspace::ProjPlanQuery(depot, folder, jsonData); });
}

NORKA_API char* nkProjPlanQueryW(const NkWChar* depot, const NkWChar* folder,
                                 const NkWChar* jsonData) {
  return Guarded("nkProjPlanQueryW", kNoText, [&] {
    return nkProjPlanQueryA(AnsiArg(depot), AnsiArg(folder), Utf8Arg(jsonData));
  });
}

NORKA_API char* nkProjPlanEditA(const char* depot, const char* folder, const char* jsonData) {
  return Guarded("nkProjPlanEditA", kNoText,
                 [&] { return nkworkspace::ProjPlanEdit(depot, folder, jsonData); });
}

NORKA_API char* nkProjPlanEditW(const NkWChar* depot, const NkWChar* folder,
                                const NkWChar* jsonData) {
  return Guarded("nkProjPlanEditW", kNoText, [&] {
    return nkProjPlanEditA(AnsiArg(depot), AnsiArg(folder), Utf8Arg(jsonData));
  });
}

}  // extern "C"
