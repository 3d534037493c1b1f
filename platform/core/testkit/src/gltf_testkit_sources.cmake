# GltfModelBuilder (included by platform/core/testkit/CMakeLists.txt).
set(NK_CORE_TESTKIT_GLTF_SOURCES
  src/gltf_model_builder.cpp
  src/validator_glb.cpp
  src/describe_model.cpp
)
