# fuzz_kommando_kall: a command name and its payload as a page call through the shell to the router's wrappers.
add_executable(fuzz_kommando_kall ${CMAKE_CURRENT_LIST_DIR}/kommando_kall.cpp)
target_link_libraries(fuzz_kommando_kall PRIVATE tarvo_program tarvo_shell_headless)
target_compile_options(fuzz_kommando_kall PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_kommando_kall PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_kommando_kall PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
