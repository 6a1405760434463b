# A page's title and address against the browser's own navigation, in the whole program (bygg_app over the
# bundled filter lists, its setup hook, the packed Context, the Qt backend) under Xvfb: title floods in a
# background tab and after a restart (each printing the chrome's slowest answer against 0.5 s), titles a page
# cannot forge, the address bar against navigations that never commit, Back past a page that replaced
# History.prototype.back, a crashed tab and its Reload, a tab closed as its page process dies, restored tabs'
# titles, a bookmark made the moment a page's address reaches the chrome, what a page sees of its title in the
# DOM against a bare view of the engine. Pages from 127.0.0.1, which is also the web engine's HTTP proxy for every other host. Each case is
# its own CTest test.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(titler_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/titler_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets PkgConfig::SQLITE3
    TIMEOUT 120
    SUITE Titler CASES
      TittelflomIBakgrunnsfane
      TittelflomEtterOmstart
      TittelEnSideIkkeKanForfalske
      AdresselinjenViserDokumentetSomVises
      TilbakeForbiEnSideSomErstatterHistory
      KrasjetFaneSierFraOgLastesPaaNytt
      FaneSomLukkesIdetSidenKrasjer
      GjenopprettedeFanerFaarTitlene
      BokmerkeRettEtterLastingFaarSidensTittel
      SidenSerDomenSomIEnBarVisning)
  # The flood cases time the chrome's answers, so they run alone: beside other browsers started by a
  # parallel ctest they would measure the machine's load rather than the program.
  set_tests_properties(titler_e2e.TittelflomIBakgrunnsfane titler_e2e.TittelflomEtterOmstart
                       PROPERTIES RUN_SERIAL TRUE)
endif()
