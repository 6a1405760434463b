# The bookmark database on a generated 5,000-bookmark file: search, add, open.
if(TARGET tarvo_program)
  add_executable(bookmark_bench ${CMAKE_CURRENT_LIST_DIR}/bookmark_bench.cpp)
  target_link_libraries(bookmark_bench PRIVATE tarvo_program tarvo_shell_headless benchmark::benchmark)
endif()
