# Script mode: signs one Windows executable in place with osslsigncode (Authenticode, SHA-256 digests).
#   cmake -DCODESIGN_CONFIG=<settings> -DFILE=<executable> -P SignFile.cmake
# CODESIGN_CONFIG is the settings' file cmake/CodeSigning.cmake writes (or one like it): where the key is
# and, in VELQUIST_CODESIGN_PASSWORD_FILE, the file osslsigncode reads its password from. The file is
# replaced only by a complete signed copy; on a failure it is left as it was and the script fails.
cmake_minimum_required(VERSION 3.25)

foreach(required CODESIGN_CONFIG FILE)
    if("${${required}}" STREQUAL "")
        message(FATAL_ERROR "SignFile.cmake needs -D${required}=...")
    endif()
endforeach()
include("${CODESIGN_CONFIG}")
if(NOT EXISTS "${FILE}")
    message(FATAL_ERROR "Cannot sign ${FILE}: there is no such file")
endif()

# A pkcs11: URI separates its parts with ";", which a CMake list would split at.
foreach(option PKCS12 PASSWORD_FILE PKCS11_MODULE KEY_ID CERT TIMESTAMP_URL)
    string(REPLACE ";" "\\;" VELQUIST_CODESIGN_${option} "${VELQUIST_CODESIGN_${option}}")
endforeach()
set(command "${OSSLSIGNCODE}" sign -h sha256)
if(NOT VELQUIST_CODESIGN_PKCS12 STREQUAL "")
    list(APPEND command -pkcs12 "${VELQUIST_CODESIGN_PKCS12}")
else()
    list(APPEND command -pkcs11module "${VELQUIST_CODESIGN_PKCS11_MODULE}" -key "${VELQUIST_CODESIGN_KEY_ID}")
    if(VELQUIST_CODESIGN_CERT MATCHES "^pkcs11:")
        list(APPEND command -pkcs11cert "${VELQUIST_CODESIGN_CERT}")
    else()
        list(APPEND command -certs "${VELQUIST_CODESIGN_CERT}")
    endif()
endif()
if(NOT VELQUIST_CODESIGN_PASSWORD_FILE STREQUAL "")
    list(APPEND command -readpass "${VELQUIST_CODESIGN_PASSWORD_FILE}")
endif()
if(NOT DESCRIPTION STREQUAL "")
    list(APPEND command -n "${DESCRIPTION}")
endif()
if(NOT VELQUIST_CODESIGN_TIMESTAMP_URL STREQUAL "")
    list(APPEND command -ts "${VELQUIST_CODESIGN_TIMESTAMP_URL}")
endif()

set(signed "${FILE}.signing")
file(REMOVE "${signed}")
execute_process(COMMAND ${command} -in "${FILE}" -out "${signed}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS "${signed}")
    file(REMOVE "${signed}")
    message(FATAL_ERROR "Cannot sign ${FILE} (osslsigncode: ${status}):\n${output}")
endif()
file(RENAME "${signed}" "${FILE}")
