# The shield end to end on Qt WebEngine under Xvfb: fixture pages on 127.0.0.1, the same server as the web
# engine's HTTP proxy for ad hosts.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(shield_kjoring ${CMAKE_CURRENT_LIST_DIR}/shield_kjoring.cpp)
  target_include_directories(shield_kjoring PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(shield_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)

  # The program runs under an X server of its own, which the test starts with the screen size it needs.
  tarvo_add_e2e(shield_e2e NO_XVFB TIMEOUT 300 SOURCES ${CMAKE_CURRENT_LIST_DIR}/shield_e2e.cpp
    DEFINES TARVO_SHIELD_KJORING="$<TARGET_FILE:shield_kjoring>"
    DEPENDS shield_kjoring)
endif()
