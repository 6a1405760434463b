# A web-page tab's navigation and page-load hooks in the whole program (bygg_app over the bundled filter
# lists, its setup hook, the packed Context, the Qt backend) under Xvfb. Pages come from 127.0.0.1, which is
# also the web engine's HTTP proxy for every other host (the proxy switch is added per run, once the port is
# known). Each case runs the program in a child process of its own; each is its own CTest test under its
# own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(hooks_e2e ${CMAKE_CURRENT_LIST_DIR}/hooks_e2e.cpp)
  target_include_directories(hooks_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${HTTPLIB_INCLUDE_DIR})
  target_link_libraries(hooks_e2e PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets cpp-httplib
    GTest::gtest GTest::gtest_main)
  foreach(tilfelle
      BlokkertSkjultTittelOgNullstiltVedNavigasjon
      SkjoldAvForNettstedetLasterFanenPaaNytt
      SourcepointDialogAvvises)
    add_test(NAME hooks_e2e.${tilfelle}
      COMMAND xvfb-run -a $<TARGET_FILE:hooks_e2e> --gtest_filter=Hooks.${tilfelle})
    set_tests_properties(hooks_e2e.${tilfelle} PROPERTIES LABELS e2e TIMEOUT 90
      ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu")
  endforeach()
endif()
