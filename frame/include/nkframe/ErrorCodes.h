// The error codes that answers carry in "Error"."ErrorCode", one name per code. Hosts and web
// clients branch on these numbers, so a code never changes its meaning.
#pragma once

namespace nkframe {
inline constexpr int kErrNone = 0;
inline constexpr int kErrUnknown = 1;       // no better code is known
inline constexpr int kErrNotFound = 2;      // a named depot, file, key or id is not there
inline constexpr int kErrBadName = 4;      // a picture or file name fails its rule
inline constexpr int kErrBadContent = 5;    // stored or sent data has the wrong form or size
inline constexpr int kErrBadArgument = 6;   // an argument fails its rule
inline constexpr int kErrNullArgument = 8;  // a required argument is NULL
inline constexpr int kErrIo = 14;           // a file cannot be read or written, or is locked
inline constexpr int kErrNoData = 16;       // there is nothing to answer
inline constexpr int kErrNoAccess = 403;    // the file system refuses (folder, deletion)
}  // namespace nkframe
