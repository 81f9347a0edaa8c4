# The heard clock against a recording of a real sound server (tests/e2e/heard_clock_e2e.sh).
add_executable(heard_clock_probe ${CMAKE_CURRENT_SOURCE_DIR}/e2e/heard_clock_probe.cpp)
target_link_libraries(heard_clock_probe PRIVATE zavudoze_lib)
add_dependencies(zavudoze_tests heard_clock_probe)
add_test(NAME e2e.heard-clock
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/heard_clock_e2e.sh $<TARGET_FILE:zavudoze>
                 $<TARGET_FILE:heard_clock_probe>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
# Alone: the measurement is of wall-clock timing, and it needs the X display.
set_tests_properties(e2e.heard-clock PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                     RESOURCE_LOCK x_display)
# The dropout finder the page's sound measurement uses (tests/web/show/heard_clock_web.sh)
# finds faults planted in a recording made from the music, and nothing else.
add_test(NAME HeardClockProbe.FindsPlantedDropouts
         COMMAND $<TARGET_FILE:heard_clock_probe> dropouts-selftest
                 datas/Raz_udiv00ev_-_zavudoze.ogg
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(HeardClockProbe.FindsPlantedDropouts PROPERTIES TIMEOUT 60)
# After a seek, the sound recorded is the music sought (the same sound server and recording).
add_test(NAME e2e.heard-seek
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/heard_clock_e2e.sh $<TARGET_FILE:zavudoze>
                 $<TARGET_FILE:heard_clock_probe> seek
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.heard-seek PROPERTIES TIMEOUT 240 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                     RESOURCE_LOCK x_display)

# After the music has played out, Space, Home, Space plays it again
# (tests/e2e/replay_after_end_e2e.sh): its own sound server, the X display.
add_test(NAME e2e.replay-after-end
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/replay_after_end_e2e.sh $<TARGET_FILE:zavudoze>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.replay-after-end PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
                     RUN_SERIAL TRUE RESOURCE_LOCK x_display)
