# The fuzz build: every library is instrumented for libFuzzer and built with AddressSanitizer
# and UndefinedBehaviorSanitizer; only the fuzz programs link libFuzzer's own main
# (kurofel_fuzz_targets in Kurofel.cmake).

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR
        "KUROFEL_BUILD_FUZZ needs clang, whose libFuzzer the fuzz programs link; this build "
        "folder uses ${CMAKE_CXX_COMPILER_ID} (${CMAKE_CXX_COMPILER}). Configure a fresh "
        "folder with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++, as scripts/fuzz-build does.")
endif()

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] KUROFEL_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT KUROFEL_HAVE_LIBFUZZER)
    message(FATAL_ERROR
        "KUROFEL_BUILD_FUZZ: ${CMAKE_CXX_COMPILER} cannot link a program with -fsanitize=fuzzer; "
        "install clang's runtime libraries (libclang-rt-<version>-dev).")
endif()

# Write the core sources' text as CP932 escapes (kurofel_escaped_sources).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(KUROFEL_ICONV iconv REQUIRED)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
