# Debian's hardening flags (dpkg-buildflags with every hardening feature:
# fortified functions, the stack protector, read-only relocations bound
# at start), for every target. Where dpkg-buildflags is missing, the same
# flags as Debian 12 gives them. Not for the fuzz drivers' clang build,
# and not without optimisation, which fortification needs.
if(LUMBREL_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
endif()

find_program(LUMBREL_DPKG_BUILDFLAGS dpkg-buildflags)
set(lumbrel_hardening_cpp -D_FORTIFY_SOURCE=2)
set(lumbrel_hardening_cxx -fstack-protector-strong -Wformat -Werror=format-security)
set(lumbrel_hardening_ld -Wl,-z,relro -Wl,-z,now)
if(LUMBREL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                                ${LUMBREL_DPKG_BUILDFLAGS} --get ${kind}
                        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
        if(failed)
            continue()
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # Only the hardening: the build type chooses optimisation and
        # debug information, and the paths stay as they are.
        list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*|-Wdate-time)$")
        if(kind STREQUAL "CPPFLAGS")
            set(lumbrel_hardening_cpp ${flags})
        elseif(kind STREQUAL "CXXFLAGS")
            set(lumbrel_hardening_cxx ${flags})
        else()
            set(lumbrel_hardening_ld ${flags})
        endif()
    endforeach()
endif()
add_compile_options(${lumbrel_hardening_cpp} ${lumbrel_hardening_cxx})
add_link_options(${lumbrel_hardening_ld})
message(STATUS "Hardening: ${lumbrel_hardening_cpp} ${lumbrel_hardening_cxx} ${lumbrel_hardening_ld}")
