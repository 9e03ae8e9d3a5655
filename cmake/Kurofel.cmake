# Build helpers shared by every folder.

set(KUROFEL_WARNINGS -Wall -Wextra)
# The test build treats every warning as an error, so none can pile up unseen. GCC 12 reports
# -Wrestrict on std::string operations that cannot overlap (inlined libstdc++ code), which no
# source change avoids.
option(KUROFEL_WERROR "Treat compiler warnings as errors" OFF)
if(KUROFEL_WERROR)
    list(APPEND KUROFEL_WARNINGS -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND KUROFEL_WARNINGS -Wno-restrict)
    endif()
endif()

# kurofel_version_info(): the version note every program carries.
include(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.cmake OPTIONAL)

# A "core" library holds the program logic: it is Qt-free and its narrow string
# literals are compiled to CP932, so a literal in the source already holds the
# bytes the system shows and writes. Widget libraries (ui/) stay UTF-8.
# libstdc++'s <chrono> holds a literal (the micro sign) that CP932 lacks, so core
# sources never include it: <thread> brings durations and clocks, POSIX the rest.
function(kurofel_core_target target)
    target_compile_options(${target} PRIVATE ${KUROFEL_WARNINGS} -fexec-charset=CP932)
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
# sources are core sources (CP932 literals), discovered by CTest.
function(kurofel_core_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kurofel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    kurofel_core_target(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
