// The plain glTF objects: primitives and their attribute lists, meshes, accessors, buffer views,
// nodes and the scene.
#include <cstring>

#include "nkcore/gltf.h"
#include "nkfcu/NkHostApi.h"

namespace {
// RefAt hands out a reference, so a bad index needs a string that outlives the call; this one
// does.
const CNkString kEmpty;
// An empty string comes out as null, so callers test the pointer alone to learn whether a
// reference is set. The pointer belongs to s and is not to be freed.
const NkWChar* OrNull(const CNkString& s) {
  return s.IsEmpty() ? nullptr : s.c_str();
}
bool StartsWith(const std::u16string& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}
// With three items, 0 to 2 pass while -1 and 3 are refused, so the indexed methods can take a
// caller's index as it comes.
template <class T>
bool InRange(const std::vector<T>& v, int i) {
  return i >= 0 && static_cast<size_t>(i) < v.size();
}
}  // namespace

// ---- attributes

bool CglTFPrimitiveAttributes::Get(EGroup g, int i, CNkString& accessor, CNkString& key) const {
  // A bad index leaves both outputs as they were, so only the return value tells whether they were
  // filled.
  if (!InRange(m_lists[g], i)) return false;
  const Entry& e = m_lists[g][static_cast<size_t>(i)];
  accessor = e.accessor;
  key = e.key;
  return true;
}

// A null argument means "keep": the key can be changed without touching the accessor, and the
// other way round.
void CglTFPrimitiveAttributes::Set(EGroup g, int i, const NkWChar* accessor, const NkWChar* key) {
  if (!InRange(m_lists[g], i)) return;
  Entry& e = m_lists[g][static_cast<size_t>(i)];
  if (accessor) e.accessor = CNkString(accessor);
  if (key) e.key = CNkString(key);
}

// Later entries move down by one, so a caller removing several indices should work from the
// highest to the lowest.
void CglTFPrimitiveAttributes::Remove(EGroup g, int i) {
  if (!InRange(m_lists[g], i)) return;
  m_lists[g].erase(m_lists[g].begin() + i);
}

void CglTFPrimitiveAttributes::Add(EGroup g, const NkWChar* accessor, const NkWChar* key) {
  m_lists[g].push_back(Entry{CNkString(accessor), CNkString(key)});
}

int CglTFPrimitiveAttributes::TotalCount() const {
  size_t n = 0;
  for (const auto& l : m_lists) n += l.size();
  return static_cast<int>(n);
}

// Matching is case-sensitive. POSITION and POSITION_1 go to Position, but POSITIONS goes to
// Custom. Texture coordinates need the underscore: TEXCOORD_0 is Texcoord, while a bare TEXCOORD
// is Custom.
CglTFPrimitiveAttributes::EGroup CglTFPrimitiveAttributes::GroupOfKey(const CNkString& key) {
  const std::u16string& k = key.str();
  if (k == u"POSITION" || StartsWith(k, u"POSITION_")) return Position;
  if (k == u"NORMAL" || StartsWith(k, u"NORMAL_")) return Normal;
  if (StartsWith(k, u"TEXCOORD_")) return Texcoord;
  return Custom;
}

// ---- primitive

const NkWChar* CglTFPrimitive::Indices() const {
  return OrNull(m_indices);
}
void CglTFPrimitive::SetIndices(const NkWChar* accessor) {
  m_indices = CNkString(accessor);
}
const NkWChar* CglTFPrimitive::Material() const {
  return OrNull(m_material);
}
void CglTFPrimitive::SetMaterial(const NkWChar* name) {
  m_material = CNkString(name);
}

// The view and its keys are replaced together, so the keys never describe an earlier view.
void CglTFPrimitive::SetDracoBufferView(const NkWChar* view,
                                        const std::vector<CNkString>& attrKeys) {
  m_dracoView = CNkString(view);
  m_dracoKeys = attrKeys;
}

const NkWChar* CglTFPrimitive::DracoBufferView() const {
  return OrNull(m_dracoView);
}

// ---- mesh

CglTFMesh::~CglTFMesh() = default;

