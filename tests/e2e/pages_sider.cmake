# The settings and menu pages in the real web engine, served as the build packs them, with a stand-in for
# the program behind the page API.
if(TARGET tarvo_ui_assets AND TARGET tarvo_shell_core)
  add_executable(pages_sider_e2e ${CMAKE_CURRENT_LIST_DIR}/pages_sider.cpp)
  target_link_libraries(pages_sider_e2e PRIVATE tarvo_ui_assets tarvo_shell_core tarvo_kontekst
    Qt6::WebEngineCore Qt6::Widgets GTest::gtest GTest::gtest_main)
  # One process, one engine: the cases run in order under one X server.
  add_test(NAME pages_sider_e2e COMMAND xvfb-run -a $<TARGET_FILE:pages_sider_e2e>)
  set_tests_properties(pages_sider_e2e PROPERTIES LABELS e2e TIMEOUT 240
    ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
endif()
