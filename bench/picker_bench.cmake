# What a picker the picker guard refuses costs the main thread (a colour dialog and a popup as the engine
# makes them), next to building a colour dialog alone. Run under a display: `xvfb-run -a bench/picker_bench`.
if(TARGET tarvo_shell_qt)
  add_executable(picker_bench ${CMAKE_CURRENT_LIST_DIR}/picker_bench.cpp)
  target_include_directories(picker_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(picker_bench PRIVATE tarvo_shell_qt benchmark::benchmark)
endif()
