// Export shims of the project plans.
#include "nkworkspace/Plans.h"
#include "ExportShim.h"
#include "norka/nk_plans.h"

using namespace nkapi;

extern "C" {

// Forwards project plan queries and edits to nkworkspace. Both take a depot, a folder and a JSON
// text, and both W forms convert these and call their A form.
NORKA_API char* nkProjPlanQueryA(const char* depot, const char* folder, const char* jsonData) {
  return Shim("nkProjPlanQueryA", kNoText,
              [&] { return nkworkspace::ProjPlanQuery(depot, folder, jsonData); });
}

NORKA_API char* nkProjPlanQueryW(const NkWChar* depot, const NkWChar* folder,
                                 const NkWChar* jsonData) {
  // The JSON becomes UTF-8 through Utf8Arg, while depot and folder go through AnsiArg. Keep that
  // split in the edit form too, or the same non-ASCII text would be encoded differently in queries
  // and edits.
  return Shim("nkProjPlanQueryW", kNoText,
              [&] { return nkProjPlanQueryA(AnsiArg(depot), AnsiArg(folder), Utf8Arg(jsonData)); });
}

NORKA_API char* nkProjPlanEditA(const char* depot, const char* folder, const char* jsonData) {
  return Shim("nkProjPlanEditA", kNoText,
              [&] { return nkworkspace::ProjPlanEdit(depot, folder, jsonData); });
}

NORKA_API char* nkProjPlanEditW(const NkWChar* depot, const NkWChar* folder,
                                const NkWChar* jsonData) {
  return Shim("nkProjPlanEditW", kNoText,
              [&] { return nkProjPlanEditA(AnsiArg(depot), AnsiArg(folder), Utf8Arg(jsonData)); });
}

}  // extern "C"
