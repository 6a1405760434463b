# Page snapshots and the archive page in the whole program (bygg_app without filter lists, its setup hook,
# the packed Context, the Qt backend) under Xvfb, against an article served on 127.0.0.1. Each case runs the
# program in a child process of its own and is its own CTest test under its own X server.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(arkiv_e2e TIMEOUT 150 SOURCES ${CMAKE_CURRENT_LIST_DIR}/arkiv_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets Qt6::Gui
    SUITE Arkiv CASES
      ArtikkelenLeserUtenNettMedTekstOgBilder
      AktivtInnholdISnapshotetBlirDoedt
      SkriptetErPrivatOgReparererLateBilder
      TekstSomLignerTaggerVisesSomTekst
      EnFiendtligSideFaarSinEkteArtikkelLagret
      BokmerkeUnderEnTregNavigasjonLagrerIngenAnnenSide
      EnStorArtikkelKuttesEtterEtHeltAvsnitt)
endif()
