# The small program the process tests start as a real child.
if(KUROFEL_BUILD_TESTS)
    add_executable(kurofel_test_child ${CMAKE_CURRENT_LIST_DIR}/tests/helpers/kurofel_test_child.cpp)
    target_link_libraries(kurofel_test_child PRIVATE kurofel_common)
    kurofel_core_target(kurofel_test_child)
    add_dependencies(common_tests kurofel_test_child)
    target_compile_definitions(common_tests PRIVATE
        KUROFEL_TEST_CHILD="$<TARGET_FILE:kurofel_test_child>")
endif()
