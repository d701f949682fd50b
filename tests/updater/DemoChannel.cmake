# The demo channel as the build published it: the next version on the list's first line, the client among
# the listed files, the release's notes, and the client's patch from the build's own copy in the index.
#   cmake -DCHANNEL=<update-channel folder> -DVERSION=<VELQUIST_DEMO_VERSION> -DCLIENT=<client's file name>
#         -P DemoChannel.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${CHANNEL}/Velquist_ver.ini" list)
string(REGEX REPLACE "\r?\n" ";" lines "${list}")
list(GET lines 0 version)
if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "the demo channel offers '${version}', not ${VERSION}")
endif()
if(NOT CLIENT IN_LIST lines)
    message(FATAL_ERROR "the demo channel does not list ${CLIENT}: ${list}")
endif()
file(READ "${CHANNEL}/Velquist_ver.notes" notes)
if(NOT notes MATCHES "^velquist-notes 1\nnotes ${VERSION} [0-9]+\n")
    message(FATAL_ERROR "the demo channel has no notes of ${VERSION}:\n${notes}")
endif()
file(READ "${CHANNEL}/Velquist_ver.patches" patches)
if(NOT patches MATCHES "\npatch [0-9a-f]+ [0-9a-f]+ [0-9]+ [0-9a-f]+\n")
    message(FATAL_ERROR "the demo channel has no patch of its client:\n${patches}")
endif()
