// The glTF object model of NorkaCore: CNkGeoModel and the meshes, primitives, accessors, buffer
// views, nodes and scene it holds, the model blobs it decodes from and encodes to (glb form, magic
// "glTF"; packed form, magic "NKGM"), and its two writers (glTF 2.0 JSON + binary, glTF 1.0 with
// KHR_binary_glTF). Objects refer to one another by name. Only CNkGeoModel is a counted object;
// the rest are plain C++ objects owned by their collection, in insertion order. Not thread-safe:
// a model belongs to one call.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nkcore/process.h"
#include "nkfcu/NkObject.h"
#include "nkfcu/NkString.h"

class CMyJsonObj;
class CglTFCollectionBase;

// Glue of every named glTF object. Inside a collection a name is unique and never empty:
// SetName of an owned object to "" or to a name another object of the collection holds gives it
// a fresh name (see CglTFCollectionBase::Add).
class NKCORE_API CglTFNamed {
 public:
  virtual ~CglTFNamed();
  const CNkString& Name() const { return m_name; }
  void SetName(const NkWChar* name);
  void SetName(CNkString&& name);  // ours: the same, taking the text over

 protected:
  CglTFNamed() = default;
  CglTFNamed(const CglTFNamed& other) : m_name(other.m_name) {}  // the copy belongs nowhere
  CglTFNamed& operator=(const CglTFNamed&) = delete;

 private:
  friend class CglTFCollectionBase;
  CNkString m_name;
  CglTFCollectionBase* m_owner = nullptr;
};

// The storage behind CglTFMeshes, CglTFAccessors, CglTFBufferViews and CglTFNodes.
class NKCORE_API CglTFCollectionBase {
 public:
  CglTFCollectionBase(const CglTFCollectionBase&) = delete;
  CglTFCollectionBase& operator=(const CglTFCollectionBase&) = delete;
  int Count() const { return static_cast<int>(m_items.size()); }
  int IndexOf(const CglTFNamed* o) const;  // position, -1 when not here

 protected:
  explicit CglTFCollectionBase(const NkWChar* prefix) : m_prefix(prefix) {}
  ~CglTFCollectionBase();
  CglTFNamed* At(int i) const;
  CglTFNamed* Find(const NkWChar* name) const;  // exact; NULL for NULL, "" or unknown
  // Takes ownership. A name that is "" or already used here becomes prefix + n, n the smallest
  // number >= the counter that is free; the counter then moves past n. NULL adds nothing.
  const CNkString& AddObject(std::unique_ptr<CglTFNamed> o);
  std::unique_ptr<CglTFNamed> RemoveObject(CglTFNamed* o);  // detach; NULL when not here
  // ours: o moved to the end under its own name, as a remove and add again would leave it.
  void MoveObjectToEnd(CglTFNamed* o);

 private:
  friend class CglTFNamed;
  void Rename(CglTFNamed* o, const NkWChar* name);
  void Claim(CglTFNamed* o, const NkWChar* wanted);
  const NkWChar* m_prefix;
  std::vector<std::unique_ptr<CglTFNamed>> m_items;
  // Keyed by views of the objects' own names (an object leaves the index before its name
  // changes), so neither a find nor an add builds a string.
  std::unordered_map<std::u16string_view, CglTFNamed*> m_byName;
  uint64_t m_counter = 0;
};

