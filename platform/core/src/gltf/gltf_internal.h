// Helpers shared by the blob codecs and the writers of the glTF object model (not installed).
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "nkcore/gltf.h"

namespace nkgltf {

using Json = nlohmann::ordered_json;

inline constexpr uint32_t kArrayBuffer = 34962;
inline constexpr uint32_t kElementArrayBuffer = 34963;
inline constexpr size_t kMaxObjects = 1000000;  // per collection, in a blob

std::string U8(const CNkString& s);
CNkString FromU8(std::string_view s);

// 5 "模型数据无效：<reason>" on target (NULL: nothing).
void SetInvalid(CNkObject* target, std::string_view reason);

// Appends a member whose key the caller knows to be new (no linear duplicate search).
void AppendMember(Json& object, std::string key, Json value);

// Offsets of the views in one binary: each view on a multiple of 4, the total padded to 4.
struct BinaryLayout {
  std::vector<uint32_t> offsets;
  uint32_t total = 0;
};
bool LayoutViews(const CglTFBufferViews& views, BinaryLayout& layout, std::string& err);
void FillBinary(const CglTFBufferViews& views, const BinaryLayout& layout, uint8_t* out);

// Positions of the objects of a model, by name (exact), for writers that refer by index.
class ModelIndex {
 public:
  explicit ModelIndex(const CNkGeoModel& model);
  int Accessor(const NkWChar* name) const { return Lookup(m_accessors, name); }
  int View(const NkWChar* name) const { return Lookup(m_views, name); }
  int Mesh(const NkWChar* name) const { return Lookup(m_meshes, name); }
  int Node(const NkWChar* name) const { return Lookup(m_nodes, name); }

 private:
  using Map = std::unordered_map<std::u16string, int>;
  static int Lookup(const Map& map, const NkWChar* name);
  Map m_accessors, m_views, m_meshes, m_nodes;
};

// Every accessor reference of the model names an accessor with a known type, and every view
// reference names a view; err names the first that does not.
bool CheckReferences(const CNkGeoModel& model, const ModelIndex& index, std::string& err);

// The ECI centre as the writers declare it: present and longer than 1 mm.
bool RtcCenter(const CNkGeoModel& model, double c[3]);

// Reading the glb form and the packed form (each returns NULL with the reason in err).
CNkGeoModel* DecodeGlb(std::shared_ptr<std::vector<uint8_t>> blob, std::string& err);
CNkGeoModel* DecodePacked(std::shared_ptr<std::vector<uint8_t>> blob, std::string& err);
bool EncodeGlb(const CNkGeoModel& model, std::vector<uint8_t>& out, std::string& err);
bool EncodePacked(const CNkGeoModel& model, std::vector<uint8_t>& out, std::string& err);

}  // namespace nkgltf
