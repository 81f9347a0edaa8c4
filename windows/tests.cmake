# The test suite for Windows, run under wine: CTest starts every test through
# scripts/windows/wine_run.sh (CMAKE_CROSSCOMPILING_EMULATOR) in a wine prefix inside the
# build folder. One CTest test per GoogleTest suite: a wine process costs about 0.25 s to
# start, so one per test case would add minutes.
enable_testing()
set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ROOT}/scripts/windows/wine_run.sh)

find_library(LIB_GTEST NAMES libgtest.a PATHS ${DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(LIB_GTEST_MAIN NAMES libgtest_main.a PATHS ${DEPS}/lib NO_DEFAULT_PATH REQUIRED)
find_library(LIB_GMOCK NAMES libgmock.a PATHS ${DEPS}/lib NO_DEFAULT_PATH REQUIRED)

file(GLOB TEST_SOURCES CONFIGURE_DEPENDS ${ROOT}/tests/*_test.cpp)
file(GLOB TEST_SUPPORT CONFIGURE_DEPENDS ${ROOT}/tests/support/*.cpp)
# Tests of what only Linux has (FIFOs and other file kinds, fork and wait, resource limits,
# OpenAL Soft's drivers): their subjects have Windows counterparts tested here by the cases
# that do not depend on those calls, or none at all.
include(${CMAKE_CURRENT_SOURCE_DIR}/linux_only_tests.cmake)
foreach(file ${LINUX_ONLY_TESTS})
    list(REMOVE_ITEM TEST_SOURCES ${ROOT}/tests/${file})
endforeach()

add_executable(zavudoze_tests ${TEST_SOURCES} ${TEST_SUPPORT})
target_include_directories(zavudoze_tests PRIVATE ${ROOT}/tests)
target_link_libraries(zavudoze_tests PRIVATE zavudoze_lib ${LIB_GMOCK} ${LIB_GTEST_MAIN}
                                             ${LIB_GTEST} ${LIB_VORBISENC})
target_link_options(zavudoze_tests PRIVATE -static-libgcc -static-libstdc++)
target_compile_definitions(zavudoze_tests PRIVATE TEST_FIXTURES_DIR="${ROOT}/tests/fixtures"
                                                  TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(zavudoze_tests zavudoze) # datas/ beside it
add_custom_command(
    TARGET zavudoze_tests POST_BUILD
    COMMAND ${ROOT}/scripts/windows/runtime_dlls.sh $<TARGET_FILE:zavudoze_tests>
            $<TARGET_FILE_DIR:zavudoze_tests> ${ZAVUDOZE_DLL_SEARCH} > /dev/null
    VERBATIM)

# The suites, read from the sources: TEST(Suite, ...), TEST_F, TEST_P and the prefixes of
# INSTANTIATE_TEST_SUITE_P.
set(SUITES "")
foreach(file ${TEST_SOURCES})
    file(READ ${file} text)
    string(REGEX MATCHALL "TEST(_F|_P)?\\(([A-Za-z0-9_]+)," found "${text}")
    foreach(match ${found})
        string(REGEX REPLACE "TEST(_F|_P)?\\(([A-Za-z0-9_]+)," "\\2" suite "${match}")
        list(APPEND SUITES ${suite})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES SUITES)
# Wall-clock cases (RealTimeClock.*, RealTimeClock/RealTimeOutput.*) have a test of their own.
list(REMOVE_ITEM SUITES RealTimeOutput RealTimeClock)
set(ENVIRONMENT WINEPREFIX=${WINE_PREFIX_DIR} WINEDEBUG=-all GALLIUM_DRIVER=llvmpipe
                LIBGL_ALWAYS_SOFTWARE=1)

# The prefix is made by the build; during the run one wine server stays up for all the
# tests (wine processes starting together while their server starts can hang).
add_custom_command(
    OUTPUT ${WINE_PREFIX_DIR}/system.reg
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX_DIR}
            ${ROOT}/scripts/windows/wine_run.sh cmd /c exit
    COMMENT "Making the wine prefix for the tests"
    VERBATIM)
add_custom_target(wineprefix ALL DEPENDS ${WINE_PREFIX_DIR}/system.reg)
# The server, and the wine services the first program starts, outlive the command: their
# output must not hold CTest's pipe open, or the first test never ends.
add_test(NAME windows.wine-server-start
         COMMAND sh -c "{ wineserver -p && ${ROOT}/scripts/windows/wine_run.sh wineboot; } \
                        < /dev/null > /dev/null 2>&1")
add_test(NAME windows.wine-server-stop COMMAND sh -c "wineserver -k 2> /dev/null || true")
set_tests_properties(windows.wine-server-start PROPERTIES FIXTURES_SETUP wine
                                                          ENVIRONMENT "${ENVIRONMENT}")
set_tests_properties(windows.wine-server-stop PROPERTIES FIXTURES_CLEANUP wine
                                                         ENVIRONMENT "${ENVIRONMENT}")
foreach(suite ${SUITES})
    add_test(NAME windows.${suite}
             COMMAND zavudoze_tests --gtest_filter=${suite}.*:*/${suite}.*:-RealTimeClock*
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(windows.${suite} PROPERTIES TIMEOUT 300 ENVIRONMENT "${ENVIRONMENT}"
                                                        FIXTURES_REQUIRED wine)
endforeach()
# Wall-clock measurements run alone, so other tests' load does not skew them.
# The sound-device cases want a device; the test machine's wine has none without a sound
# server (Linux's OpenAL has its null device for them), so they run only on Linux.
add_test(NAME windows.RealTimeClock COMMAND zavudoze_tests --gtest_filter=RealTimeClock*:-*/Device
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(windows.RealTimeClock PROPERTIES RUN_SERIAL TRUE TIMEOUT 300
                                                      ENVIRONMENT "${ENVIRONMENT}"
                                                      FIXTURES_REQUIRED wine)

# Golden frames: the Linux build's comparer on the frames the Windows program captured.
set(ZAVUDOZE_WINE_GOLDEN_PERCENT 0.05 CACHE STRING "pixels a golden frame may change under wine")
add_test(NAME windows.golden
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/golden_wine.sh ${SHOW_UNDER_WINE}
                 ${NATIVE}/tests/golden_compare ${ROOT}/tests/golden ${ZAVUDOZE_WINE_GOLDEN_PERCENT}
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(windows.golden PROPERTIES TIMEOUT 900 ENVIRONMENT "${ENVIRONMENT}"
                                               FIXTURES_REQUIRED wine)

# The heard clock through wine's PulseAudio driver into a null sink, with the Linux build's
# probe and script, judged on its median (the Linux build: within 5 ms).
# Wine's QueryPerformanceCounter, and so the show's clock log, counts CLOCK_MONOTONIC_RAW,
# which parts from the recorder's CLOCK_MONOTONIC by tens of ppm of the machine's uptime
# (240 ms after three hours here): the recorder stamps in wine's clock.
# Wine's GetPosition is not the device's position: in every reading it equals the frames
# written less GetCurrentPadding, the frames wine has handed to PulseAudio, whose buffer and
# underruns it does not count, and it moves one period (10 ms) a run of wine's timer thread
# however late the run (44 ms after the last one: 10 ms), so it falls behind the sound while
# PulseAudio's buffer plays on. Measured
# here: on an idle machine -44.9, -45.2 and -48.7 ms; with three other sessions building
# (load 5-9) -4.0 to -151.8 ms, and without the raised scheduling group below down to
# -145.1 ms with most of the recording unalignable. The bound is wine's, not the show's: it
# still fails a clock that follows the frames written (200 ms of buffer ahead) or the wall
# clock instead of the sound.
# Wine's output also loses stretches of sound now and then, on an idle machine too (one CI
# run: 7 of 10 seconds of the recording matched no music, 9 glitches): such a recording
# measures nothing, and the case is played again, at most three times in all.
set(ZAVUDOZE_WINE_HEARD_MS 200) # median heard-clock error allowed under wine, ms
add_test(NAME windows.heard-clock
         COMMAND ${ROOT}/tests/e2e/heard_clock_e2e.sh ${SHOW_UNDER_WINE}
                 ${NATIVE}/tests/heard_clock_probe
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(windows.heard-clock PROPERTIES
    TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE FIXTURES_REQUIRED wine
    ENVIRONMENT
    "${ENVIRONMENT};HEARD_CLOCK_TOLERANCE_MS=${ZAVUDOZE_WINE_HEARD_MS};HEARD_CLOCK_STAMPS=raw;HEARD_CLOCK_PRIORITY=-10;HEARD_CLOCK_ATTEMPTS=3")

# --capture FILE.mp4 through a stand-in ffmpeg.exe made here, in a folder of its own (the
# show would find one beside itself before PATH's).
add_executable(stand_in_ffmpeg ${CMAKE_CURRENT_SOURCE_DIR}/stand_in_ffmpeg.cpp)
set_target_properties(stand_in_ffmpeg PROPERTIES OUTPUT_NAME ffmpeg
                                                 RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand-in)
target_link_options(stand_in_ffmpeg PRIVATE -static)
add_test(NAME windows.video-capture
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/video_wine.sh ${SHOW_UNDER_WINE}
                 ${CMAKE_BINARY_DIR}/stand-in
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(windows.video-capture PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
                                                      ENVIRONMENT "${ENVIRONMENT}"
                                                      FIXTURES_REQUIRED wine)
