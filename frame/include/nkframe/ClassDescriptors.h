// Descriptors of the library's own CNkObject-derived classes (the handle classes and
// CNkDbObjIds). They are constant-initialised, so each answers its name from the moment the
// library is loaded, before any export or static initialiser runs; nothing registers them at
// load and nothing frees them at unload. A class takes its descriptor with
// NK_DECLARE_FRAME_CLASS, so that nk_cast<T> and GetThisClass both answer it:
//   class CTilesetObj : public CNkObject { NK_DECLARE_FRAME_CLASS(CTilesetObj) ... };
#pragma once
#include "nkfcu/NkObject.h"

namespace nkframe {
extern const CNkObjClass kCSetOfTilesetObjClass;   // "CSetOfTilesetObj"
extern const CNkObjClass kCSetOfTilesetListClass;  // "CSetOfTilesetList"
extern const CNkObjClass kCTilesetObjClass;        // "CTilesetObj"
extern const CNkObjClass kCTilesetListClass;       // "CTilesetList"
extern const CNkObjClass kCNkDbObjIdsClass;        // "CNkDbObjIds"
}  // namespace nkframe

#define NK_DECLARE_FRAME_CLASS(Cls)                                     \
 public:                                                                \
  static constexpr const CNkObjClass& m_class = nkframe::k##Cls##Class; \
  const CNkObjClass* GetThisClass() const override {                    \
    return &m_class;                                                    \
  }
