# Build helpers shared by every folder.

set(KUROFEL_WARNINGS -Wall -Wextra)
# The test build and CI's Release build treat every warning as an error, so none can pile up
# unseen.
option(KUROFEL_WERROR "Treat compiler warnings as errors" OFF)
if(KUROFEL_WERROR)
    list(APPEND KUROFEL_WARNINGS -Werror)
endif()

# kurofel_version_info(): the version note every program carries.
include(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cmake OPTIONAL)

# A "core" library holds the program logic: it is Qt-free and its narrow string
# literals are compiled to CP932, so a literal in the source already holds the
# bytes the system shows and writes. Widget libraries (ui/) stay UTF-8.
# libstdc++'s <chrono> holds a literal (the micro sign) that CP932 lacks, so core
# sources never include it: <thread> brings durations and clocks, POSIX the rest.
function(kurofel_core_target target)
    if(KUROFEL_BUILD_FUZZ)
        kurofel_escaped_sources(${target})
        target_compile_options(${target} PRIVATE ${KUROFEL_WARNINGS})
    else()
        target_compile_options(${target} PRIVATE ${KUROFEL_WARNINGS} -fexec-charset=CP932)
    endif()
endfunction()

# The fuzz build is clang's, which has no execution charset but UTF-8: a core target compiles
# copies of its .cpp files whose non-ASCII text is written as CP932 byte escapes
# (cmake/cp932_source.py), so its literals hold the same bytes as in every other build.
function(kurofel_escaped_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(converter ${PROJECT_SOURCE_DIR}/cmake/cp932_source.py)
    set(compiled)
    foreach(source ${sources})
        if(NOT source MATCHES "\\.cpp$")
            list(APPEND compiled ${source})
            continue()
        endif()
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        set(copy ${PROJECT_BINARY_DIR}/cp932/${relative})
        add_custom_command(OUTPUT ${copy}
            COMMAND Python3::Interpreter ${converter} ${KUROFEL_ICONV} ${source} ${copy}
            DEPENDS ${source} ${converter}
            VERBATIM)
        list(APPEND compiled ${copy})
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${compiled})
endfunction()

function(kurofel_ui_target target)
    target_compile_options(${target} PRIVATE ${KUROFEL_WARNINGS})
endfunction()

# kurofel_core_library(name SOURCES ... [DEPS ...]) -> static library kurofel_<name>
function(kurofel_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(kurofel_${name} STATIC ${ARG_SOURCES})
    target_include_directories(kurofel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(kurofel_${name} PUBLIC ${ARG_DEPS})
    kurofel_core_target(kurofel_${name})
endfunction()

# kurofel_core_test(name SOURCES ... DEPS ...): a GoogleTest program whose
# sources are core sources (CP932 literals), discovered by CTest. Each test carries the
# program's name as its label, so that `ctest -L` runs one program's tests.
function(kurofel_core_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kurofel_test_support GTest::gtest GTest::gmock kurofel_test_main)
    kurofel_core_target(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()

# kurofel_ui_library(name SOURCES ... [DEPS ...]) -> static library kurofel_<name>:
# Qt widgets, UTF-8 literals, moc run on its headers.
function(kurofel_ui_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(kurofel_${name} STATIC ${ARG_SOURCES})
    set_target_properties(kurofel_${name} PROPERTIES AUTOMOC ON)
    target_include_directories(kurofel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(kurofel_${name} PUBLIC ${ARG_DEPS} Qt6::Widgets)
    kurofel_ui_target(kurofel_${name})
endfunction()

# kurofel_ui_test(name SOURCES ... DEPS ...): a GoogleTest program for widgets;
# its main makes the QApplication (offscreen platform).
function(kurofel_ui_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kurofel_test_support_ui GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test)
    kurofel_ui_target(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()

# kurofel_fuzz_targets(DEPS ...): with KUROFEL_BUILD_FUZZ, one libFuzzer program for each
# fuzz/<name>_fuzz.cpp of the calling folder, named <name>_fuzz and linked with DEPS.
function(kurofel_fuzz_targets)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    if(NOT KUROFEL_BUILD_FUZZ)
        return()
    endif()
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
    foreach(source ${fuzz_sources})
        get_filename_component(name ${source} NAME_WE)
        add_executable(${name} ${source})
        target_link_libraries(${name} PRIVATE ${ARG_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        kurofel_core_target(${name})
    endforeach()
endfunction()
