# The shield's request handler: engine check plus the tab bookkeeping, per request, on the headless shell.
if(TARGET tarvo_program AND TARGET tarvo_shell_headless)
  add_executable(shield_bench ${CMAKE_CURRENT_LIST_DIR}/shield_bench.cpp)
  target_link_libraries(shield_bench PRIVATE tarvo_program tarvo_shell_headless benchmark::benchmark)
  target_include_directories(shield_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(shield_bench PRIVATE TARVO_BENCH_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
endif()
