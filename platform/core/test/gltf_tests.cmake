# Tests of the glTF object model, its blobs and writers (included by test/CMakeLists.txt).
nk_add_gtest(nkcore_test_gltf
  SOURCES TestGltfModel.cpp TestGltfBlob.cpp TestGltfWriters.cpp
  LIBS nkcore_testkit NorkaCore NorkaFCU
  ENV "NK_NPM_DIR=${CMAKE_SOURCE_DIR}/scripts/npm")
