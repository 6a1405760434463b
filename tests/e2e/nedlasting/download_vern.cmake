# Downloads without the user, and a download that breaks off, end to end: the real browser against a
# loopback server that sends part of a file and closes, and pages that start fifty downloads by themselves.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(download_vern_kjoring ${CMAKE_CURRENT_LIST_DIR}/download_vern_kjoring.cpp)
  target_include_directories(download_vern_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(download_vern_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets
                        PkgConfig::HTTPLIB Qt6::Test)
  tarvo_add_e2e(download_vern_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_vern_e2e.cpp
    DEFINES TARVO_DOWNLOAD_VERN_KJORING="$<TARGET_FILE:download_vern_kjoring>"
    DEPENDS download_vern_kjoring)
endif()

# Downloads that break off in a window just opened: twenty rounds of a fresh window whose first navigation goes
# to a file the server cuts off, each ending in one record that is not left in progress.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(download_nytt_vindu_kjoring ${CMAKE_CURRENT_LIST_DIR}/download_nytt_vindu_kjoring.cpp)
  target_include_directories(download_nytt_vindu_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(download_nytt_vindu_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets
                        PkgConfig::HTTPLIB)
  tarvo_add_e2e(download_nytt_vindu_e2e NO_XVFB TIMEOUT 600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_nytt_vindu_e2e.cpp
    DEFINES TARVO_DOWNLOAD_NYTT_VINDU_KJORING="$<TARGET_FILE:download_nytt_vindu_kjoring>"
    DEPENDS download_nytt_vindu_kjoring)
endif()
