# One browser per application folder: the program's entry started twice on one folder, under Xvfb (it quits
# on a file in its HOME); and a build of it that holds the folder for a while after its windows have closed,
# as at an update's restart.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(en_instans_kjoring ${CMAKE_CURRENT_LIST_DIR}/en_instans_kjoring.cpp)
  target_include_directories(en_instans_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(en_instans_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)
  add_executable(en_instans_sein_slutt ${CMAKE_CURRENT_LIST_DIR}/en_instans_kjoring.cpp)
  target_include_directories(en_instans_sein_slutt PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(en_instans_sein_slutt PRIVATE TARVO_SEIN_SLUTT)
  target_link_libraries(en_instans_sein_slutt PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)
  tarvo_add_e2e(en_instans_e2e TIMEOUT 600 SOURCES ${CMAKE_CURRENT_LIST_DIR}/en_instans_e2e.cpp LIBS tarvo_program
    DEFINES TARVO_EN_INSTANS_KJORING="$<TARGET_FILE:en_instans_kjoring>"
            TARVO_EN_INSTANS_SEIN_SLUTT="$<TARGET_FILE:en_instans_sein_slutt>" TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    DEPENDS en_instans_kjoring en_instans_sein_slutt
    SUITE EnInstans CASES AndreStartGirDenKjorendeEtNyttVinduOgSlutter EnStartMensDenForsteLukkerKommerOpp
      EnStoppetNettleserGirEnLinjeOgIngenForlatteVinduer LedigeTilkoblingerLukkes EnSkrivebeskyttetMappeSlipperInnEn
      EnLangDatamappeGirStartenVidere EnStartMensDenForsteAvslutterMedMangeResterKjorerAldriVedSiden)
endif()
