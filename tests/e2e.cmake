# End-to-end tests of the built show (scripts in tests/e2e/).
find_package(X11 REQUIRED)
add_executable(x11_close_window ${CMAKE_CURRENT_SOURCE_DIR}/e2e/x11_close_window.c)
target_link_libraries(x11_close_window PRIVATE X11::X11)
add_dependencies(zavudoze_tests x11_close_window zavudoze)

foreach(case escape close dialog-exit dialog-run missing-music missing-module invalid-module
             capture-deterministic video video-deterministic benchmark
             video-without-ffmpeg signal-int signal-term missing-mesh dialog-signal-int
             dialog-signal-term second-signal worker-threads)
    add_test(NAME e2e.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/show_e2e.sh ${case} $<TARGET_FILE:zavudoze>
                     $<TARGET_FILE:x11_close_window>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(e2e.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK x_display)
endforeach()
# `make run` counts the show's own ways out as success and fails on any other status.
add_test(NAME make-run-statuses
         COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/run_show_statuses.sh
                 ${CMAKE_SOURCE_DIR}/scripts/run_show.sh)
set_tests_properties(make-run-statuses PROPERTIES TIMEOUT 30)
