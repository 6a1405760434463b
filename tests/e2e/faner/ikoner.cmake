# A page's icon against the browser's own interface, in the whole program (bygg_app over the bundled filter
# lists, its setup hook, the packed Context, the Qt backend) under Xvfb: an SVG bomb as the icon of the
# front tab, of a background tab and of a tab the session restores, and a 20000 x 20000 PNG icon on a page
# whose title keeps changing (each printing the chrome's slowest answer against 0.5 s); a small icon shows
# in the strip as a PNG the program hands the chrome. Pages from 127.0.0.1, which is also the web engine's
# HTTP proxy for every other host. Each case is its own CTest test.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(ikoner_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/ikoner_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
    TIMEOUT 150
    SUITE Ikoner CASES
      SvgBombeIForgrunnen
      SvgBombeIBakgrunnsfane
      SvgBombeEtterOmstart
      StortPngIkonMedSkiftendeTittel
      LiteIkonVisesSomBildeProgrammetGir)
  # The cases time the chrome's answers, so they run alone: beside other browsers started by a parallel
  # ctest they would measure the machine's load rather than the program.
  set_tests_properties(ikoner_e2e.SvgBombeIForgrunnen ikoner_e2e.SvgBombeIBakgrunnsfane
                       ikoner_e2e.SvgBombeEtterOmstart ikoner_e2e.StortPngIkonMedSkiftendeTittel
                       PROPERTIES RUN_SERIAL TRUE)
endif()
