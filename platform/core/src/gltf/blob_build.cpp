// BuildModel: a decoded BlobDoc becomes a CNkGeoModel. Rules both blob forms share:
// - names: an unnamed object is prefix + its index, a repeated name becomes name + "#" + n;
// - every accessor gets a tight view of its own, a slice of the decoded bytes where the data is
//   already tight and the view is its alone, else a copy;
// - an accessor is used by one primitive slot; each further use gets a copy, view and all,
//   because callers re-frame and move accessors per primitive;
// - the view of an index accessor has target 34963, of an attribute 34962;
// - every index and byte range is checked, the node graph must be acyclic.
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "blob_doc.h"
#include "nkfcu/NkExports.h"

namespace nkgltf {
namespace {

// Hands out names that are unique within one namer. Views, accessors, meshes and nodes each have
// their own, so a mesh and a node may share a name while two meshes may not.
class Namer {
 public:
  // The name is kept by the namer (set elements stay where they are), so no copy is handed out.
  const std::string& Take(const std::string& wanted, const char* prefix, size_t index) {
    // A generated name goes through Unique as well, because a named object may already be called,
    // say, "mesh_1".
    return wanted.empty() ? Unique(prefix + std::to_string(index)) : Unique(wanted);
  }
  const std::string& Unique(const std::string& base) {
    auto [at, fresh] = m_used.insert(base);
    if (fresh) return *at;
    // Counting starts at 2 and passes over suffixed names the document itself uses: "a", "a#2",
    // "a" become "a", "a#2", "a#3". In the order "a", "a", "a#2" the last one becomes "a#2#2".
    for (uint64_t n = 2;; ++n) {
      std::tie(at, fresh) = m_used.insert(base + "#" + std::to_string(n));
      if (fresh) return *at;
    }
  }

  void Reserve(size_t n) { m_used.reserve(n); }

 private:
  std::unordered_set<std::string> m_used;
};

std::string Where(const char* what, size_t i) {
  return std::string(what) + " " + std::to_string(i);
}

// The working state of one BuildModel call. CheckRanges and CheckIndices must both pass first,
// since the Add methods index the document and cast sizes without testing again. Then
// AddViewsAndAccessors fills the tables that AddMeshes reads, and AddMeshes yields the mesh names
// that AddNodes needs. doc and err are references and must outlive the builder.
struct Builder {
  Builder(BlobDoc& d, std::string& e) : doc(d), err(e) {}
  BlobDoc& doc;
  std::string& err;
  CNkGeoModel* model = nullptr;
  Namer viewNames, accessorNames;
  std::vector<std::string> viewName;           // doc view -> name of its first model view
  std::vector<CglTFAccessor*> accessor;        // doc accessor -> model accessor
  std::vector<CglTFBufferView*> accessorView;  // doc accessor -> its model view (or NULL)
  std::vector<uint32_t> uses;                  // doc accessor -> primitive slots seen so far

  // Returns false so that a check can store its reason and leave in one statement.
  bool Fail(std::string why) {
    err = std::move(why);
    return false;
  }

