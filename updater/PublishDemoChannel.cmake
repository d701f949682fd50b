# Makes the demo update channel the way a portal's owner makes a real one, with velquist-channel: the
# build's program folder published as the current release, then the same folder with the client linked
# again one revision up (NEXT_CLIENT: the same code, the next version in its resources) published after it
# with a few lines of notes. The demo's updater is thus offered a newer version, with its notes, and
# fetches it as patches from the build's own files.
#   cmake -DTOOL=<velquist-channel> -DRUN=<emulator, "|" separated, or empty> -DPROGRAM_DIR=... -DNEXT_DIR=...
#         -DNEXT_CLIENT=... -DCLIENT_NAME=... -DCHANNEL_DIR=... -DNOTES=... [-DKEY=<key file>]
#         -P PublishDemoChannel.cmake
string(REPLACE "|" ";" RUN "${RUN}")
set(signing)
if(KEY)
    set(signing --key "${KEY}")
endif()

function(publish folder)
    execute_process(COMMAND ${RUN} "${TOOL}" publish --program-folder "${folder}" ${signing} ${ARGN}
                            "${CHANNEL_DIR}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "velquist-channel publish ${folder}: exit ${rc}\n${out}${err}")
    endif()
endfunction()

# Every build starts the channel afresh: its releases are this build's.
file(REMOVE_RECURSE "${CHANNEL_DIR}" "${NEXT_DIR}")
publish("${PROGRAM_DIR}")

# The next release: the program folder as it is, its client replaced by the next link. Settings and an
# updater's staging folder are never published, so they need no copy.
file(MAKE_DIRECTORY "${NEXT_DIR}")
file(GLOB items RELATIVE "${PROGRAM_DIR}" "${PROGRAM_DIR}/*")
foreach(item IN LISTS items)
    if(NOT item STREQUAL "config.ini" AND NOT item STREQUAL ".update-staging")
        file(COPY "${PROGRAM_DIR}/${item}" DESTINATION "${NEXT_DIR}")
    endif()
endforeach()
file(COPY_FILE "${NEXT_CLIENT}" "${NEXT_DIR}/${CLIENT_NAME}")
publish("${NEXT_DIR}" --notes "${NOTES}")
