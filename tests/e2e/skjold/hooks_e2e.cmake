# A web-page tab's navigation and page-load hooks in the whole program (bygg_app over the bundled filter
# lists, its setup hook, the packed Context, the Qt backend) under Xvfb. Pages come from 127.0.0.1, which is
# also the web engine's HTTP proxy for every other host (the proxy switch is added per run, once the port is
# known). Each case runs the program in a child process of its own; each is its own CTest test under its
# own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(hooks_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/hooks_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 200
    SUITE Hooks CASES
      BlokkertSkjultTittelOgNullstiltVedNavigasjon
      SkjoldAvForNettstedetLasterFanenPaaNytt
      SkjoldPaaIgjenBlokkererDetBufferenHolder
      SourcepointDialogAvvises)
endif()
