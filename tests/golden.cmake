# The whole show against its golden frames (tests/golden/, tests/e2e/golden_e2e.sh);
# `make golden` stores new ones after an intended change of the pictures.
add_executable(golden_compare ${CMAKE_CURRENT_SOURCE_DIR}/e2e/golden_compare.cpp)
target_link_libraries(golden_compare PRIVATE PkgConfig::PNG)
add_dependencies(zavudoze_tests golden_compare)
add_test(NAME golden
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/golden_e2e.sh check $<TARGET_FILE:zavudoze>
                 $<TARGET_FILE:golden_compare> ${CMAKE_CURRENT_SOURCE_DIR}/golden
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(golden PROPERTIES TIMEOUT 900)
