# fuzz_session_fil: one session-file text through the session reader.
add_executable(fuzz_session_fil ${CMAKE_CURRENT_LIST_DIR}/session_fil.cpp)
target_link_libraries(fuzz_session_fil PRIVATE tarvo_program)
target_compile_options(fuzz_session_fil PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_session_fil PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_session_fil PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
