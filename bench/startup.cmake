# Time to first window (a program, not a Google Benchmark: one measurement per process).
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(startup_bench PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)
endif()
