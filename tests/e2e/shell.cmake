# The platform layer's Qt backend end to end: real Qt WebEngine under Xvfb, a remote page from 127.0.0.1.
if(TARGET tarvo_shell_qt)
  add_executable(shell_e2e ${CMAKE_CURRENT_LIST_DIR}/shell_backend.cpp)
  target_include_directories(shell_e2e PRIVATE ${HTTPLIB_INCLUDE_DIR})
  target_link_libraries(shell_e2e PRIVATE tarvo_shell_qt cpp-httplib GTest::gtest GTest::gmock GTest::gtest_main)
  # One process, one engine: the test runs as a whole under its own X server.
  add_test(NAME shell_e2e COMMAND xvfb-run -a $<TARGET_FILE:shell_e2e>)
  set_tests_properties(shell_e2e PROPERTIES LABELS e2e TIMEOUT 180
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endif()
