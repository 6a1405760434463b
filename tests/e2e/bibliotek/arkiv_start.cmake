# The archive's pictures across starts in the whole program (bygg_app without filter lists, its setup hook,
# the packed Context, the Qt backend) under Xvfb: a start without the bookmark database, folders whose names
# are no bookmark's, and a bookmark added while the start checks a large library's search index. Each start
# runs in a child process of its own over the case's home.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(arkiv_start_e2e TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/arkiv_start_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
    SUITE ArkivStart CASES
      UtenDatabasenBeholdesBildeneOgDatabasenFinnerDemIgjen
      EnMappeUtenEtBokmerkesNavnOverleverStarten
      EtBokmerkeUnderSjekkenAvEtStortBibliotekSvarerMedEnGang)
  # It times the chrome's answers.
  set_tests_properties(arkiv_start_e2e.EtBokmerkeUnderSjekkenAvEtStortBibliotekSvarerMedEnGang PROPERTIES
    RUN_SERIAL TRUE)
endif()
