# GltfModelBuilder, the default techniques and the synthetic city (included by
# platform/core/testkit/CMakeLists.txt); the tool, the tests and the benchmarks share them.
set(NK_CORE_TESTKIT_GLTF_SOURCES
  src/gltf_model_builder.cpp
  src/validator_glb.cpp
  src/describe_model.cpp
  src/default_techniques.cpp
  src/city/city_layout.cpp
  src/city/city_models.cpp
  src/city/city_textures.cpp
  src/city/city_tiles.cpp
  src/city/synthetic_city.cpp
)
