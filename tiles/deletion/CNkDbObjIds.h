// The object ids of one geo class gathered for a deletion, with the id the class was asked by
// and the id the opened class reports for itself.
#pragma once
#include <cstdint>

#include "nkfcu/NkArray.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

class CNkDbObjIds : public CNkObject {
  NK_DECLARE_CLASS(CNkDbObjIds)
 public:
  // A new empty group with one reference.
  static CNkDbObjIds* CreateDbObjIds() { return new CNkDbObjIds; }

  CNkString name;  // left empty
  int32_t reportedClassId = 0;
  int32_t geoClassId = 0;
  CNkArray<int32_t> objIds{8};

 protected:
  CNkDbObjIds() = default;
  ~CNkDbObjIds() override = default;
};
