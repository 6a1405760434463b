# Snapshot and archive timings in the whole program (a program, not a Google Benchmark: the web engine
# starts once per process). Run under a display: `xvfb-run -a bench/arkiv_bench [runs]`.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(arkiv_bench ${CMAKE_CURRENT_LIST_DIR}/arkiv_bench.cpp)
  target_include_directories(arkiv_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(arkiv_bench PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
endif()
