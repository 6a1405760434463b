# The shield end to end on Qt WebEngine under Xvfb: fixture pages on 127.0.0.1, the same server as the web
# engine's HTTP proxy for ad hosts.
if(TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  add_executable(shield_kjoring ${CMAKE_CURRENT_LIST_DIR}/shield_kjoring.cpp)
  target_link_libraries(shield_kjoring PRIVATE tarvo_program tarvo_shell_qt tarvo_ui_assets)

  add_executable(shield_e2e ${CMAKE_CURRENT_LIST_DIR}/shield_e2e.cpp)
  target_include_directories(shield_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(shield_e2e PRIVATE TARVO_SHIELD_KJORING="$<TARGET_FILE:shield_kjoring>")
  find_library(TARVO_HTTPLIB_LIB cpp-httplib REQUIRED)
  target_link_libraries(shield_e2e PRIVATE GTest::gtest GTest::gtest_main Threads::Threads ${TARVO_HTTPLIB_LIB})
  add_dependencies(shield_e2e shield_kjoring)
  add_test(NAME shield_e2e COMMAND shield_e2e)
  set_tests_properties(shield_e2e PROPERTIES LABELS e2e TIMEOUT 300)
endif()
