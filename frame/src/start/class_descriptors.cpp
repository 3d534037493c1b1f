// The descriptors of the library's own classes, all derived directly from CNkObject.
#include "nkframe/ClassDescriptors.h"

namespace nkframe {
constinit const CNkObjClass kCSetOfTilesetObjClass{u"CSetOfTilesetObj", &CNkObject::m_class};
constinit const CNkObjClass kCSetOfTilesetListClass{u"CSetOfTilesetList", &CNkObject::m_class};
constinit const CNkObjClass kCTilesetObjClass{u"CTilesetObj", &CNkObject::m_class};
constinit const CNkObjClass kCTilesetListClass{u"CTilesetList", &CNkObject::m_class};
constinit const CNkObjClass kCNkDbObjIdsClass{u"CNkDbObjIds", &CNkObject::m_class};
}  // namespace nkframe
