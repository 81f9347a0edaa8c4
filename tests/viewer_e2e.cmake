# End-to-end tests of the viewer's keys and window (under X) and of the installed program
# and its Debian package (tests/e2e/viewer_e2e.sh).
foreach(case pause noise-flash seek resize info-line fullscreen install package)
    add_test(NAME e2e.viewer-${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/viewer_e2e.sh ${case}
                     $<TARGET_FILE:zavudoze> ${CMAKE_BINARY_DIR}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(e2e.viewer-${case} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endforeach()
# The window cases share the one display with the other end-to-end tests.
set_tests_properties(e2e.viewer-pause e2e.viewer-noise-flash e2e.viewer-seek e2e.viewer-resize e2e.viewer-info-line
                     PROPERTIES RESOURCE_LOCK x_display)
