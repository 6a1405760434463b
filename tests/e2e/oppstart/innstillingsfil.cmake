# The settings file the browser cannot use, end to end: the real browser under Xvfb over a file it cannot
# read (as root, run without the capabilities that override file permissions) and over one of a gigabyte;
# the pages' refused changes over an unreadable settings file, and an unreadable session file.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(innstillingsfil_kjoring ${CMAKE_CURRENT_LIST_DIR}/innstillingsfil_kjoring.cpp)
  target_include_directories(innstillingsfil_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(innstillingsfil_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets
                        nlohmann_json::nlohmann_json)
  tarvo_add_e2e(innstillingsfil_e2e TIMEOUT 400 SOURCES ${CMAKE_CURRENT_LIST_DIR}/innstillingsfil_e2e.cpp
    LIBS tarvo_program
    DEFINES TARVO_INNSTILLINGSFIL_KJORING="$<TARGET_FILE:innstillingsfil_kjoring>"
    DEPENDS innstillingsfil_kjoring
    SUITE Innstillingsfil CASES EnFilSomIkkeKanLesesSkrivesIkkeOverOgLoggenSierDet
      EnGigabyteStorFilLeggesTilSideUlestOgChromeSvarerRaskt
      SkjoldbryterenOverEnUlestFilSierHvorforOgSkjoldetBlirPaa
      NorskOverEnUlestFilBlirIkkeMerketOgSidenSierHvorfor
      EnUlestSessionFilFortellesEnGangIVinduet)
endif()