const NkWChar* CglTFMesh::BlockName() const {
  return OrNull(m_blockName);
}
void CglTFMesh::SetBlockName(const NkWChar* name) {
  m_blockName = CNkString(name);
}

CglTFPrimitive* CglTFMesh::Item(int i) const {
  return InRange(m_primitives, i) ? m_primitives[static_cast<size_t>(i)].get() : nullptr;
}

// Null is dropped here because loops over Item(), such as the one in UsedMaterials, dereference
// the result without a test.
void CglTFMesh::AddPrimitive(std::unique_ptr<CglTFPrimitive> p) {
  if (p) m_primitives.push_back(std::move(p));
}

// Ownership passes to the caller; null means p was not in this mesh, which is then unchanged.
std::unique_ptr<CglTFPrimitive> CglTFMesh::RemovePrimitive(CglTFPrimitive* p) {
  for (auto it = m_primitives.begin(); it != m_primitives.end(); ++it) {
    if (it->get() != p) continue;
    // The pointer is moved out first, since erasing a slot that still owned the primitive would
    // destroy it. The erase also invalidates the iterator, hence the immediate return.
    std::unique_ptr<CglTFPrimitive> out = std::move(*it);
    m_primitives.erase(it);
    return out;
  }
  return nullptr;
}

// ---- accessor

const NkWChar* CglTFAccessor::BufferView() const {
  return OrNull(m_bufferView);
}
void CglTFAccessor::SetBufferView(const NkWChar* view) {
  m_bufferView = CNkString(view);
}

// The table follows the same type order as the names in DataTypeName. An unknown type gives 0,
// which ElementSizeOf passes on as "no size".
int CglTFAccessor::ComponentCountOf(int dataType) {
  static const int kCounts[] = {1, 2, 3, 4, 4, 9, 16};
  return dataType >= 0 && dataType <= MAT4 ? kCounts[dataType] : 0;
}

int CglTFAccessor::ComponentSizeOf(int componentType) {
  switch (componentType) {
    case 5120:
    case 5121:
      return 1;
    case 5122:
    case 5123:
      return 2;
    case 5125:
    case 5126:
      return 4;
    default:
      return 0;
  }
}

// Returns bytes per element, or 0 when either code is unknown, so test it before dividing. Outside
// the padded matrix cases it is a plain product: 5126 with VEC3 gives 4 * 3 = 12.
int CglTFAccessor::ElementSizeOf(int componentType, int dataType) {
  int c = ComponentSizeOf(componentType);
  int n = ComponentCountOf(dataType);
  if (!c || !n) return 0;
  // Matrix columns start on 4-byte boundaries (glTF 2.0, "Data Alignment").
  if (dataType == MAT2 && c == 1) return 8;
  // A column of three one-byte components is padded from 3 bytes to 4, so three columns take 12
  // bytes, not 9.
  if (dataType == MAT3 && c == 1) return 12;
  // Here a column of 6 bytes is padded to 8, giving 24 instead of 18. A MAT2 of two-byte
  // components needs no case, as its columns are already 4 bytes.
  if (dataType == MAT3 && c == 2) return 24;
  return c * n;
}

