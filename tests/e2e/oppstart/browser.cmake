# The browser end to end: the real start-up, state, router and pages on Qt WebEngine under Xvfb, against a
# page served on 127.0.0.1. One CTest test runs both starts in order (they share one application folder).
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  # The test driver clicks in the chrome page as a mouse would (QTest's input events).
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  add_executable(browser_kjoring ${CMAKE_CURRENT_LIST_DIR}/browser_kjoring.cpp)
  target_include_directories(browser_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(browser_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
                        Qt6::Widgets Qt6::WebEngineWidgets Qt6::Test nlohmann_json::nlohmann_json)

  # Each start runs under an X server of its own, which the test starts with the screen size it needs.
  tarvo_add_e2e(browser_e2e NO_XVFB TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_e2e.cpp
    DEFINES TARVO_BROWSER_KJORING="$<TARGET_FILE:browser_kjoring>" TARVO_E2E_UT="${CMAKE_CURRENT_BINARY_DIR}"
    DEPENDS browser_kjoring)
endif()
