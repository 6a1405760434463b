# The engine build in fresh processes (a program, not a Google Benchmark: the program builds its engine once
# per process, so it measures several processes of its own): `engine_build_bench [runs]`.
if(TARGET tarvo_adblock AND TARGET tarvo_embedded_data)
  add_executable(engine_build_bench ${CMAKE_CURRENT_LIST_DIR}/engine_build_bench.cpp)
  target_link_libraries(engine_build_bench PRIVATE tarvo_adblock tarvo_embedded_data)
endif()
