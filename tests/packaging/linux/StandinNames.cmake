# An installer of the stand-in test build says so in its file name, whichever way it is made: the Debian
# package of a build configured with the stand-in (cpack, as the README and the package test run it), and
# a Windows setup asked of packaging/windows/MakeSetup.cmake directly (cmake/WindowsSetup.cmake names the
# setup of a Windows build; its test checks the name of the setup it installs).
#   cmake -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -P StandinNames.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

# The Debian package: the name cpack gives it in a stand-in build.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK}/standin-build" -G "${GENERATOR}"
                        -DCMAKE_BUILD_TYPE=Release -DVELQUIST_PAGE_ENGINE=standin
                OUTPUT_FILE "${WORK}/configure.log" ERROR_FILE "${WORK}/configure.log" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(READ "${WORK}/configure.log" log)
    message(FATAL_ERROR "the stand-in build did not configure:\n${log}")
endif()
file(STRINGS "${WORK}/standin-build/CMakeCache.txt" version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" version "${version}")
include("${WORK}/standin-build/CPackConfig.cmake")
if(NOT CPACK_DEBIAN_FILE_NAME MATCHES "^velquist_${version}_[a-z0-9]+-standin\\.deb$")
    string(APPEND failures "  the stand-in build's Debian package is named '${CPACK_DEBIAN_FILE_NAME}'\n")
endif()

# The Windows setup: MakeSetup.cmake refuses a stand-in setup whose name lacks it before anything else, and
# takes one that has it (which then stops at the missing program folder).
set(cases
    "stand-in without standin in its name|ON|Velquist-Setup-1.2.3.4.exe|carries standin in its name"
    "stand-in with standin in its name|ON|Velquist-Setup-1.2.3.4-standin.exe|has no Velquist.exe"
    "a shipped setup|OFF|Velquist-Setup-1.2.3.4.exe|has no Velquist.exe")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 standin)
    list(GET fields 2 outfile)
    list(GET fields 3 expected)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DPROGRAM_DIR=${WORK}/no-program" "-DWORK_DIR=${WORK}/setup"
                            "-DOUTFILE=${WORK}/${outfile}" -DVERSION=1.2.3.4 -DMAKENSIS=makensis
                            -DSTOP_HELPER=none -DICON=none "-DSTANDIN=${standin}"
                            -P "${SOURCE_DIR}/packaging/windows/MakeSetup.cmake"
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    # CMake wraps its messages.
    string(REGEX REPLACE "[ \n]+" " " out "${out}")
    string(FIND "${out}" "${expected}" found)
    if(status EQUAL 0 OR found EQUAL -1)
        string(APPEND failures "  ${name}: MakeSetup.cmake ended with ${status}, not saying '${expected}':\n${out}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "stand-in installers not named so:\n${failures}")
endif()
message(STATUS "stand-in installers are named so: ${CPACK_DEBIAN_FILE_NAME}, Velquist-Setup-<version>-standin.exe")
