# The flags of the build that players and packages get, as Debian builds its own packages: its hardening
# flags, and no trace of the directories the build ran in. Included before any target, so every target gets them.
option(THUMPALOO_RELEASE_FLAGS
  "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all) and keep build paths out of the binaries" ON)
if(NOT THUMPALOO_RELEASE_FLAGS)
  return()
endif()

# Where dpkg-buildflags is missing: what it prints for hardening=+all on amd64, written once.
set(thumpaloo_fallback_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
set(thumpaloo_fallback_CXXFLAGS -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security
    -fcf-protection)
set(thumpaloo_fallback_LDFLAGS -Wl,-z,relro -Wl,-z,now)

find_program(THUMPALOO_DPKG_BUILDFLAGS dpkg-buildflags)
set(thumpaloo_flags_from "dpkg-buildflags")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  set(flags)
  if(THUMPALOO_DPKG_BUILDFLAGS)
    # Read afresh on every configure, so each release gets its own set; the caller's own options come last and win.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
              ${THUMPALOO_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(status EQUAL 0)
      separate_arguments(flags UNIX_COMMAND "${output}")
    endif()
  endif()
  if(NOT THUMPALOO_DPKG_BUILDFLAGS OR NOT status EQUAL 0)
    set(thumpaloo_flags_from "the set written in packaging/release_flags.cmake")
    include(CheckCXXCompilerFlag)
    foreach(flag IN LISTS thumpaloo_fallback_${kind})
      string(MAKE_C_IDENTIFIER "THUMPALOO_HAS${flag}" known)
      if(kind STREQUAL LDFLAGS)
        # A linker option is tried on a link, not on a compile.
        set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
        check_cxx_compiler_flag("" ${known})
        unset(CMAKE_REQUIRED_LINK_OPTIONS)
      else()
        check_cxx_compiler_flag(${flag} ${known})
      endif()
      if(${known})
        list(APPEND flags ${flag})
      endif()
    endforeach()
  endif()
  # The build type keeps its own -O and -g, and the path maps below replace dpkg's, which name the directory
  # cmake happened to run in.
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
  set(thumpaloo_${kind} ${flags})
endforeach()

# _FORTIFY_SOURCE needs the optimiser: a Debug tree (-O0) keeps it off rather than warn on every file.
foreach(flag IN LISTS thumpaloo_CPPFLAGS)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(${thumpaloo_CXXFLAGS})
add_link_options(${thumpaloo_LDFLAGS})

# The same commit gives the same bytes wherever it is built: sources are named from the top of the tree and
# generated files from "build", in debug information and __FILE__ alike. The more specific map comes last, which
# makes it win for a build tree inside the sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

message(STATUS "Release flags from ${thumpaloo_flags_from}: ${thumpaloo_CPPFLAGS} ${thumpaloo_CXXFLAGS} ${thumpaloo_LDFLAGS}")
