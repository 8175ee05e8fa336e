# Debian's build flags (dpkg-buildflags, every hardening feature: fortified
# functions, the stack protector, full RELRO with BIND_NOW) for optimised
# builds, so that the packaged programs are built as Debian builds its own.
# Sanitizer and fuzzing builds keep their own flags.
option(QUIV_DEBIAN_FLAGS "Optimised builds take dpkg-buildflags' hardening flags" ON)
set(QUIV_DEBIAN_FLAGS_APPLIED OFF)
find_program(QUIV_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUIV_DEBIAN_FLAGS AND QUIV_DPKG_BUILDFLAGS AND NOT QUIV_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${QUIV_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
  set(QUIV_DEBIAN_FLAGS_APPLIED ON)
endif()
