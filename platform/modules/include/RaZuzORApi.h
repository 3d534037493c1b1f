// The objects of libRaZuzOR.so, the database connection module that the place search loads from
// the install folder, shared by the module and its loader.
//
// Every object is reference counted (one reference when handed out); Release() at 0 or below
// calls Destroy(1), which frees the object and what it holds. A rowset holds its session, a
// session its data source, so they may be released in any order. Texts are UTF-16; a text that
// GetText hands out is malloc'd and the caller frees it with nkFreeMem. An object is used by one
// thread at a time; different objects may be used on different threads.
#pragma once
#include <cstdint>

#include "nkfcu/NkTypes.h"

#define RAZUZOR_API __attribute__((visibility("default")))

struct IRzObject {
  virtual void Destroy(int freeSelf) = 0;  // the first virtual operation, called by Release
  int32_t refCount = 1;
  void AddRef() { ++refCount; }
  void Release() {
    if (--refCount <= 0) Destroy(1);
  }

 protected:
  ~IRzObject() = default;
};

struct IRzRowset : IRzObject {
  virtual void MoveNext() = 0;
  virtual int IsEnd() = 0;  // non-zero: no current row
  // The field (by name, ASCII case ignored) read as one decimal number: non-zero on success;
  // NULL, unknown or not a number: 0 and *out untouched.
  virtual int GetNumber(const NkWChar* field, double* out) = 0;
  // A copy of the field's text: non-zero on success; NULL value or unknown field: 0, *out NULL.
  virtual int GetText(const NkWChar* field, NkWChar** out) = 0;

 protected:
  ~IRzRowset() = default;
};

struct IRzSession : IRzObject {
  // One statement; the rowset delivers at most maxRows rows and stands on the first one. NULL on
  // failure, GetLastErrorA then tells why.
  virtual IRzRowset* ExecuteQuery(const NkWChar* sql, int maxRows) = 0;
  // ANSI "[SQLSTATE] message" of the last failure; "" when none. Valid until the next call.
  virtual const char* GetLastErrorA() = 0;
  // Non-zero when the driver takes '?' parameters, so ExecuteBoundQuery can be used.
  virtual int CanBindParameters() = 0;
  // ExecuteQuery with texts bound to the statement's '?' markers, in order.
  virtual IRzRowset* ExecuteBoundQuery(const NkWChar* sql, const NkWChar* const* texts,
                                       int textCount, int maxRows) = 0;

 protected:
  ~IRzSession() = default;
};

struct IRzDataSource : IRzObject {
 protected:
  ~IRzDataSource() = default;
};

extern "C" {
// An ODBC connection string in the ANSI code page. NULL on failure (never throws); the reason
// goes to the debug output without the string itself, which may hold a password.
RAZUZOR_API IRzDataSource* nkConnectionOleDB_A(const char* connectionString);
// A session over the data source (which it holds); NULL for NULL.
RAZUZOR_API IRzSession* nkGetOleDBSession(IRzDataSource* dataSource);
}

using NkConnectionOleDBFn = IRzDataSource* (*)(const char*);
using NkGetOleDBSessionFn = IRzSession* (*)(IRzDataSource*);
inline constexpr char kNkConnectionOleDBSymbol[] = "nkConnectionOleDB_A";
inline constexpr char kNkGetOleDBSessionSymbol[] = "nkGetOleDBSession";

// The module's file name in the install folder.
inline constexpr char kRaZuzORModuleName[] = "libRaZuzOR.so";
