# Offline captures at several frame rates (scripts in tests/e2e/); no X display needed.
foreach(case cube-grid cauliflower light-trails metaball pool-into-tunnel)
    add_test(NAME frame_rate.${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/frame_rate_e2e.sh ${case} $<TARGET_FILE:zavudoze>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(frame_rate.${case} PROPERTIES TIMEOUT 300)
endforeach()
