# fuzz_innstillinger_fil: one settings-file text through the settings reader.
add_executable(fuzz_innstillinger_fil ${CMAKE_CURRENT_LIST_DIR}/innstillinger_fil.cpp)
target_link_libraries(fuzz_innstillinger_fil PRIVATE tarvo_program)
target_compile_options(fuzz_innstillinger_fil PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_innstillinger_fil PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_innstillinger_fil PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
