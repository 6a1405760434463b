# What a user meets in a tab's first minutes, end to end: the program on the Qt backend under Xvfb, pages
# and a download from 127.0.0.1. Each case is its own CTest test under its own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(fane_liv_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/fane_liv_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets
    SUITE FaneLiv CASES
      TittelenFolgerSidenFoerLastingenErFerdig
      NedlastingsLenkeRorerIkkeAdresseOgHistorikk
      GjenapnetFaneViserAdresseOgTittel
      LukketStraksEtterNavigeringGjenapnesMedNyAdresse
      AdressenSomHoldesTilbakeTasMedAvLukkingOgBokmerke
      SpraketFolgesStraksIFaneneOgChrome
      BrukernavnOgPassordVisesOgLagresIkke)
endif()
