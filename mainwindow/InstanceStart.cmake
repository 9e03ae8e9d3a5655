# The small program the instance tests start as real processes.
if(TARGET mainwindow_tests)
    add_executable(instance_child ${CMAKE_CURRENT_LIST_DIR}/tests/helpers/instance_child.cpp)
    target_link_libraries(instance_child PRIVATE kurofel_mainwindow)
    kurofel_core_target(instance_child)
    add_dependencies(mainwindow_tests instance_child)
    target_compile_definitions(mainwindow_tests PRIVATE
        KUROFEL_INSTANCE_CHILD="$<TARGET_FILE:instance_child>")
endif()
