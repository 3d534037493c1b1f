# GltfModelBuilder, the default techniques and the synthetic city (included by
# platform/core/testkit/CMakeLists.txt). The technique texts and the city generator live with the
# tool in tools/modeldb/; the tool, the tests and the benchmarks share them through this kit.
set(NK_CORE_TESTKIT_GLTF_SOURCES
  src/gltf_model_builder.cpp
  src/validator_glb.cpp
  src/describe_model.cpp
  ../../../tools/modeldb/techniques/default_techniques.cpp
  ../../../tools/modeldb/city/city_layout.cpp
  ../../../tools/modeldb/city/city_models.cpp
  ../../../tools/modeldb/city/city_textures.cpp
  ../../../tools/modeldb/city/city_tiles.cpp
  ../../../tools/modeldb/city/synthetic_city.cpp
)
