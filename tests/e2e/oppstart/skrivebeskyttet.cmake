# A read-only data folder end to end: the real browser on Qt WebEngine under Xvfb stores a bookmark and
# visits in a fresh folder, then lists them from the same folder made read-only.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(skrivebeskyttet_kjoring ${CMAKE_CURRENT_LIST_DIR}/skrivebeskyttet_kjoring.cpp)
  target_include_directories(skrivebeskyttet_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(skrivebeskyttet_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets
                        nlohmann_json::nlohmann_json)

  tarvo_add_e2e(skrivebeskyttet_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/skrivebeskyttet_e2e.cpp
    DEFINES TARVO_SKRIVEBESKYTTET_KJORING="$<TARGET_FILE:skrivebeskyttet_kjoring>"
    DEPENDS skrivebeskyttet_kjoring)
endif()