  // Establishes the limits that the later code relies on: each view lies inside the buffer, each
  // accessor that has a view lies inside it, and lengths and counts fit in 32 bits.
  bool CheckRanges() {
    for (size_t i = 0; i < doc.views.size(); ++i) {
      const DocView& v = doc.views[i];
      // The offset is tested first so that the subtraction cannot wrap below zero; adding offset
      // and length instead could overflow for huge values.
      if (v.offset > doc.size || v.length > doc.size - v.offset)
        return Fail(Where("bufferView", i) + " spans bytes " + std::to_string(v.offset) + ".." +
                    std::to_string(v.offset + v.length) + " of a buffer of " +
                    std::to_string(doc.size));
      // View lengths are cast to uint32_t when the model views are made, so a longer one would be
      // cut short silently.
      if (v.length > 0xFFFFFFFFu) return Fail(Where("bufferView", i) + " is longer than 4 GiB");
    }
    for (size_t i = 0; i < doc.accessors.size(); ++i) {
      const DocAccessor& a = doc.accessors[i];
      int elem = CglTFAccessor::ElementSizeOf(a.componentType, a.dataType);
      // An element size of 0 marks a pair of component type and data type that is not accepted.
      // Past this point elem is a usable stride.
      if (!elem)
        return Fail(Where("accessor", i) + " has component type " +
                    std::to_string(a.componentType) + " and type " + std::to_string(a.dataType));
      if (a.count > 0xFFFFFFFFu) return Fail(Where("accessor", i) + " count too large");
      size_t n = static_cast<size_t>(CglTFAccessor::ComponentCountOf(a.dataType));
      // Bounds may be absent, but if given they need one number per component, such as three for a
      // three-component vector.
      if ((!a.min.empty() && a.min.size() != n) || (!a.max.empty() && a.max.size() != n))
        return Fail(Where("accessor", i) + " has bounds of the wrong length");
      // An accessor without a view has no bytes to check; it later becomes a model accessor with
      // no view set.
      if (!a.view) continue;
      if (*a.view >= doc.views.size())
        return Fail(Where("accessor", i) + " names bufferView " + std::to_string(*a.view) + " of " +
                    std::to_string(doc.views.size()));
      const DocView& v = doc.views[*a.view];
      uint64_t stride = v.stride ? v.stride : static_cast<uint64_t>(elem);
      // A stride below the element size would make elements overlap. Rejecting it also ensures
      // that the tight size, count * elem, never exceeds the range checked below.
      if (stride < static_cast<uint64_t>(elem))
        return Fail(Where("accessor", i) + " has elements of " + std::to_string(elem) +
                    " bytes in a stride of " + std::to_string(stride));
      // The last element needs only its own bytes, not a whole stride: offset 4, stride 32,
      // element size 12 and count 3 give 4 + 64 + 12 = 80. A count of 0 is handled apart because
      // count - 1 would wrap.
      uint64_t end =
          a.count ? a.offset + stride * (a.count - 1) + static_cast<uint64_t>(elem) : a.offset;
      // The offset is tested by itself because a huge one could wrap the sum to a small end. Once
      // it is within the view, count and stride, both below 2^32, cannot overflow 64 bits here.
      if (a.offset > v.length || end > v.length)
        return Fail(Where("accessor", i) + " ends at " + std::to_string(end) + ", bufferView " +
                    std::to_string(*a.view) + " has " + std::to_string(v.length) + " bytes");
    }
    return true;
  }

  // Tests each index that the Add methods follow. References by mesh name are not indices and are
  // not looked at here.
  bool CheckIndices() {
    auto bad = [&](const std::string& what, uint64_t index, size_t count) {
      return Fail(what + " names " + std::to_string(index) + " of " + std::to_string(count));
    };
    for (size_t m = 0; m < doc.meshes.size(); ++m) {
      for (size_t p = 0; p < doc.meshes[m].primitives.size(); ++p) {
        const DocPrimitive& prim = doc.meshes[m].primitives[p];
        auto where = [&] { return Where("primitive", p) + " of " + Where("mesh", m); };
        if (prim.indices && *prim.indices >= doc.accessors.size())
          return bad(where() + " indices", *prim.indices, doc.accessors.size());
        for (const auto& a : prim.attributes)
          if (a.accessor >= doc.accessors.size())
            return bad(where() + " attribute " + a.key, a.accessor, doc.accessors.size());
        if (prim.dracoView && *prim.dracoView >= doc.views.size())
          return bad(where() + " Draco bufferView", *prim.dracoView, doc.views.size());
      }
    }
    for (size_t n = 0; n < doc.nodes.size(); ++n) {
      const DocNode& node = doc.nodes[n];
      if (node.mesh && *node.mesh >= doc.meshes.size())
        return bad(Where("node", n) + " mesh", *node.mesh, doc.meshes.size());
      for (uint64_t c : node.children)
        if (c >= doc.nodes.size()) return bad(Where("node", n) + " child", c, doc.nodes.size());
    }
    for (uint64_t r : doc.scene)
      if (r >= doc.nodes.size()) return bad("scene node", r, doc.nodes.size());
    // This comes last because the walk uses child indices directly and needs them to be in range.
    return CheckAcyclic();
  }

  // A node reached again while still on the current path closes a cycle: with 0 -> 1 -> 0, node 1
  // finds node 0 in state 1 and the check fails. A child in state 2 is simply passed over, so two
  // parents may share one.
  bool CheckAcyclic() {
    // Iterative depth-first walk: 0 unseen, 1 on the path, 2 done.
    std::vector<uint8_t> state(doc.nodes.size(), 0);
    // Each entry is a node and the position of its next child to visit. Keeping the path here lets
    // a deep chain of nodes grow a vector instead of the call stack.
    std::vector<std::pair<size_t, size_t>> stack;
    for (size_t start = 0; start < doc.nodes.size(); ++start) {
      if (state[start]) continue;
      stack.push_back({start, 0});
      state[start] = 1;
      while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < doc.nodes[node].children.size()) {
          // The child is read and next is advanced before the push below, which may reallocate the
          // stack and leave the references node and next dangling.
          size_t child = static_cast<size_t>(doc.nodes[node].children[next++]);
          if (state[child] == 1) return Fail(Where("node", child) + " is its own ancestor");
          if (state[child] == 0) {
            state[child] = 1;
            stack.push_back({child, 0});
          }
        } else {
          state[node] = 2;
          stack.pop_back();
        }
      }
    }
    return true;
  }

