# The libraries of both programs, described once. The project's build includes this file, and
# so does the fuzz build (tests/fuzz), each after setting its own compile options. QV_ROOT is
# the top of the source tree. A new library is one more block like these.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINFO REQUIRED IMPORTED_TARGET tinfo)
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)

# What both programs need, on the standard library and POSIX alone.
file(GLOB QV_COMMON_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/common/*.cpp)
add_library(qv_common STATIC ${QV_COMMON_SOURCES})
target_include_directories(qv_common PUBLIC ${QV_ROOT})

# The layer in place of the PC's BIOS and DOS, over terminfo.
file(GLOB QV_PLATFORM_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/platform/*.cpp)
add_library(qv_platform STATIC ${QV_PLATFORM_SOURCES})
target_include_directories(qv_platform PUBLIC ${QV_ROOT})
target_link_libraries(qv_platform PUBLIC qv_common PkgConfig::TINFO)

# The menu shell's own code: screen, shell and help.
file(GLOB QV_SYSTEM_SOURCES CONFIGURE_DEPENDS
     ${QV_ROOT}/screen/*.cpp ${QV_ROOT}/shell/*.cpp ${QV_ROOT}/help/*.cpp)
list(REMOVE_ITEM QV_SYSTEM_SOURCES ${QV_ROOT}/shell/main.cpp)
add_library(qv_system STATIC ${QV_SYSTEM_SOURCES})
target_link_libraries(qv_system PUBLIC qv_platform)

# The worker's functions; libedit edits the lines its questions read.
file(GLOB QV_WORKER_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/worker/*.cpp)
list(REMOVE_ITEM QV_WORKER_SOURCES ${QV_ROOT}/worker/main.cpp)
add_library(qv_worker STATIC ${QV_WORKER_SOURCES})
target_include_directories(qv_worker PUBLIC ${QV_ROOT})
# what it shares with the menu shell, and nothing of the screen; terminfo for the marks of
# a paste at its prompts
target_link_libraries(qv_worker PUBLIC qv_common PkgConfig::LIBEDIT PkgConfig::TINFO)
