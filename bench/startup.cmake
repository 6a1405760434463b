# Start-up time (a program, not a Google Benchmark: the web engine starts once per process, so it measures
# several processes of its own), next to a bare Qt WebEngine program as its floor. Run under a display:
# `xvfb-run -a bench/startup_bench [rounds]`.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup.cpp ${CMAKE_CURRENT_LIST_DIR}/startup_gulv.cpp)
  set_target_properties(startup_bench PROPERTIES AUTOMOC ON)
  target_include_directories(startup_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(startup_bench PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        Qt6::Widgets Qt6::WebEngineCore Qt6::WebEngineWidgets Qt6::WebChannel
                        nlohmann_json::nlohmann_json)
endif()
