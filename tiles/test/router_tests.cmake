# Tests of the URL router, the MIME objects and the tile exports.
nk_add_gtest(nktiles_test_url_grammar
  SOURCES TestUrlRouter.cpp TestUrlText.cpp ${NK_TILES_URL_GRAMMAR_SOURCES}
    ../mime/mime_object.cpp ../variants/tile_variant.cpp
  LIBS NorkaFCU)
target_include_directories(nktiles_test_url_grammar PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..
  ${CMAKE_CURRENT_SOURCE_DIR}/../include)
# The router's fuzz corpus, replayed by a plain main in every build (the fuzz preset runs it
# under libFuzzer).
add_executable(nktiles_replay_url_router ../fuzz/fuzz_url_router.cpp ../fuzz/fuzz_replay_main.cpp
  ${NK_TILES_URL_GRAMMAR_SOURCES})
nk_configure_test(nktiles_replay_url_router)
target_include_directories(nktiles_replay_url_router PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
add_test(NAME nktiles_replay_url_router
  COMMAND nktiles_replay_url_router ${CMAKE_CURRENT_SOURCE_DIR}/../fuzz/corpus/url_router)
# The tile exports and the URL export on fixture databases.
nk_add_gtest(nktiles_test_exports
  SOURCES TestTileExports.cpp TestUrlRequests.cpp
  LIBS nk_tiles nk_frame nk_platform nkcore_testkit)
nk_add_gtest(nktiles_test_router_concurrency
  SOURCES TestUrlRouterConcurrency.cpp
  LIBS nk_tiles nk_frame nk_platform nkcore_testkit
  LABELS concurrency)
# A deletion seen through the URL router (own process: own registry and cache).
nk_add_gtest(nktiles_test_deletion_through_router
  SOURCES TestDeletionThroughRouter.cpp
  LIBS nk_tiles nk_frame nk_platform nkcore_testkit SQLite::SQLite3)
# Crawling processes against a deleting one, over one cache folder (about 70 s).
add_executable(nktiles_crawl_worker crawl_worker.cpp)
nk_configure_test(nktiles_crawl_worker)
target_link_libraries(nktiles_crawl_worker PRIVATE nk_tiles nk_frame nk_platform Threads::Threads)
nk_add_gtest(nktiles_test_crawl_during_deletions
  SOURCES TestCrawlDuringDeletions.cpp
  LIBS nk_tiles nk_frame nk_platform nkcore_testkit nkfcu_testkit SQLite::SQLite3
  LABELS multiprocess)
target_compile_definitions(nktiles_test_crawl_during_deletions PRIVATE
  NK_CRAWL_WORKER="$<TARGET_FILE:nktiles_crawl_worker>")
add_dependencies(nktiles_test_crawl_during_deletions nktiles_crawl_worker)
# Parsed materials kept with the connection, against changes of another process.
nk_add_gtest(nktiles_test_kept_materials
  SOURCES TestKeptMaterials.cpp
  LIBS nk_tiles nk_frame nk_platform nkcore_testkit)