  // A view holding exactly the accessor's elements, sliced or gathered.
  std::unique_ptr<CglTFBufferView> TightView(const DocAccessor& a) {
    // The accessor must have a view and have passed CheckRanges. That is also why length fits the
    // 32-bit casts below.
    const DocView& v = doc.views[*a.view];
    uint32_t elem =
        static_cast<uint32_t>(CglTFAccessor::ElementSizeOf(a.componentType, a.dataType));
    uint32_t stride = v.stride ? v.stride : elem;
    uint64_t length = a.count * elem;
    uint8_t* src = doc.bytes + v.offset + a.offset;
    uint32_t comp = static_cast<uint32_t>(CglTFAccessor::ComponentSizeOf(a.componentType));
    // Slicing avoids a copy but shares the decoded bytes, so it needs three things: no other
    // accessor on the view, elements without gaps, and a start that is a multiple of the component
    // size. Four-byte components starting at address 4n + 2 are copied, for instance.
    bool alone = CountUsers(*a.view) == 1;
    bool aligned = reinterpret_cast<uintptr_t>(src) % comp == 0;
    if (alone && stride == elem && aligned)
      return std::make_unique<CglTFBufferView>(doc.keeper, src, static_cast<uint32_t>(length),
                                               v.target);
    auto* copy = static_cast<uint8_t*>(NkAnswerAlloc(static_cast<size_t>(length)));
    // Gathers the elements and drops the gaps: 3 elements of 12 bytes in a stride of 32 are read
    // at 0, 32 and 64 and written at 0, 12 and 24, giving 36 bytes.
    for (uint64_t i = 0; i < a.count; ++i) std::memcpy(copy + i * elem, src + i * stride, elem);
    return std::make_unique<CglTFBufferView>(copy, static_cast<uint32_t>(length), true, v.target);
  }

  // Number of accessors per document view. It has to be complete before the first TightView call,
  // which uses it to choose between slice and copy.
  std::vector<uint32_t> viewUsers;
  uint32_t CountUsers(uint64_t view) const { return viewUsers[static_cast<size_t>(view)]; }

  // Replaces the document's views with one whole view for each that Draco data uses and one tight
  // view per accessor with a view. A document view that neither uses leaves nothing in the model.
  // Views come before accessors because an accessor refers to its view by the final, unique name.
  void AddViewsAndAccessors() {
    viewUsers.assign(doc.views.size(), 0);
    std::vector<std::vector<size_t>> users(doc.views.size());
    for (size_t i = 0; i < doc.accessors.size(); ++i) {
      if (!doc.accessors[i].view) continue;
      size_t v = static_cast<size_t>(*doc.accessors[i].view);
      ++viewUsers[v];
      users[v].push_back(i);
    }
    std::vector<bool> draco(doc.views.size(), false);
    for (const auto& mesh : doc.meshes)
      for (const auto& p : mesh.primitives)
        if (p.dracoView) draco[static_cast<size_t>(*p.dracoView)] = true;

    accessor.assign(doc.accessors.size(), nullptr);
    accessorView.assign(doc.accessors.size(), nullptr);
    uses.assign(doc.accessors.size(), 0);
    viewName.assign(doc.views.size(), std::string());
    std::vector<std::string> names(doc.views.size());
    std::vector<std::string> tightName(doc.accessors.size());
    CglTFBufferViews& views = *model->BufferViews();
    viewNames.Reserve(doc.views.size() + doc.accessors.size());
    accessorNames.Reserve(doc.accessors.size());
    for (size_t v = 0; v < doc.views.size(); ++v) {
      const DocView& dv = doc.views[v];
      std::string base = dv.name.empty() ? "bufferView_" + std::to_string(v) : dv.name;
      // Compressed data has no element layout to tighten, so the view is passed on whole, over the
      // decoded bytes that keeper holds alive, with target 0.
      if (draco[v]) {
        auto whole = std::make_unique<CglTFBufferView>(doc.keeper, doc.bytes + dv.offset,
                                                       static_cast<uint32_t>(dv.length), 0);
        // Only Draco views get an entry in viewName; AddMeshes looks up just those.
        viewName[v] = viewNames.Unique(base);
        whole->SetName(FromU8(viewName[v]));
        views.AddBufferView(std::move(whole));
      }
      for (size_t a : users[v]) {
        auto tight = TightView(doc.accessors[a]);
        // All model views made from one document view start from the same base: an unnamed view 3
        // with two accessors and no Draco use gives "bufferView_3" and "bufferView_3#2".
        tightName[a] = viewNames.Unique(base);
        tight->SetName(FromU8(tightName[a]));
        // The plain pointer is taken before ownership moves to the model. UseAccessor later sets
        // the target or copies the bytes through it.
        accessorView[a] = tight.get();
        views.AddBufferView(std::move(tight));
      }
    }
    CglTFAccessors& accessors = *model->Accessors();
    for (size_t i = 0; i < doc.accessors.size(); ++i) {
      DocAccessor& da = doc.accessors[i];
      auto a = std::make_unique<CglTFAccessor>();
      a->SetName(FromU8(accessorNames.Take(da.name, "accessor_", i)));
      if (da.view) a->SetBufferView(FromU8(tightName[i]));
      a->SetComponentType(da.componentType);
      a->SetDataCount(static_cast<uint32_t>(da.count));
      a->SetDataType(da.dataType);
      a->SetNormalized(da.normalized);
      // The document is not read again: its bounds move over.
      a->SetMin(std::move(da.min));
      a->SetMax(std::move(da.max));
      accessor[i] = a.get();
      accessors.AddAccessor(std::move(a));
    }
  }

