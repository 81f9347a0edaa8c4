# A clip is the show, from any start and at any frame rate (tests/e2e/capture_starts_e2e.sh);
# no X display needed.
add_test(NAME capture_starts
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/capture_starts_e2e.sh $<TARGET_FILE:zavudoze>
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(capture_starts PROPERTIES TIMEOUT 1200)
