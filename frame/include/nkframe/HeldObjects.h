// Releasing references that a holder keeps to objects of the foundation and the core, and the
// named list record of the query layer's block position cache.
#pragma once
#include <concepts>
#include <cstdint>

#include "nkfcu/NkArray.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkRef.h"
#include "nkfcu/NkString.h"

// When the slot holds an object: releases one reference and clears the slot. Every holder calls
// this as it goes away, also while an exception unwinds. Any CNkObject-derived slot type serves,
// the core's CNkThreadDBDataSource included, so held data sources need no release of their own.
template <class T>
requires std::derived_from<T, CNkObject>
void ReleaseHeldObject(T** slot) {
  if (slot != nullptr) NkReleaseRef(*slot);  // the one holder's order: cleared, then released
}

// A name with a list of owned float arrays (each made with new[], deleted with the record) and a
// list of plain values beside them (the block position cache: positions and vertex counts).
struct NamedPtrListRecord {
  NamedPtrListRecord() = default;
  ~NamedPtrListRecord();
  NamedPtrListRecord(const NamedPtrListRecord&) = delete;
  NamedPtrListRecord& operator=(const NamedPtrListRecord&) = delete;

  CNkString name;
  CNkArray<float*> owned;  // new[] arrays, owned by the record
  CNkArray<int32_t> values;
};