  // The accessor of one primitive slot: the accessor itself at its first use, a copy after that.
  CNkString UseAccessor(uint64_t index, uint32_t target) {
    // Both tables were filled by AddViewsAndAccessors, and CheckIndices has tested the index.
    size_t i = static_cast<size_t>(index);
    CglTFAccessor* a = accessor[i];
    CglTFBufferView* view = accessorView[i];
    // The first slot also decides the target of the original view. An accessor used first as
    // indices and then as an attribute keeps 34963, and its copy gets 34962.
    if (uses[i]++ == 0) {
      if (view) view->SetTarget(target);
      return a->Name();
    }
    auto copy = std::make_unique<CglTFAccessor>(*a);
    // The copy starts with the original's name and view name, so both are replaced. The second use
    // of "accessor_2" becomes "accessor_2#2" if that is still free.
    copy->SetName(FromU8(accessorNames.Unique(U8(a->Name()))).c_str());
    if (view) {
      auto* bytes = static_cast<uint8_t*>(NkAnswerAlloc(view->ByteLength()));
      // An empty view skips the call, since memcpy must not be given a null pointer even for zero
      // bytes.
      if (view->ByteLength()) std::memcpy(bytes, view->Data(), view->ByteLength());
      auto v = std::make_unique<CglTFBufferView>(bytes, view->ByteLength(), true, target);
      v->SetName(FromU8(viewNames.Unique(U8(view->Name()))).c_str());
      copy->SetBufferView(v->Name().c_str());
      model->BufferViews()->AddBufferView(std::move(v));
    }
    // The name is read before the move, after which copy is empty.
    CNkString name = copy->Name();
    model->Accessors()->AddAccessor(std::move(copy));
    return name;
  }

  // Fills meshNames in document order, so that a node's mesh index finds the final name, including
  // any "#" suffix.
  void AddMeshes(std::vector<std::string>& meshNames) {
    Namer namer;
    for (size_t m = 0; m < doc.meshes.size(); ++m) {
      const DocMesh& dm = doc.meshes[m];
      auto mesh = std::make_unique<CglTFMesh>();
      meshNames.push_back(namer.Take(dm.name, "mesh_", m));
      mesh->SetName(FromU8(meshNames.back()));
      if (!dm.blockName.empty()) mesh->SetBlockName(FromU8(dm.blockName).c_str());
      for (const DocPrimitive& dp : dm.primitives) {
        auto prim = std::make_unique<CglTFPrimitive>();
        prim->SetMode(dp.mode);
        // Indices take their accessor before the attributes do, and the attributes follow in
        // document order. This order settles which slot gets the original accessor and which get
        // copies.
        if (dp.indices) prim->SetIndices(UseAccessor(*dp.indices, kElementArrayBuffer).c_str());
        if (dp.material) prim->SetMaterial(FromU8(*dp.material).c_str());
        for (const DocAttribute& da : dp.attributes) {
          CNkString name = UseAccessor(da.accessor, kArrayBuffer);
          prim->Attributes()->Add(CglTFPrimitiveAttributes::EGroup(da.group), name.c_str(),
                                  FromU8(da.key).c_str());
        }
        if (dp.dracoView) {
          std::vector<CNkString> keys;
          for (const auto& k : dp.dracoKeys) keys.push_back(FromU8(k));
          // Draco data is linked by view name. The entry exists because AddViewsAndAccessors
          // marked the view of each primitive that has a dracoView.
          prim->SetDracoBufferView(FromU8(viewName[static_cast<size_t>(*dp.dracoView)]).c_str(),
                                   keys);
        }
        mesh->AddPrimitive(std::move(prim));
      }
      model->Meshes()->AddMesh(std::move(mesh));
    }
  }