const char* CglTFAccessor::DataTypeName(int dataType) {
  static const char* const kNames[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
  return dataType >= 0 && dataType <= MAT4 ? kNames[dataType] : nullptr;
}

// The comparison is exact, so "vec3" is not found. Failure is -1 because 0 is a valid type,
// SCALAR.
int CglTFAccessor::DataTypeOfName(const char* name) {
  if (!name) return -1;
  for (int t = 0; t <= MAT4; ++t)
    if (std::strcmp(DataTypeName(t), name) == 0) return t;
  return -1;
}

// ---- buffer view

CglTFBufferView::CglTFBufferView(uint8_t* data, uint32_t byteLength, bool owned, uint32_t target)
    : m_data(data), m_byteLength(byteLength), m_target(target), m_owned(owned) {}

// The bytes belong to whatever keeper holds, so the view never frees them itself; holding keeper
// keeps them alive as long as the view, and several views can share one block.
CglTFBufferView::CglTFBufferView(std::shared_ptr<void> keeper, uint8_t* data, uint32_t byteLength,
                                 uint32_t target)
    : m_data(data),
      m_byteLength(byteLength),
      m_target(target),
      m_owned(false),
      m_keeper(std::move(keeper)) {}

// Owned data must come from the allocator that nkFreeMem matches.
CglTFBufferView::~CglTFBufferView() {
  if (m_owned) nkFreeMem(m_data);
}

// Turns the view into a borrower whatever it was before. An owned block is freed first, so data
// must not point into it. The target stays as it was.
void CglTFBufferView::Rebind(std::shared_ptr<void> keeper, uint8_t* data, uint32_t byteLength) {
  if (m_owned) nkFreeMem(m_data);
  // Without this reset the destructor would pass the borrowed pointer to nkFreeMem.
  m_owned = false;
  m_keeper = std::move(keeper);
  m_data = data;
  m_byteLength = byteLength;
}

// ---- node

namespace {
const CNkString& RefAt(const std::vector<CNkString>& v, int i) {
  return InRange(v, i) ? v[static_cast<size_t>(i)] : kEmpty;
}
void SetRef(std::vector<CNkString>& v, int i, const NkWChar* name) {
  if (InRange(v, i)) v[static_cast<size_t>(i)] = CNkString(name);
}
void RemoveRef(std::vector<CNkString>& v, int i) {
  if (InRange(v, i)) v.erase(v.begin() + i);
}
// The result tells whether a value is set; a null destination asks just that, without copying.
template <size_t N>
bool Read(const std::optional<std::array<double, N>>& from, double* to) {
  if (!from) return false;
  if (to) std::memcpy(to, from->data(), sizeof(double) * N);
  return true;
}
// Null clears the value, so the next Read returns false. Otherwise from must hold N doubles, 16
// for a matrix and 4 for a rotation.
template <size_t N>
void Write(std::optional<std::array<double, N>>& to, const double* from) {
  if (!from) {
    to.reset();
    return;
  }
  std::array<double, N> a;
  std::memcpy(a.data(), from, sizeof(double) * N);
  to = a;
}
}  // namespace

const CNkString& CglTFNode::GetMesh(int i) const {
  return RefAt(m_meshes, i);
}
void CglTFNode::SetMesh(int i, const NkWChar* name) {
  SetRef(m_meshes, i, name);
}
void CglTFNode::RemoveMesh(int i) {
  RemoveRef(m_meshes, i);
}
void CglTFNode::AddMesh(const NkWChar* name) {
  m_meshes.emplace_back(name);
}
const CNkString& CglTFNode::GetChildren(int i) const {
  return RefAt(m_children, i);
}
void CglTFNode::SetChildren(int i, const NkWChar* name) {
  SetRef(m_children, i, name);
}
void CglTFNode::RemoveChildren(int i) {
  RemoveRef(m_children, i);
}
void CglTFNode::AddChildren(const NkWChar* name) {
  m_children.emplace_back(name);
}
bool CglTFNode::Matrix(double m[16]) const {
  return Read(m_matrix, m);
}
// Matrix, rotation, scale and translation are stored independently: setting one leaves the others
// in place, and passing null to a setter clears its own value.
void CglTFNode::SetMatrix(const double m[16]) {
  Write(m_matrix, m);
}
bool CglTFNode::Rotation(double q[4]) const {
  return Read(m_rotation, q);
}
void CglTFNode::SetRotation(const double q[4]) {
  Write(m_rotation, q);
}
bool CglTFNode::Scale(double s[3]) const {
  return Read(m_scale, s);
}
void CglTFNode::SetScale(const double s[3]) {
  Write(m_scale, s);
}
bool CglTFNode::Translation(double t[3]) const {
  return Read(m_translation, t);
}
void CglTFNode::SetTranslation(const double t[3]) {
  Write(m_translation, t);
}

// ---- scene

const CNkString& CglScene::Item(int i) const {
  return RefAt(m_roots, i);
}
void CglScene::SetItem(int i, const NkWChar* name) {
  SetRef(m_roots, i, name);
}
// Only the name leaves the root list; the node it refers to is not touched here.
void CglScene::RemoveItem(int i) {
  RemoveRef(m_roots, i);
}
void CglScene::AddItem(const NkWChar* name) {
  m_roots.emplace_back(name);
}