// Four lists of (accessor name, semantic key): position, normal, texture coordinate, custom.
class NKCORE_API CglTFPrimitiveAttributes {
 public:
  enum EGroup { Position = 0, Normal = 1, Texcoord = 2, Custom = 3 };
  struct Entry {
    CNkString accessor;
    CNkString key;
  };
  int PositionAccessorCount() const { return Count(Position); }
  bool GetPositionAccessor(int i, CNkString& accessor, CNkString& key) const {
    return Get(Position, i, accessor, key);
  }
  void SetPositionAccessor(int i, const NkWChar* accessor, const NkWChar* key) {
    Set(Position, i, accessor, key);
  }
  void RemovePositionAccessor(int i) { Remove(Position, i); }
  void AddPositionAccessor(const NkWChar* accessor, const NkWChar* key) {
    Add(Position, accessor, key);
  }
  int NormalAccessorCount() const { return Count(Normal); }
  bool GetNormalAccessor(int i, CNkString& accessor, CNkString& key) const {
    return Get(Normal, i, accessor, key);
  }
  void SetNormalAccessor(int i, const NkWChar* accessor, const NkWChar* key) {
    Set(Normal, i, accessor, key);
  }
  void RemoveNormalAccessor(int i) { Remove(Normal, i); }
  void AddNormalAccessor(const NkWChar* accessor, const NkWChar* key) {
    Add(Normal, accessor, key);
  }
  int TexcoordAccessorCount() const { return Count(Texcoord); }
  bool GetTexcoordAccessor(int i, CNkString& accessor, CNkString& key) const {
    return Get(Texcoord, i, accessor, key);
  }
  void SetTexcoordAccessor(int i, const NkWChar* accessor, const NkWChar* key) {
    Set(Texcoord, i, accessor, key);
  }
  void RemoveTexcoordAccessor(int i) { Remove(Texcoord, i); }
  void AddTexcoordAccessor(const NkWChar* accessor, const NkWChar* key) {
    Add(Texcoord, accessor, key);
  }
  int CustomAttrAccessorCount() const { return Count(Custom); }
  bool GetCustomAttrAccessor(int i, CNkString& accessor, CNkString& key) const {
    return Get(Custom, i, accessor, key);
  }
  void SetCustomAttrAccessor(int i, const NkWChar* accessor, const NkWChar* key) {
    Set(Custom, i, accessor, key);
  }
  void RemoveCustomAttrAccessor(int i) { Remove(Custom, i); }
  void AddCustomAttrAccessor(const NkWChar* accessor, const NkWChar* key) {
    Add(Custom, accessor, key);
  }
  void AddCustomAttr(const NkWChar* accessor, const NkWChar* key) { Add(Custom, accessor, key); }

  // The same by group (ours; the writers and decoders walk all four lists).
  int Count(EGroup g) const { return static_cast<int>(m_lists[g].size()); }
  bool Get(EGroup g, int i, CNkString& accessor, CNkString& key) const;    // false out of range
  void Set(EGroup g, int i, const NkWChar* accessor, const NkWChar* key);  // NULL keeps the part
  void Remove(EGroup g, int i);                                            // out of range: nothing
  void Add(EGroup g, const NkWChar* accessor, const NkWChar* key);
  const std::vector<Entry>& List(EGroup g) const { return m_lists[g]; }
  int TotalCount() const;
  // The list a semantic key belongs to: "POSITION"/"POSITION_…", "NORMAL"/"NORMAL_…",
  // "TEXCOORD_…", every other key custom.
  static EGroup GroupOfKey(const CNkString& key);

 private:
  std::array<std::vector<Entry>, 4> m_lists;
};

class NKCORE_API CglTFPrimitive {
 public:
  CglTFPrimitive() = default;
  int Mode() const { return m_mode; }  // glTF mode, default 4
  void SetMode(int mode) { m_mode = mode; }
  const NkWChar* Indices() const;            // NULL when none
  void SetIndices(const NkWChar* accessor);  // NULL or "" = none
  const NkWChar* Material() const;           // NULL when none
  void SetMaterial(const NkWChar* name);     // NULL or "" = none
  CglTFPrimitiveAttributes* Attributes() { return &m_attrs; }
  const CglTFPrimitiveAttributes* Attributes() const { return &m_attrs; }
  // KHR_draco_mesh_compression: the encoded view and the attribute keys in encoder order.
  void SetDracoBufferView(const NkWChar* view, const std::vector<CNkString>& attrKeys);
  const NkWChar* DracoBufferView() const;  // NULL when none
  const std::vector<CNkString>& DracoAttributes() const { return m_dracoKeys; }

 private:
  int m_mode = 4;
  CNkString m_indices;
  CNkString m_material;
  CglTFPrimitiveAttributes m_attrs;
  CNkString m_dracoView;
  std::vector<CNkString> m_dracoKeys;
};

class NKCORE_API CglTFMesh : public CglTFNamed {
 public:
  CglTFMesh() = default;
  ~CglTFMesh() override;
  const NkWChar* BlockName() const;        // NULL when the mesh names no block
  void SetBlockName(const NkWChar* name);  // NULL or "" = none
  int Count() const { return static_cast<int>(m_primitives.size()); }
  CglTFPrimitive* Item(int i) const;                                   // NULL out of range
  void AddPrimitive(std::unique_ptr<CglTFPrimitive> p);                // NULL adds nothing
  std::unique_ptr<CglTFPrimitive> RemovePrimitive(CglTFPrimitive* p);  // detach; NULL when not here

