# Authenticode signatures of what Windows runs: Velquist.exe, update.exe, the setup's helper, the uninstaller
# and the setup itself, signed by osslsigncode with SHA-256 digests. The key is in a PKCS#12 file or on a
# PKCS#11 token (a hardware token or a cloud HSM):
#   VELQUIST_CODESIGN_PKCS12         the PKCS#12 file (certificate chain and key)
#   VELQUIST_CODESIGN_PKCS11_MODULE  or the token's PKCS#11 module, with
#   VELQUIST_CODESIGN_KEY_ID         the key on the token (a pkcs11: URI or its ID)
#   VELQUIST_CODESIGN_CERT           the certificate chain: a PEM file, or a pkcs11: URI on the token
#   VELQUIST_CODESIGN_PASSWORD_FILE  the PKCS#12 file's password or the token's PIN, on its first line
#   VELQUIST_CODESIGN_TIMESTAMP_URL  an RFC 3161 timestamp server (optional)
# The password stays in its file: osslsigncode reads it from there, never from a command line.
#
# velquist_codesign(<target>) signs the target's executable after each link, so that the program folder,
# and so the update channel made of it, holds signed executables; the setup signs its stripped copies, the
# uninstaller and itself (packaging/windows/MakeSetup.cmake). VELQUIST_CODESIGN_CONFIG names the settings'
# file that cmake/SignFile.cmake reads, empty when nothing is signed.
set(VELQUIST_CODESIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file of the Windows code-signing certificate and key")
set(VELQUIST_CODESIGN_PASSWORD_FILE "" CACHE FILEPATH
    "File whose first line is the PKCS#12 file's password or the PKCS#11 token's PIN")
set(VELQUIST_CODESIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token that holds the signing key")
set(VELQUIST_CODESIGN_KEY_ID "" CACHE STRING "The signing key on the PKCS#11 token (pkcs11: URI or key ID)")
set(VELQUIST_CODESIGN_CERT "" CACHE STRING
    "The code-signing certificate chain for a key on a token: PEM file or pkcs11: URI")
set(VELQUIST_CODESIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures (optional)")

set(VELQUIST_CODESIGN_CONFIG "")
set(_vq_codesign_script "${CMAKE_CURRENT_LIST_DIR}/SignFile.cmake")

# Writes the settings' file cmake/SignFile.cmake reads: names of files and of the key, never the password.
#   velquist_write_codesign_config(<file> [PKCS12 f] [PASSWORD_FILE f] [PKCS11_MODULE f] [KEY_ID id] [CERT c]
#                                  [TIMESTAMP_URL url])
function(velquist_write_codesign_config config)
    set(options PKCS12 PASSWORD_FILE PKCS11_MODULE KEY_ID CERT TIMESTAMP_URL)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "${options}" "")
    find_program(VQ_OSSLSIGNCODE osslsigncode)
    set(program "${VQ_OSSLSIGNCODE}")
    if(NOT program)
        set(program osslsigncode)
    endif()
    set(text "# Written by cmake/CodeSigning.cmake.\n")
    foreach(option IN LISTS options)
        string(APPEND text "set(VELQUIST_CODESIGN_${option} [==[${arg_${option}}]==])\n")
    endforeach()
    string(APPEND text "set(OSSLSIGNCODE [==[${program}]==])\n")
    string(APPEND text "set(DESCRIPTION [==[${VELQUIST_PRODUCT_NAME}]==])\n")
    # Rewritten only when it changes: the setup is made again when it does.
    file(WRITE "${config}.new" "${text}")
    configure_file("${config}.new" "${config}" COPYONLY)
    file(REMOVE "${config}.new")
endfunction()

function(_velquist_codesign_setup)
    if(NOT WIN32)
        return()
    endif()
    set(pkcs12 "${VELQUIST_CODESIGN_PKCS12}")
    set(module "${VELQUIST_CODESIGN_PKCS11_MODULE}")
    if(pkcs12 STREQUAL "" AND module STREQUAL "")
        foreach(option KEY_ID CERT PASSWORD_FILE TIMESTAMP_URL)
            if(NOT VELQUIST_CODESIGN_${option} STREQUAL "")
                message(FATAL_ERROR "VELQUIST_CODESIGN_${option} is set, but no key: set "
                                    "VELQUIST_CODESIGN_PKCS12 or VELQUIST_CODESIGN_PKCS11_MODULE")
            endif()
        endforeach()
        message(STATUS "Code signing: off (no VELQUIST_CODESIGN_PKCS12 or VELQUIST_CODESIGN_PKCS11_MODULE); "
                       "the Windows executables, the uninstaller and the setup are not signed")
        return()
    endif()
    if(NOT pkcs12 STREQUAL "" AND NOT module STREQUAL "")
        message(FATAL_ERROR "VELQUIST_CODESIGN_PKCS12 and VELQUIST_CODESIGN_PKCS11_MODULE are both set: "
                            "the key is in a file or on a token, not both")
    endif()
    set(required)
    if(NOT pkcs12 STREQUAL "")
        set(mode pkcs12)
        list(APPEND required PKCS12 PASSWORD_FILE)
        foreach(option KEY_ID CERT)
            if(NOT VELQUIST_CODESIGN_${option} STREQUAL "")
                message(FATAL_ERROR "VELQUIST_CODESIGN_${option} belongs to a key on a token "
                                    "(VELQUIST_CODESIGN_PKCS11_MODULE); the PKCS#12 file holds both")
            endif()
        endforeach()
    else()
        set(mode pkcs11)
        list(APPEND required PKCS11_MODULE KEY_ID CERT)
    endif()
    foreach(option IN LISTS required)
        if(VELQUIST_CODESIGN_${option} STREQUAL "")
            message(FATAL_ERROR "Code signing with a key in ${mode} needs VELQUIST_CODESIGN_${option}")
        endif()
    endforeach()
    foreach(option PKCS12 PASSWORD_FILE PKCS11_MODULE)
        if(NOT VELQUIST_CODESIGN_${option} STREQUAL "" AND NOT EXISTS "${VELQUIST_CODESIGN_${option}}")
            message(FATAL_ERROR "VELQUIST_CODESIGN_${option}: there is no ${VELQUIST_CODESIGN_${option}}")
        endif()
    endforeach()
    if(mode STREQUAL "pkcs11" AND NOT VELQUIST_CODESIGN_CERT MATCHES "^pkcs11:"
       AND NOT EXISTS "${VELQUIST_CODESIGN_CERT}")
        message(FATAL_ERROR "VELQUIST_CODESIGN_CERT: there is no ${VELQUIST_CODESIGN_CERT} (a PEM file or a "
                            "pkcs11: URI)")
    endif()
    if(NOT VELQUIST_CODESIGN_TIMESTAMP_URL STREQUAL "" AND NOT VELQUIST_CODESIGN_TIMESTAMP_URL MATCHES "^https?://")
        message(FATAL_ERROR "VELQUIST_CODESIGN_TIMESTAMP_URL is no http(s) address: "
                            "'${VELQUIST_CODESIGN_TIMESTAMP_URL}'")
    endif()
    find_program(VQ_OSSLSIGNCODE osslsigncode)
    if(NOT VQ_OSSLSIGNCODE)
        message(FATAL_ERROR "osslsigncode is missing: code signing needs it (Debian: osslsigncode, which "
                            "scripts/install-deps installs)")
    endif()
    set(config "${CMAKE_BINARY_DIR}/codesign/codesign.cmake")
    velquist_write_codesign_config("${config}" PKCS12 "${pkcs12}"
        PASSWORD_FILE "${VELQUIST_CODESIGN_PASSWORD_FILE}" PKCS11_MODULE "${module}"
        KEY_ID "${VELQUIST_CODESIGN_KEY_ID}" CERT "${VELQUIST_CODESIGN_CERT}"
        TIMESTAMP_URL "${VELQUIST_CODESIGN_TIMESTAMP_URL}")
    set(VELQUIST_CODESIGN_CONFIG "${config}" PARENT_SCOPE)
    set(timestamp "")
    if(NOT VELQUIST_CODESIGN_TIMESTAMP_URL STREQUAL "")
        set(timestamp ", timestamped by ${VELQUIST_CODESIGN_TIMESTAMP_URL}")
    endif()
    message(STATUS "Code signing: on (key in ${mode}), SHA-256 digests${timestamp}")
endfunction()
_velquist_codesign_setup()

# Signs the target's executable after each link, where it is built.
function(velquist_codesign target)
    if(VELQUIST_CODESIGN_CONFIG STREQUAL "")
        return()
    endif()
    # Another key or server in the settings links and signs again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VELQUIST_CODESIGN_CONFIG}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DCODESIGN_CONFIG=${VELQUIST_CODESIGN_CONFIG}" "-DFILE=$<TARGET_FILE:${target}>"
                -P "${_vq_codesign_script}"
        COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
        VERBATIM)
endfunction()
