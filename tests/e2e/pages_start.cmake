# The menu popup, the settings page and the interface language in the real browser, across a restart.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(pages_kjoring ${CMAKE_CURRENT_LIST_DIR}/pages_kjoring.cpp)
  target_link_libraries(pages_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)

  add_executable(pages_e2e ${CMAKE_CURRENT_LIST_DIR}/pages_start.cpp)
  target_compile_definitions(pages_e2e PRIVATE TARVO_PAGES_KJORING="$<TARGET_FILE:pages_kjoring>")
  target_link_libraries(pages_e2e PRIVATE GTest::gtest GTest::gtest_main)
  add_dependencies(pages_e2e pages_kjoring)
  add_test(NAME pages_e2e COMMAND pages_e2e)
  set_tests_properties(pages_e2e PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endif()
