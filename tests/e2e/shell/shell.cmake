# The platform layer's Qt backend end to end: real Qt WebEngine under Xvfb, a remote page from 127.0.0.1.
if(TARGET tarvo_shell_qt)
  # One process, one engine: the test runs as a whole under its own X server.
  tarvo_add_e2e(shell_e2e TIMEOUT 180 SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_backend_e2e.cpp
    LIBS tarvo_shell_qt GTest::gmock)
endif()
if(TARGET tarvo_shell_qt)
  # An answer goes to the document that made its call, also across a reload.
  tarvo_add_e2e(shell_dokument_svar_e2e TIMEOUT 120 SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_dokument_svar_e2e.cpp
    LIBS tarvo_shell_qt nlohmann_json::nlohmann_json)
endif()
if(TARGET tarvo_shell_qt)
  # A view that its address hook closes does nothing more, whatever takes its place.
  tarvo_add_e2e(lukket_i_kroken_e2e TIMEOUT 120 SOURCES ${CMAKE_CURRENT_LIST_DIR}/lukket_i_kroken_e2e.cpp
    LIBS tarvo_shell_qt)
endif()
