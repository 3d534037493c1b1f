// Folding equal root transforms into one root, and dropping nodes that hold nothing.
#include <cmath>

#include "merge/ModelMerge.h"

namespace nktiles {
namespace {

template <int N, class Get>
bool SamePart(const CglTFNode& a, const CglTFNode& b, Get get, double tolerance) {
  double x[N], y[N];
  const bool hx = (a.*get)(x), hy = (b.*get)(y);
  if (hx != hy) return false;
  if (!hx) return true;
  for (int i = 0; i < N; ++i)
    if (!(std::fabs(x[i] - y[i]) <= tolerance)) return false;
  return true;
}

// Every reference to name: child references of other nodes and scene entries.
void ForgetNode(CNkGeoModel* model, const CNkString& name, const CglTFNode* self) {
  CglTFNodes* nodes = model->Nodes();
  for (int i = 0; i < nodes->Count(); ++i) {
    CglTFNode* other = nodes->Item(i);
    if (other == self) continue;
    for (int c = other->ChildrenCount() - 1; c >= 0; --c)
      if (other->GetChildren(c) == name) other->RemoveChildren(c);
  }
  CglScene* scene = model->Scene();
  for (int s = scene->Count() - 1; s >= 0; --s)
    if (scene->Item(s) == name) scene->RemoveItem(s);
}

// One sweep from the last node to the first; answers whether it removed any.
bool SweepEmptyNodes(CNkGeoModel* model, bool dropEmptyMeshRefs) {
  CglTFNodes* nodes = model->Nodes();
  bool removed = false;
  for (int i = nodes->Count() - 1; i >= 0; --i) {
    CglTFNode* node = nodes->Item(i);
    if (dropEmptyMeshRefs)
      for (int m = node->MeshCount() - 1; m >= 0; --m)
        if (node->GetMesh(m).IsEmpty()) node->RemoveMesh(m);
    if (node->ChildrenCount() > 0 || node->MeshCount() > 0) continue;
    const CNkString name = node->Name();
    ForgetNode(model, name, node);
    nodes->RemoveNode(node);  // destroyed here
    removed = true;
  }
  return removed;
}

}  // namespace

bool SameTransform(const CglTFNode& a, const CglTFNode& b) {
  return SamePart<16>(a, b, &CglTFNode::Matrix, 1e-7) &&
         SamePart<4>(a, b, &CglTFNode::Rotation, 1e-7) &&
         SamePart<3>(a, b, &CglTFNode::Translation, 1e-4) &&
         SamePart<3>(a, b, &CglTFNode::Scale, 1e-4);
}

void FlattenSceneNodes(CNkGeoModel* tileModel) {
  CglScene* scene = tileModel->Scene();
  CglTFNodes* nodes = tileModel->Nodes();
  if (scene->Count() <= 1) return;
  CglTFNode* root = nodes->GetNode(scene->Item(0).c_str());
  if (root == nullptr) return;
  for (int s = scene->Count() - 1; s >= 1; --s) {
    CglTFNode* node = nodes->GetNode(scene->Item(s).c_str());
    // An entry repeating the root's own name must not fold the root into itself.
    if (node == nullptr || node == root || !SameTransform(*root, *node)) continue;
    for (int c = 0; c < node->ChildrenCount(); ++c) root->AddChildren(node->GetChildren(c).c_str());
    for (int m = 0; m < node->MeshCount(); ++m) root->AddMesh(node->GetMesh(m).c_str());
    scene->RemoveItem(s);
    nodes->RemoveNode(node);
  }
}

void RemoveEmptyNodes(CNkGeoModel* model) {
  SweepEmptyNodes(model, true);
  while (SweepEmptyNodes(model, false)) {
  }
}

}  // namespace nktiles
