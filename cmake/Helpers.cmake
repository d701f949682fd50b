# Shared build helpers.

# Adds ASan/UBSan to a Qt-free target when VELQUIST_SANITIZE is on.
function(velquist_sanitize target)
    if(VELQUIST_SANITIZE AND NOT WIN32)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
endfunction()

# Places an executable in the program folder.
function(velquist_program_executable target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VELQUIST_PROGRAM_DIR}")
endfunction()

# A GoogleTest executable registered as one CTest test (run under Wine when cross-compiling).
#   velquist_add_gtest(<name> SOURCES ... LIBS ...)
function(velquist_add_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest vq_gtest_main)
    velquist_sanitize(${name})
    add_test(NAME ${name} COMMAND ${name})
    velquist_label_unit_test(${name})
endfunction()

# Tests that change the user's profile (shell folders, the Run key, the per-user config.ini, shortcuts) run
# one at a time in the Windows build, whose tests share one Wine prefix and so one user; elsewhere each
# test has a home of its own.
function(velquist_uses_user_profile)
    if(WIN32)
        set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK velquist_user_profile)
    endif()
endfunction()

# The tier of a test of the Qt-free code: "unit" natively, "wine" in the Windows build run under Wine.
function(velquist_label_unit_test name)
    if(CMAKE_CROSSCOMPILING)
        set_tests_properties(${name} PROPERTIES LABELS wine)
    else()
        set_tests_properties(${name} PROPERTIES LABELS unit)
    endif()
endfunction()

# The tests of the calling folder report a run that skipped a case as skipped, not passed: the test mains of
# tests/support end such a run with 77 (tests/support/SkipExitCode.h). Call it at the top of each folder that
# registers tests; velquist_check_skips_reported() fails the configuration when a folder does not.
function(velquist_report_skips)
    set_property(DIRECTORY PROPERTY VELQUIST_REPORTS_SKIPS TRUE)
    cmake_language(DEFER CALL _velquist_set_skip_return_code)
endfunction()

function(_velquist_set_skip_return_code)
    get_property(tests DIRECTORY PROPERTY TESTS)
    if(tests)
        set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
endfunction()

# Fails when a folder under dir registers tests without velquist_report_skips().
function(velquist_check_skips_reported dir)
    get_property(tests DIRECTORY "${dir}" PROPERTY TESTS)
    get_property(reported DIRECTORY "${dir}" PROPERTY VELQUIST_REPORTS_SKIPS)
    if(tests AND NOT reported)
        message(FATAL_ERROR "${dir} registers tests without velquist_report_skips(): a skipped case there "
                            "would count as passed")
    endif()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        velquist_check_skips_reported("${subdir}")
    endforeach()
endfunction()
