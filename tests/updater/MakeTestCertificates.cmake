# Makes the certificates of updater_server_test's TLS rows on the build host, for the Windows test under
# Wine, which cannot start the host's openssl itself: the same files the test makes on Linux.
#   cmake -DDIR=<folder> -P MakeTestCertificates.cmake
# An authority, a self-signed certificate for localhost, and two signed by the authority: one for another
# host and one for localhost. EC keys on prime256v1, valid for two days; each run makes them afresh.
find_program(OPENSSL openssl)
if(NOT OPENSSL)
    message(FATAL_ERROR "openssl is missing: install the Debian package openssl (scripts/install-deps)")
endif()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(key -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)

function(run)
    execute_process(COMMAND "${OPENSSL}" ${ARGN} WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status
        ERROR_VARIABLE error OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "openssl ${command}: ${error}")
    endif()
endfunction()

function(self_signed name host)
    run(req -x509 ${key} -keyout ${name}.key -out ${name}.crt -days 2 -subj "/CN=${host}"
        -addext "subjectAltName=DNS:${host}")
endfunction()

function(by_authority name host)
    file(WRITE "${DIR}/${name}.ext" "subjectAltName=DNS:${host}\n")
    run(req -new ${key} -keyout ${name}.key -out ${name}.csr -subj "/CN=${host}")
    run(x509 -req -in ${name}.csr -CA authority.crt -CAkey authority.key -CAcreateserial -out ${name}.crt
        -days 2 -extfile ${name}.ext)
endfunction()

self_signed(authority "Velquist Test Authority")
self_signed(self localhost)
by_authority(other other.velquist.test)
by_authority(good localhost)
