# The menu popup, the settings page and the interface language in the real browser, across a restart.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(pages_kjoring ${CMAKE_CURRENT_LIST_DIR}/pages_kjoring.cpp)
  target_include_directories(pages_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(pages_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)

  # Each start runs under an X server of its own, which the test starts with the screen size it needs.
  tarvo_add_e2e(pages_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/pages_e2e.cpp
    DEFINES TARVO_PAGES_KJORING="$<TARGET_FILE:pages_kjoring>"
    DEPENDS pages_kjoring)
endif()