 private:
  CNkString m_blockName;
  std::vector<std::unique_ptr<CglTFPrimitive>> m_primitives;
};

class NKCORE_API CglTFAccessor : public CglTFNamed {
 public:
  enum EDataType { SCALAR = 0, VEC2 = 1, VEC3 = 2, VEC4 = 3, MAT2 = 4, MAT3 = 5, MAT4 = 6 };
  CglTFAccessor() = default;
  CglTFAccessor(const CglTFAccessor& other) =
      default;                              // a copy under the same name, in no collection
  const NkWChar* BufferView() const;        // NULL = none (after Draco)
  void SetBufferView(const NkWChar* view);  // NULL or "" = none
  void SetBufferView(CNkString&& view) { m_bufferView = std::move(view); }  // ours
  uint32_t ByteOffset() const { return m_byteOffset; }
  void SetByteOffset(uint32_t v) { m_byteOffset = v; }
  int ComponentType() const { return m_componentType; }  // 5120..5126
  void SetComponentType(int v) { m_componentType = v; }
  uint32_t DataCount() const { return m_count; }
  void SetDataCount(uint32_t v) { m_count = v; }
  int DataType() const { return m_dataType; }  // EDataType
  void SetDataType(int v) { m_dataType = v; }
  bool Normalized() const { return m_normalized; }
  void SetNormalized(bool v) { m_normalized = v; }
  bool HasMin() const { return !m_min.empty(); }
  const std::vector<double>& Min() const { return m_min; }
  void SetMin(std::vector<double> v) { m_min = std::move(v); }  // empty = none
  bool HasMax() const { return !m_max.empty(); }
  const std::vector<double>& Max() const { return m_max; }
  void SetMax(std::vector<double> v) { m_max = std::move(v); }  // empty = none
  std::vector<double>& MutableMin() { return m_min; }           // ours: bounds widened in place
  std::vector<double>& MutableMax() { return m_max; }
  void ClearBounds() {
    m_min.clear();
    m_max.clear();
  }
  int ComponentCount() const { return ComponentCountOf(m_dataType); }  // 0 for an unknown type
  int ElementSize() const {
    return ElementSizeOf(m_componentType, m_dataType);
  }  // bytes, 0 unknown

  // ours: the same for any type pair, and the glTF spellings of the data types.
  static int ComponentCountOf(int dataType);
  static int ComponentSizeOf(int componentType);              // 0 for an unknown component type
  static int ElementSizeOf(int componentType, int dataType);  // with glTF's matrix column padding
  static const char* DataTypeName(int dataType);              // "SCALAR".."MAT4"; NULL when unknown
  static int DataTypeOfName(const char* name);                // -1 when unknown

 private:
  CNkString m_bufferView;
  uint32_t m_byteOffset = 0;
  int m_componentType = 5126;
  uint32_t m_count = 0;
  int m_dataType = SCALAR;
  bool m_normalized = false;
  std::vector<double> m_min;
  std::vector<double> m_max;
};

class NKCORE_API CglTFBufferView : public CglTFNamed {
 public:
  // owned: the view frees data with nkFreeMem (an NkAnswerAlloc or malloc block).
  CglTFBufferView(uint8_t* data, uint32_t byteLength, bool owned, uint32_t target);
  // ours: bytes inside a block that keeper holds alive (a decoded blob); never freed by the view.
  CglTFBufferView(std::shared_ptr<void> keeper, uint8_t* data, uint32_t byteLength,
                  uint32_t target);
  ~CglTFBufferView() override;
  CglTFBufferView(const CglTFBufferView&) = delete;
  uint8_t* Data() const { return m_data; }
  uint32_t ByteLength() const { return m_byteLength; }
  uint32_t Target() const { return m_target; }  // 0, 34962, 34963
  void SetTarget(uint32_t v) { m_target = v; }
  uint32_t ByteStride() const { return 0; }  // models hold tight views only
  // ours: the view's bytes become data (inside a block keeper holds alive; never freed here).
  void Rebind(std::shared_ptr<void> keeper, uint8_t* data, uint32_t byteLength);

