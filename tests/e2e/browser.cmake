# The browser end to end: the real start-up, state, router and pages on Qt WebEngine under Xvfb, against a
# page served on 127.0.0.1. One CTest test runs both starts in order (they share one application folder).
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(browser_kjoring ${CMAKE_CURRENT_LIST_DIR}/browser_kjoring.cpp)
  target_link_libraries(browser_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui)

  add_executable(browser_e2e ${CMAKE_CURRENT_LIST_DIR}/browser_start.cpp)
  target_include_directories(browser_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(browser_e2e PRIVATE
    TARVO_BROWSER_KJORING="$<TARGET_FILE:browser_kjoring>" TARVO_E2E_UT="${CMAKE_CURRENT_BINARY_DIR}")
  # Debian builds cpp-httplib as a library: its header declares, libcpp-httplib defines.
  find_library(TARVO_HTTPLIB_LIB cpp-httplib REQUIRED)
  target_link_libraries(browser_e2e PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${TARVO_HTTPLIB_LIB})
  add_dependencies(browser_e2e browser_kjoring)
  add_test(NAME browser_e2e COMMAND browser_e2e)
  set_tests_properties(browser_e2e PROPERTIES
    LABELS e2e
    TIMEOUT 300
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endif()
