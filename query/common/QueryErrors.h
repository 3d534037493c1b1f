// The error codes that the attribute answers carry, one name per code. They stay private to the
// query layer until a shared table of codes exists below it.
#pragma once

namespace nkquery {
enum ErrorCode : int {
  kErrUnknown = 1,    // a failure that names no code of its own
  kErrNotFound = 2,   // object, owner object
  kErrInvalid = 5,    // request, value or file that cannot be used
  kErrParameter = 6,  // argument of the call
  kErrReadOnly = 12,  // read-only data source
};
}  // namespace nkquery