 private:
  uint8_t* m_data;
  uint32_t m_byteLength;
  uint32_t m_target;
  bool m_owned;
  std::shared_ptr<void> m_keeper;
};

class NKCORE_API CglTFNode : public CglTFNamed {
 public:
  CglTFNode() = default;
  CglTFNode(const CglTFNode& other) = default;  // a copy under the same name, in no collection
  int MeshCount() const { return static_cast<int>(m_meshes.size()); }
  const CNkString& GetMesh(int i) const;  // "" out of range
  void SetMesh(int i, const NkWChar* name);
  void RemoveMesh(int i);
  void AddMesh(const NkWChar* name);
  int ChildrenCount() const { return static_cast<int>(m_children.size()); }
  const CNkString& GetChildren(int i) const;  // "" out of range
  void SetChildren(int i, const NkWChar* name);
  void RemoveChildren(int i);
  void AddChildren(const NkWChar* name);
  bool Matrix(double m[16]) const;  // glTF column order; false when absent
  void SetMatrix(const double m[16]);
  bool Rotation(double q[4]) const;  // x, y, z, w
  void SetRotation(const double q[4]);
  bool Scale(double s[3]) const;
  void SetScale(const double s[3]);
  bool Translation(double t[3]) const;
  void SetTranslation(const double t[3]);
  void ClearMatrix() { m_matrix.reset(); }
  void ClearRotation() { m_rotation.reset(); }
  void ClearScale() { m_scale.reset(); }
  void ClearTranslation() { m_translation.reset(); }

 private:
  std::vector<CNkString> m_meshes;
  std::vector<CNkString> m_children;
  std::optional<std::array<double, 16>> m_matrix;
  std::optional<std::array<double, 4>> m_rotation;
  std::optional<std::array<double, 3>> m_scale;
  std::optional<std::array<double, 3>> m_translation;
};

class NKCORE_API CglTFMeshes : public CglTFCollectionBase {
 public:
  CglTFMeshes() : CglTFCollectionBase(u"mesh_") {}
  CglTFMesh* Item(int i) const { return static_cast<CglTFMesh*>(At(i)); }  // borrowed
  CglTFMesh* GetMesh(const NkWChar* name) const { return static_cast<CglTFMesh*>(Find(name)); }
  const CNkString& AddMesh(std::unique_ptr<CglTFMesh> m) { return AddObject(std::move(m)); }
  std::unique_ptr<CglTFMesh> RemoveMesh(CglTFMesh* m) {
    return std::unique_ptr<CglTFMesh>(static_cast<CglTFMesh*>(RemoveObject(m).release()));
  }
};

class NKCORE_API CglTFAccessors : public CglTFCollectionBase {
 public:
  CglTFAccessors() : CglTFCollectionBase(u"accessor_") {}
  CglTFAccessor* Item(int i) const { return static_cast<CglTFAccessor*>(At(i)); }
  CglTFAccessor* GetAccessor(const NkWChar* name) const {
    return static_cast<CglTFAccessor*>(Find(name));
  }
  const CNkString& AddAccessor(std::unique_ptr<CglTFAccessor> a) { return AddObject(std::move(a)); }
  std::unique_ptr<CglTFAccessor> RemoveAccessor(CglTFAccessor* a) {
    return std::unique_ptr<CglTFAccessor>(static_cast<CglTFAccessor*>(RemoveObject(a).release()));
  }
};

class NKCORE_API CglTFBufferViews : public CglTFCollectionBase {
 public:
  CglTFBufferViews() : CglTFCollectionBase(u"bufferView_") {}
  CglTFBufferView* Item(int i) const { return static_cast<CglTFBufferView*>(At(i)); }
  CglTFBufferView* GetBufferView(const NkWChar* name) const {
    return static_cast<CglTFBufferView*>(Find(name));
  }
  const CNkString& AddBufferView(std::unique_ptr<CglTFBufferView> v) {
    return AddObject(std::move(v));
  }
  std::unique_ptr<CglTFBufferView> RemoveBufferView(CglTFBufferView* v) {
    return std::unique_ptr<CglTFBufferView>(
        static_cast<CglTFBufferView*>(RemoveObject(v).release()));
  }
  int GetIndexByName(const NkWChar* name) const { return IndexOf(Find(name)); }  // -1 unknown
  void MoveBufferViewToEnd(CglTFBufferView* v) { MoveObjectToEnd(v); }           // ours
};

