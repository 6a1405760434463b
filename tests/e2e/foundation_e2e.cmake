# The foundations end to end: the program's start-up, router and packed Context on the Qt backend under
# Xvfb, with pages from 127.0.0.1. Each case runs the program in a child process of its own; each is its own
# CTest test under its own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets AND TARGET tarvo_asset_packer)
  add_executable(foundation_e2e ${CMAKE_CURRENT_LIST_DIR}/foundation_e2e.cpp)
  target_include_directories(foundation_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(foundation_e2e PRIVATE
    TARVO_FOUNDATION_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/foundation_fixture")
  target_link_libraries(foundation_e2e PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets tarvo_asset_packer
    cpp-httplib GTest::gtest GTest::gtest_main)
  foreach(tilfelle
      LokaleSiderFaarVersjonen
      FjernSideITabbenAvvises
      BareChromeLytterOgFaarChromeHendelser
      FjernSideNaarIkkeDeLokaleSidene)
    add_test(NAME foundation_e2e.${tilfelle}
      COMMAND xvfb-run -a $<TARGET_FILE:foundation_e2e> --gtest_filter=Grunnmur.${tilfelle})
    set_tests_properties(foundation_e2e.${tilfelle} PROPERTIES LABELS e2e TIMEOUT 90
      ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
  endforeach()
endif()
