# Pages' requests for new windows in the whole program on the Qt backend under Xvfb, pages from 127.0.0.1:
# a script without the user's click opens nothing, a real click of the X pointer (xdotool) opens one tab.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvo_program AND TARGET tarvo_shell_qt AND TARGET tarvo_ui_assets)
  tarvo_add_e2e(nye_vinduer_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/nye_vinduer_e2e.cpp
    LIBS tarvo_program tarvo_shell_qt tarvo_ui_assets TIMEOUT 200
    DEFINES TARVO_XDOTOOL="${TARVO_XDOTOOL}")
endif()