class NKCORE_API CglTFNodes : public CglTFCollectionBase {
 public:
  CglTFNodes() : CglTFCollectionBase(u"node_") {}
  CglTFNode* Item(int i) const { return static_cast<CglTFNode*>(At(i)); }
  CglTFNode* GetNode(const NkWChar* name) const { return static_cast<CglTFNode*>(Find(name)); }
  const CNkString& AddNode(std::unique_ptr<CglTFNode> n) { return AddObject(std::move(n)); }
  std::unique_ptr<CglTFNode> RemoveNode(CglTFNode* n) {
    return std::unique_ptr<CglTFNode>(static_cast<CglTFNode*>(RemoveObject(n).release()));
  }
};

class NKCORE_API CglScene {  // root node names, in order
 public:
  int Count() const { return static_cast<int>(m_roots.size()); }
  const CNkString& Item(int i) const;  // "" out of range
  void SetItem(int i, const NkWChar* name);
  void RemoveItem(int i);
  void AddItem(const NkWChar* name);

 private:
  std::vector<CNkString> m_roots;
};

class NKCORE_API CNkGeoModel : public CNkObject {
  NK_DECLARE_CLASS(CNkGeoModel)
 public:
  enum EBlobForm { GlbForm = 0, PackedForm = 1 };
  static CNkGeoModel* Create();  // +1, empty
  // +1, or NULL with 5 "模型数据无效：%s" on error (error may be NULL). The bytes are copied once.
  static CNkGeoModel* FromBlob(const uint8_t* data, size_t size, CNkObject* error);
  // ours: the same over a buffer the model then shares (no copy); its views point into it.
  static CNkGeoModel* FromBlob(std::shared_ptr<std::vector<uint8_t>> blob, CNkObject* error);
  // EBlobForm; false with 5 on the model (out unchanged) when a reference cannot be encoded.
  bool ToBlob(std::vector<uint8_t>& out, int form) const;

  CglTFMeshes* Meshes() { return &m_meshes; }
  const CglTFMeshes* constMeshes() const { return &m_meshes; }
  CglTFAccessors* Accessors() { return &m_accessors; }
  const CglTFAccessors* constAccessors() const { return &m_accessors; }
  CglTFBufferViews* BufferViews() { return &m_views; }
  const CglTFBufferViews* constBufferViews() const { return &m_views; }
  CglTFNodes* Nodes() { return &m_nodes; }
  const CglTFNodes* constNodes() const { return &m_nodes; }
  CglScene* Scene() { return &m_scene; }  // all borrowed, never NULL
  const CglScene* constScene() const { return &m_scene; }

  bool ECICenter(double c[3]) const;  // false when the model has none
  void SetECICenter(const double c[3]);
  void ClearECICenter() { m_eci.reset(); }
  bool LBHCenter(double c[3]) const;  // longitude, latitude (degrees), height (metres)
  void SetLBHCenter(const double c[3]);
  bool GetIsMatMode() const { return m_matMode; }
  void SetIsMatMode(bool v) { m_matMode = v; }

  std::vector<CNkString> UsedBlocks() const;     // distinct BlockName values, first-seen order
  std::vector<CNkString> UsedMaterials() const;  // material of every primitive that names one

  // glTF 2.0 JSON (new object, the caller deletes it) and binary (NkAnswerAlloc, nkFreeMem).
  // false with 5 on the model when a primitive or accessor names a missing accessor or view;
  // json and binary are then NULL.
  bool SaveToGLTF2(CMyJsonObj*& json, uint8_t*& binary, uint32_t& binaryLength);
  bool SaveToJson(CMyJsonObj*& json, uint8_t*& binary, uint32_t& binaryLength);  // glTF 1.0

 protected:
  CNkGeoModel() = default;
  ~CNkGeoModel() override;

 private:
  CglTFMeshes m_meshes;
  CglTFAccessors m_accessors;
  CglTFBufferViews m_views;
  CglTFNodes m_nodes;
  CglScene m_scene;
  std::optional<std::array<double, 3>> m_eci;
  std::optional<std::array<double, 3>> m_lbh;
  bool m_matMode = false;
};
