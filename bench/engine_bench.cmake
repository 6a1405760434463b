# Filter engine benchmarks: build time, per-request check time (median / p99), resident memory.
if(TARGET tarvo_adblock AND TARGET tarvo_embedded_data)
  add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
  target_link_libraries(engine_bench PRIVATE tarvo_adblock tarvo_embedded_data benchmark::benchmark)
  target_include_directories(engine_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(engine_bench PRIVATE TARVO_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()

# Everything the engine answers for the benchmark's request sets, for comparing two builds byte for byte.
if(TARGET tarvo_adblock AND TARGET tarvo_embedded_data)
  add_executable(engine_answers ${CMAKE_CURRENT_LIST_DIR}/engine_answers.cpp)
  target_link_libraries(engine_answers PRIVATE tarvo_adblock tarvo_embedded_data)
  target_include_directories(engine_answers PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(engine_answers PRIVATE TARVO_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()

# The check's instructions per request under callgrind (scripts/check_instructions.sh).
if(TARGET tarvo_adblock AND TARGET tarvo_embedded_data)
  add_executable(engine_check_count ${CMAKE_CURRENT_LIST_DIR}/engine_check_count.cpp)
  target_link_libraries(engine_check_count PRIVATE tarvo_adblock tarvo_embedded_data)
  target_include_directories(engine_check_count PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(engine_check_count PRIVATE TARVO_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
