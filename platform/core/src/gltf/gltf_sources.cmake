# Sources of the glTF object model and its writers (included by platform/core/CMakeLists.txt).
set(NK_CORE_GLTF_SOURCES
  src/gltf/names.cpp
  src/gltf/collections.cpp
  src/gltf/model.cpp
  src/gltf/shared.cpp
  src/gltf/blob_build.cpp
  src/gltf/blob_glb_decode.cpp
  src/gltf/blob_glb_encode.cpp
  src/gltf/blob_packed.cpp
  src/gltf/write_common.cpp
  src/gltf/write_gltf2.cpp
  src/gltf/write_gltf1.cpp
)
