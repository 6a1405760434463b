# Cosmetic lookup per page address and the engine build with cosmetic tables.
add_executable(cosmetic_bench ${CMAKE_CURRENT_LIST_DIR}/cosmetic_bench.cpp)
target_link_libraries(cosmetic_bench PRIVATE tarvo_adblock tarvo_embedded_data benchmark::benchmark)
target_compile_definitions(cosmetic_bench PRIVATE
  TARVO_COSMETIC_BENCH_PAGES="${CMAKE_CURRENT_LIST_DIR}/cosmetic_bench_pages.txt")
