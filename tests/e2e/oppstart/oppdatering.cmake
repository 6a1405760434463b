# Signed updates end to end: the browser on Qt WebEngine under Xvfb, its update facility pointed at an HTTPS
# release server on 127.0.0.1 (certificate made by openssl in the test), a stand-in for xdg-open in PATH.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(oppdatering_kjoring ${CMAKE_CURRENT_LIST_DIR}/oppdatering_kjoring.cpp)
  target_include_directories(oppdatering_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(oppdatering_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Widgets
                        Qt6::WebEngineWidgets Qt6::Test nlohmann_json::nlohmann_json)

  # The program runs under an X server of its own, which the test starts.
  tarvo_add_e2e(oppdatering_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/oppdatering_e2e.cpp
    LIBS tarvo_shell_core
    DEFINES TARVO_OPPDATERING_KJORING="$<TARGET_FILE:oppdatering_kjoring>"
    DEPENDS oppdatering_kjoring)
endif()
