// The content calls as the exports reach them: argument checks, the widening of ANSI names and
// the per-call object.
#include "content/ContentCalls.h"
#include "nkframe/ErrorCodes.h"
#include "nkframe/ExportFrame.h"
#include "nkworkspace/ProjectContent.h"

namespace nkworkspace {
namespace {

// Checks the arguments of each call, widens ANSI names and hands over to the functions that do the
// work. The widened texts are temporaries or locals that live until the called function has
// returned, so they may be used during the call.
char* NullArgument() {
  return ErrorAnswer(nkframe::kErrBadArgument, u"一个或多个参数为NULL");
}

}  // namespace

char* ProjectHistoryA(const char* depot, const char* project) {
  if (depot == nullptr || project == nullptr) return NullArgument();
  const nkframe::WideFromAnsi depotW(depot), projectW(project);
  CProjContentLock call(depotW.get(), projectW.get());
  if (!call.IsHeld()) return ErrorAnswer(nkframe::kErrIo, u"项目正被占用，无法加锁");
  // A non-NULL result is already the finished error answer. On NULL the call object holds what
  // WriteHistoryJson reads, so the two must run in this order.
  if (char* failed = LoadHistory(call)) return failed;
  return WriteHistoryJson(call);
}

// NULL passes through, since GetFieldsJson answers it with its own error.
char* AttrGetFields(const char* request) {
  return GetFieldsJson(request);
}

char* CompressDbTexturesA(const char* database, const char* format) {
  if (database == nullptr || format == nullptr) return NullArgument();
  return CompressDbTextures(nkframe::WideFromAnsi(database), nkframe::WideFromAnsi(format));
}

char* UpdateDescriptionA(const char* database, const char* request) {
  if (database == nullptr || request == nullptr) return NullArgument();
  return UpdateImportDescription(nkframe::WideFromAnsi(database), request);
}

}  // namespace nkworkspace
