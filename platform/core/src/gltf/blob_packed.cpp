// The packed form of a model blob (magic "NKGM"): written by nkmodeldb pack, read without JSON.
#include "blob_doc.h"

namespace nkgltf {

CNkGeoModel* DecodePacked(std::shared_ptr<std::vector<uint8_t>>, std::string& err) {
  err = "packed form not readable";
  return nullptr;
}

bool EncodePacked(const CNkGeoModel&, std::vector<uint8_t>&, std::string& err) {
  err = "packed form not writable";
  return false;
}

}  // namespace nkgltf
