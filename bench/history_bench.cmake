# The history database on a generated file of 100,000 visits over 5,000 hosts: recording a visit, listing
# with and without a search word, the figures.
if(TARGET tarvo_program)
  add_executable(history_bench ${CMAKE_CURRENT_LIST_DIR}/history_bench.cpp)
  target_link_libraries(history_bench PRIVATE tarvo_program benchmark::benchmark PkgConfig::SQLITE3)
endif()
