// The material step of the direct path. Live, it is the object path's AddMaterials, with a model
// of its own to take the views it makes (they join the plan in order); that model holds one
// probe primitive of the three attribute keys under the material's name, so the step's own
// pruning tells which attributes the technique reads (the object path drops the others: such
// rows are not plain). A tile's whole material step (document, views, answers) is kept with the
// connection under the tile's materials in order of first use, until the data version moves, and
// answers the next tile of the same materials without a row read; builds that write texture
// files take the live step always, so the files are written as before.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "body_context/MaterialDocument.h"
#include "body_context/TileBuildContext.h"
#include "direct/BodyTail.h"
#include "direct/DirectWrite.h"
#include "direct/TilePlan.h"
#include "nkcore/dbdatasource.h"
#include "nkcore/gltf.h"
#include "nkfcu/NkRef.h"

namespace nktiles::direct {

struct KeptMaterialStep;

class MaterialSteps {
 public:
  // database: the connection the build reads in its own read transaction, or NULL (nothing is
  // kept then). names: the tile's materials in order of first use.
  MaterialSteps(TileBuildContext& ctx, const DirectRows& rows, CNkDBDataSource* database,
                std::vector<std::string_view> names);
  ~MaterialSteps();
  MaterialSteps(const MaterialSteps&) = delete;
  MaterialSteps& operator=(const MaterialSteps&) = delete;

  bool Step(TilePlan& plan, const RowPrimitive& prim, MaterialAnswer& answer);
  const MaterialDocument& Document() const;
  // The body index of a view the document names.
  int ViewIndex(const std::string& name, const BinaryOut& binary) const;
  // The plan's view (kNone for none) of a view the document names; glTF 1.0 bodies name it.
  uint32_t PlanView(const std::string& name) const;
  // After a build that used every step: keeps a live step's result for the next tiles.
  void Keep();
  // The closing members kept with this step (glTF 2.0 bodies), NULL when nothing is kept.
  BodyTails* Tails() const { return m_tails.get(); }

 private:
  struct Known {
    std::string_view name;
    bool usesBatchId = false, underscore = false;
    uint32_t reads = 0;              // bit g: the technique reads the key of attribute group g
    int firstView = 0, endView = 0;  // its views in the views model
  };
  bool Add(TilePlan& plan, Known& k);

  TileBuildContext& m_ctx;
  const DirectRows& m_rows;
  CNkDBDataSource* m_database;
  uint32_t m_version = 0;
  bool m_versioned = false;
  std::string m_key;
  std::shared_ptr<const KeptMaterialStep> m_kept;  // answering from a kept step
  std::unique_ptr<MaterialDocument> m_doc;         // live
  std::shared_ptr<BodyTails> m_tails;
  CNkRef<CNkGeoModel> m_views;  // live
  CglTFPrimitive* m_probe = nullptr;
  std::vector<Known> m_known;
  std::vector<uint32_t> m_planViews;  // by view of the views model: the plan's view
};

}  // namespace nktiles::direct
