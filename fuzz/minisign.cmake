# fuzz_minisign: outside text through the minisign key and signature readers and the signature check.
add_executable(fuzz_minisign ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp ${PROJECT_SOURCE_DIR}/shell/core/minisign.cpp)
target_include_directories(fuzz_minisign PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_minisign PRIVATE PkgConfig::SODIUM)
target_compile_options(fuzz_minisign PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_minisign PRIVATE -fsanitize=fuzzer,address,undefined)
set_target_properties(fuzz_minisign PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
