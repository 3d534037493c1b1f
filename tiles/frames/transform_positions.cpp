// Moving a row model's vertex positions into the tile frame, in place, with their bounds.
#include <cstring>

#include "frames/FrameShift.h"
#include "frames/Frames.h"
#include "nkcore/gltf.h"

namespace nktiles {
namespace {

// "POSITION" alone or followed by "_" and anything.
bool IsPositionKey(const CNkString& key) {
  const std::u16string& k = key.str();
  // The ninth character must be the underscore: "POSITION_0" matches, "POSITIONS" does not.
  return k == u"POSITION" || (k.size() > 8 && k.compare(0, 9, u"POSITION_") == 0);
}

// Reads each vertex as three packed floats, 12 bytes apart, shifts it and writes it back to the
// same place while gathering the new bounds.
void MovePositions(CglTFAccessor& acc, CglTFBufferView& view, const FrameShift& shift) {
  // Summed in 64 bits because 400000000 vertices already take 4800000000 bytes, which would wrap
  // in 32.
  const uint64_t end = uint64_t{acc.ByteOffset()} + uint64_t{acc.DataCount()} * 12;
  if (end > view.ByteLength()) return;  // a short view is left alone rather than overrun
  uint8_t* data = view.Data() + acc.ByteOffset();
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (uint32_t v = 0; v < acc.DataCount(); ++v, data += 12) {
    float f[3];
    // Copied rather than cast, since the byte offset need not be aligned for a float.
    std::memcpy(f, data, 12);
    const double p[3] = {f[0], f[1], f[2]};
    double out[3];
    shift.Apply(p, out, true);
    for (int i = 0; i < 3; ++i) {
      f[i] = static_cast<float>(out[i]);
      // The bounds compare the narrowed floats, not out, so they equal stored values exactly.
      if (f[i] < lo[i]) lo[i] = f[i];
      if (f[i] > hi[i]) hi[i] = f[i];
    }
    std::memcpy(data, f, 12);
  }
  // Only a bound the accessor already has is replaced; none is added.
  if (acc.HasMin()) acc.SetMin({lo[0], lo[1], lo[2]});
  if (acc.HasMax()) acc.SetMax({hi[0], hi[1], hi[2]});
}

}  // namespace

// Builds one shift for the whole model, then hands it to MovePositions for each accessor that
// passes the key, type and view tests. Accessors that fail one are left as they are.
void TransformModelPositions(CNkGeoModel* model, const double tileEci[3], const double tileLbh[3],
                             const CNkProCoordinateSystem& projected) {
  const FrameShift shift(*model, tileEci, tileLbh, projected);
  CglTFMeshes* meshes = model->Meshes();
  for (int m = 0; m < meshes->Count(); ++m) {
    CglTFMesh* mesh = meshes->Item(m);
    for (int p = 0; p < mesh->Count(); ++p) {
      const CglTFPrimitiveAttributes* attrs = mesh->Item(p)->Attributes();
      for (int i = 0; i < attrs->PositionAccessorCount(); ++i) {
        CNkString name, key;
        attrs->GetPositionAccessor(i, name, key);
        if (!IsPositionKey(key)) continue;
        CglTFAccessor* acc = model->Accessors()->GetAccessor(name.c_str());
        // Only float triples fit the 12-byte step of MovePositions.
        if (acc == nullptr || acc->ComponentType() != 5126 ||
            acc->DataType() != CglTFAccessor::VEC3)
          continue;
        CglTFBufferView* view = model->BufferViews()->GetBufferView(acc->BufferView());
        if (view == nullptr || view->Target() != 34962) continue;
        MovePositions(*acc, *view, shift);
      }
    }
  }
}

void TransformInstanceNodes(CNkGeoModel* model, const double tileEci[3], const double tileLbh[3],
                            const CNkProCoordinateSystem& projected) {
  const FrameShift shift(*model, tileEci, tileLbh, projected);
  CglTFNodes* nodes = model->Nodes();
  for (int i = 0; i < nodes->Count(); ++i) {
    double t[3];
    // A node without a translation is skipped and does not gain one.
    if (!nodes->Item(i)->Translation(t)) continue;
    double out[3];
    // No rounding here: the translation is read, shifted and stored as doubles.
    shift.Apply(t, out, false);
    nodes->Item(i)->SetTranslation(out);
  }
}

}  // namespace nktiles
