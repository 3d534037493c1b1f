// CompressTileDraco: the object path's Draco step (draco/DracoCompression.h) over the plan. The
// filled binary holds each view's final bytes, so the encoder reads exactly what the object path
// hands it; the views it drops and the ones it appends give the same order and names.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "direct/DirectWrite.h"
#include "draco/DracoCompression.h"
#include "nkfcu/NkExports.h"
#include "nkfcu/NkString.h"

// GCC 12 sees a null object behind nlohmann iterators after inlining; the trees here exist.
#pragma GCC diagnostic ignored "-Wnull-dereference"

namespace nktiles::direct {
namespace {

// Owns one encoded mesh. The encoder hands back memory that is released with free, and the blocks
// are held through unique_ptr, so no copy of a Block can free the same data twice.
struct Block {
  void* data = nullptr;
  uint32_t size = 0;
  ~Block() { std::free(data); }
};

// Bytes of one component by its glTF code: 5126 float and 5125 unsigned int take four, 5123 and
// 5122 the 16-bit ones two, and whatever else comes in counts as one byte.
uint32_t ComponentSize(int componentType) {
  switch (componentType) {
    case 5126:
    case 5125:
      return 4;
    case 5123:
    case 5122:
      return 2;
    default:
      return 1;
  }
}

// The accessor's data as GetAttributeData takes it; false where the object path would not.
bool Readable(const TilePlan& plan, const TileAccessor& a) {
  // The view is tested against kNone first, since the last line uses it as an index into
  // plan.views.
  if (a.view == kNone || a.type < 0 || a.type > 3 || DracoComponentCode(a.componentType) == 0)
    return false;
  // Type is one less than the component count, so 24 float positions (type 2) need 24 * 4 * 3 =
  // 288 bytes. The product is taken in 64 bits so that a huge count cannot wrap and pass the
  // length test.
  const uint64_t end =
      uint64_t{a.count} * ComponentSize(a.componentType) * static_cast<uint64_t>(a.type + 1);
  return end <= plan.views[a.view].length;
}

// Null when doc is no object, or the member is missing or is itself no object. The pointer leads
// into doc and holds only as long as doc stays unchanged.
const Json* MemberOf(const Json& doc, const char* key) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find(key);
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

// One primitive's attributes in group order, as CollectPrimitiveAttributes lists them.
bool Collect(const TilePlan& plan, const TilePrimitive& prim, const BinaryOut& binary,
             const Json* materials, const Json* techniques, DracoAttributes& out) {
  std::vector<int> groups;
  // Going through prim.attrs once per group sorts by group and keeps the primitive's own order
  // within each group.
  for (int g = 0; g < 4; ++g)
    for (int i = 0; i < prim.attrCount; ++i) {
      const TileAttribute& attr = prim.attrs[i];
      if (attr.group != g) continue;
      if (attr.accessor == kNone) return false;
      const TileAccessor& a = plan.accessors[attr.accessor];
      if (!Readable(plan, a)) return false;
      // 0xFFFFFFFF means no count yet: the first attribute sets it and the others must match it,
      // as one mesh has one vertex count.
      if (out.vertexCount == 0xFFFFFFFF)
        out.vertexCount = a.count;
      else if (a.count != out.vertexCount)
        return false;
      groups.push_back(g);
      // Points into the binary without a copy, so binary.bytes must stay in place until this
      // primitive is encoded.
      out.data.push_back(binary.bytes + binary.offsets[a.view]);
      out.types.push_back(DracoComponentCode(a.componentType) + a.type + 1);
      out.names.push_back(CNkString::FromUtf8(std::string(attr.key)));
    }
  if (out.data.empty()) return false;
  const std::vector<CNkString> built =
      prim.hasMaterial ? BuiltSemantics(std::string(prim.material), materials, techniques)
                       : std::vector<CNkString>();
  // Runs once all attributes are in, because groups[i] belongs to the attribute at out.data[i].
  AssignDracoKinds(groups, built, out);
  return true;
}

// Each view taken by one accessor only and each accessor by one primitive reference only, so
// dropping them touches nothing else.
bool Unshared(const TilePlan& plan) {
  // The second use of a view or accessor ends the check at once.
  std::vector<uint32_t> viewUses(plan.views.size()), accessorUses(plan.accessors.size());
  for (const TileAccessor& a : plan.accessors)
    if (a.view != kNone && ++viewUses[a.view] > 1) return false;
  for (const TileMesh& mesh : plan.meshes)
    for (const TilePrimitive& prim : mesh.prims) {
      if (prim.indices != kNone && ++accessorUses[prim.indices] > 1) return false;
      for (int i = 0; i < prim.attrCount; ++i)
        if (prim.attrs[i].accessor != kNone && ++accessorUses[prim.attrs[i].accessor] > 1)
          return false;
    }
  return true;
}

}  // namespace

// True with compressed still false means no primitive qualified and the plan is as it came. On
// false the plan may already have lost views from its accessors or gained new ones, so the caller
// must give it up, as BuildDirectGlb does.
bool CompressTileDraco(TilePlan& plan, BinaryOut& binary, const MaterialDocument& doc,
                       bool& compressed) {
  compressed = false;
  NkMeshDracoEncodeExFn encode = LoadDracoEncoder(nullptr, 0);
  if (encode == nullptr || !Unshared(plan)) return false;
  const Json* materials = MemberOf(doc.Json(), "materials");
  const Json* techniques = MemberOf(doc.Json(), "techniques");
  // Indexed by view, so it grows together with plan.views below.
  std::vector<uint8_t> dropped(plan.views.size());
  std::vector<std::unique_ptr<Block>> blocks;
  for (TileMesh& mesh : plan.meshes)
    for (TilePrimitive& prim : mesh.prims) {
      // Only indexed triangle lists (mode 4) are encoded; other primitives keep their plain views.
      if (prim.mode != 4 || prim.indices == kNone) continue;
      DracoAttributes attrs;
      if (!Collect(plan, prim, binary, materials, techniques, attrs)) return false;
      TileAccessor& index = plan.accessors[prim.indices];
      if ((index.componentType != 5125 && index.componentType != 5123) || index.view == kNone ||
          uint64_t{index.count} * ComponentSize(index.componentType) >
              plan.views[index.view].length)
        return false;
      auto block = std::make_unique<Block>();
      const int size = EncodeDracoMesh(encode, attrs, binary.bytes + binary.offsets[index.view],
                                       index.componentType == 5123, index.count, &block->data);
      if (size <= 0 || block->data == nullptr) return false;
      block->size = static_cast<uint32_t>(size);
      // Marks the view before the accessor lets go of it, since the view's index is read from
      // there. It must run after the encoder has read the data.
      auto drop = [&](uint32_t accessor) {
        dropped[plan.accessors[accessor].view] = 1;
        plan.accessors[accessor].view = kNone;
      };
      drop(prim.indices);
      for (int i = 0; i < prim.attrCount; ++i) drop(prim.attrs[i].accessor);
      TileView view;
      view.name = plan.viewNames.Next();
      view.length = block->size;
      // The index the new view is about to get, so it is taken before the push_back.
      prim.dracoView = static_cast<uint32_t>(plan.views.size());
      plan.views.push_back(std::move(view));
      dropped.push_back(0);
      blocks.push_back(std::move(block));
    }
  if (blocks.empty()) return true;
  compressed = true;

  // The loop above appends one view per block and nothing else, so the new views are the last
  // ones: with 10 old views and 2 blocks, firstNew is 10 and view 11 belongs to blocks[1].
  const size_t firstNew = plan.views.size() - blocks.size();
  std::vector<uint32_t> order;
  order.reserve(plan.viewOrder.size() + blocks.size());
  // Dropped views only leave the order. They stay in plan.views, so the view numbers held
  // elsewhere remain right.
  for (uint32_t v : plan.viewOrder)
    if (!dropped[v]) order.push_back(v);
  for (size_t b = 0; b < blocks.size(); ++b) order.push_back(static_cast<uint32_t>(firstNew + b));

  BinaryOut out;
  if (!LayOutViews(plan, order, out)) return false;
  for (uint32_t v : order) {
    const uint32_t length = plan.views[v].length;
    if (length == 0) continue;
    // New views must not look into binary.offsets, which was sized before they were added.
    const uint8_t* src = v >= firstNew ? static_cast<const uint8_t*>(blocks[v - firstNew]->data)
                                       : binary.bytes + binary.offsets[v];
    std::memcpy(out.bytes + out.offsets[v], src, length);
  }
  // The old bytes are the source of the copies above, so they go only now.
  nkFreeMem(binary.bytes);
  binary = std::move(out);
  plan.viewOrder = std::move(order);
  return true;
}

}  // namespace nktiles::direct
