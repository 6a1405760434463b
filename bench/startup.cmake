# Start-up time (a program, not a Google Benchmark: the web engine starts once per process, so it measures
# several processes of its own). Run under a display: `xvfb-run -a bench/startup_bench [runs]`.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
  target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(startup_bench PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        nlohmann_json::nlohmann_json)
endif()
