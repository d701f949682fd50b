# Writes the demo update channel: Velquist_ver.ini (the announced version, then one file per line, CR LF
# between lines and none after the last) and copies of the listed files from the program folder.
#   cmake -DPROGRAM_DIR=... -DCHANNEL_DIR=... -DVERSION=... -DCLIENT_NAME=... -P MakeUpdateChannel.cmake
set(entries "${CLIENT_NAME}" "Skin/default/Skin.ini")
file(REMOVE_RECURSE "${CHANNEL_DIR}")
file(MAKE_DIRECTORY "${CHANNEL_DIR}")
set(list "${VERSION}")
foreach(entry IN LISTS entries)
    string(APPEND list "\r\n${entry}")
    if(EXISTS "${PROGRAM_DIR}/${entry}")
        get_filename_component(folder "${CHANNEL_DIR}/${entry}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${PROGRAM_DIR}/${entry}" "${CHANNEL_DIR}/${entry}")
    else()
        message(WARNING "update channel: ${PROGRAM_DIR}/${entry} is missing")
    endif()
endforeach()
file(WRITE "${CHANNEL_DIR}/Velquist_ver.ini" "${list}")
