# The private sound server of the tests of the sound output, the mixer and
# the players, and of the benchmarks of the sound roads (pulse_daemon.h).
# testing/CMakeLists.txt includes this; bench/CMakeLists.txt does too when
# the tests are not built, so that scripts/bench runs those benchmarks.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PULSE_TESTING REQUIRED IMPORTED_TARGET libpulse)
find_package(Threads REQUIRED)
add_library(corvala_pulse_daemon STATIC ${CMAKE_CURRENT_LIST_DIR}/pulse_daemon.cpp)
target_include_directories(corvala_pulse_daemon PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvala_pulse_daemon PRIVATE PkgConfig::PULSE_TESTING Threads::Threads)
