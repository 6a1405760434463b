# The browser's own executable started as root without QTWEBENGINE_DISABLE_SANDBOX, as `bash scripts/run.sh`
# starts it in a container: it must say why the sandbox is off and come up. Skipped for an ordinary user.
find_program(TARVO_XDOTOOL xdotool)
if(TARVO_XDOTOOL AND TARGET tarvonett)
  tarvo_add_e2e(root_start_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/root_start_e2e.cpp
    DEFINES TARVO_TARVONETT="$<TARGET_FILE:tarvonett>" TARVO_XDOTOOL="${TARVO_XDOTOOL}"
    DEPENDS tarvonett)
endif()
