# The stand-in plug-in that the launcher tests start as a real program and as a
# script's interpreter.
if(KUROFEL_BUILD_TESTS AND TARGET settings_tests)
    add_executable(kurofel_plugin_recorder
        ${CMAKE_CURRENT_LIST_DIR}/tests/helpers/kurofel_plugin_recorder.cpp)
    kurofel_core_target(kurofel_plugin_recorder)
    add_dependencies(settings_tests kurofel_plugin_recorder)
    target_compile_definitions(settings_tests PRIVATE
        KUROFEL_PLUGIN_RECORDER="$<TARGET_FILE:kurofel_plugin_recorder>")
endif()
