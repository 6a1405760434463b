# Pages that flood the program through the engine's own channels, in the whole program (bygg_app over the
# bundled filter lists, its setup hook, the packed Context, the Qt backend) under Xvfb: addresses of
# megabytes by pushState (and the session they leave), a title rewritten through its text node in a
# background tab and in each way a page can write it, console messages, and refused window closes. Each case
# prints the chrome's slowest answer against 0.5 s. Pages from 127.0.0.1, which is also the web engine's HTTP proxy for every other host.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(sideflom_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/sideflom_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets PkgConfig::SQLITE3
    TIMEOUT 150
    SUITE Sideflom CASES
      LangeAdresserMedPushState
      LangeAdresserFraTommeRammer
      TittelnodeflomIBakgrunnsfane
      TittelflomPaaHverMaate
      Konsollflom
      Lukkeloekke)
  # Every case times the chrome's answers, so each runs alone: beside other browsers started by a parallel
  # ctest it would measure the machine's load rather than the program.
  set_tests_properties(sideflom_e2e.LangeAdresserMedPushState sideflom_e2e.LangeAdresserFraTommeRammer
                       sideflom_e2e.TittelnodeflomIBakgrunnsfane sideflom_e2e.TittelflomPaaHverMaate
                       sideflom_e2e.Konsollflom sideflom_e2e.Lukkeloekke
                       PROPERTIES RUN_SERIAL TRUE)
  # Four pages in one run, and two runs of the program.
  set_tests_properties(sideflom_e2e.LangeAdresserFraTommeRammer
                       PROPERTIES TIMEOUT 300)
  # Ten floods in turn in one run.
  set_tests_properties(sideflom_e2e.TittelflomPaaHverMaate PROPERTIES TIMEOUT 400)
endif()
