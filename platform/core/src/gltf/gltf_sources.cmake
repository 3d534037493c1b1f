# Sources of the glTF object model and its writers (included by platform/core/CMakeLists.txt).
set(NK_CORE_GLTF_SOURCES
)