  // Names all nodes before building any, because children are linked by name and a child may stand
  // later in the list than its parent.
  void AddNodes(const std::vector<std::string>& meshNames) {
    Namer namer;
    std::vector<std::string> names;
    for (size_t n = 0; n < doc.nodes.size(); ++n)
      names.push_back(namer.Take(doc.nodes[n].name, "node_", n));
    for (size_t n = 0; n < doc.nodes.size(); ++n) {
      const DocNode& dn = doc.nodes[n];
      auto node = std::make_unique<CglTFNode>();
      node->SetName(FromU8(names[n]));
      // The indexed mesh goes in ahead of the references by name, keeping it first as DocNode
      // describes.
      if (dn.mesh) node->AddMesh(FromU8(meshNames[static_cast<size_t>(*dn.mesh)]).c_str());
      for (const auto& m : dn.meshNames) node->AddMesh(FromU8(m).c_str());
      for (uint64_t c : dn.children)
        node->AddChildren(FromU8(names[static_cast<size_t>(c)]).c_str());
      // Only transforms present in the document are set; an absent one leaves the new node as it
      // was constructed.
      if (dn.matrix) node->SetMatrix(dn.matrix->data());
      if (dn.rotation) node->SetRotation(dn.rotation->data());
      if (dn.scale) node->SetScale(dn.scale->data());
      if (dn.translation) node->SetTranslation(dn.translation->data());
      model->Nodes()->AddNode(std::move(node));
    }
    for (uint64_t r : doc.scene)
      model->Scene()->AddItem(FromU8(names[static_cast<size_t>(r)]).c_str());
  }
};

}  // namespace

// Checks everything first and creates the model only afterwards, so a NULL result leaves no model
// behind. The accessor bounds are moved out of doc, so a document can be built only once.
CNkGeoModel* BuildModel(BlobDoc& doc, std::string& err) {
  if (doc.views.size() > kMaxObjects || doc.accessors.size() > kMaxObjects ||
      doc.meshes.size() > kMaxObjects || doc.nodes.size() > kMaxObjects) {
    err = "more than " + std::to_string(kMaxObjects) + " objects in one collection";
    return nullptr;
  }
  Builder b{doc, err};
  if (!b.CheckRanges() || !b.CheckIndices()) return nullptr;
  // Each further use of an accessor adds another accessor, and a view if it has one, so the
  // document's own counts do not limit the model's size. One accessor named by 1000 attributes
  // would become 1000 accessors. Counting the slots beforehand stops this before any bytes are
  // copied.
  size_t slots = 0;
  for (const auto& m : doc.meshes)
    for (const auto& p : m.primitives) slots += p.attributes.size() + (p.indices ? 1 : 0);
  if (slots > kMaxObjects) {
    err = "more than " + std::to_string(kMaxObjects) + " accessor uses";
    return nullptr;
  }
  b.model = CNkGeoModel::Create();
  try {
    b.AddViewsAndAccessors();
    std::vector<std::string> meshNames;
    b.AddMeshes(meshNames);
    b.AddNodes(meshNames);
  } catch (...) {
    // The model is held by a plain pointer, so it has to be released here before the exception
    // goes on to the caller; err is not set in this case.
    b.model->Release();
    throw;
  }
  // The centres are optional and are passed on only when the document has them, while the mode
  // flag is set each time.
  if (doc.eci) b.model->SetECICenter(doc.eci->data());
  if (doc.lbh) b.model->SetLBHCenter(doc.lbh->data());
  b.model->SetIsMatMode(doc.matMode);
  return b.model;
}

}  // namespace nkgltf
