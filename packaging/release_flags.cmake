# The flags of the build that players and packages get, as Debian builds its own packages: its hardening
# flags, and no trace of the directories the build ran in. Included before any target, so every target gets them.
option(THUMPALOO_RELEASE_FLAGS
  "Build with Debian's hardening flags (dpkg-buildflags, hardening=+all) and keep build paths out of the binaries" ON)
if(NOT THUMPALOO_RELEASE_FLAGS)
  return()
endif()
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Where dpkg-buildflags is missing: what it prints for hardening=+all, written once.
set(thumpaloo_fallback_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
set(thumpaloo_fallback_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
set(thumpaloo_fallback_LDFLAGS -Wl,-z,relro -Wl,-z,now)
# Newer dpkg-buildflags also ask for stack clash probes and, on x86, control-flow protection; older ones leave them
# out, and the game gets them there too wherever the compiler has them.
set(thumpaloo_also_CPPFLAGS)
set(thumpaloo_also_CXXFLAGS -fstack-clash-protection -fcf-protection)
set(thumpaloo_also_LDFLAGS)

# thumpaloo_add_supported(LIST KIND FLAG...): appends to LIST each FLAG the compiler or linker takes and LIST lacks.
# Each is tried beside those before it: -Werror=format-security alone only warns that it needs -Wformat.
function(thumpaloo_add_supported list kind)
  set(flags ${${list}})
  foreach(flag IN LISTS ARGN)
    if(flag IN_LIST flags)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "THUMPALOO_HAS${flag}" known)
    if(kind STREQUAL LDFLAGS)
      check_linker_flag(CXX ${flag} ${known})
    else()
      list(JOIN flags " " CMAKE_REQUIRED_FLAGS)
      check_cxx_compiler_flag(${flag} ${known})
    endif()
    if(${known})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  set(${list} ${flags} PARENT_SCOPE)
endfunction()

find_program(THUMPALOO_DPKG_BUILDFLAGS dpkg-buildflags)
set(thumpaloo_flags_from "dpkg-buildflags")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  set(flags)
  set(status 1)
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
  if(NOT status EQUAL 0)
    set(thumpaloo_flags_from "the set written in packaging/release_flags.cmake")
    thumpaloo_add_supported(flags ${kind} ${thumpaloo_fallback_${kind}})
  endif()
  thumpaloo_add_supported(flags ${kind} ${thumpaloo_also_${kind}})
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
string(JOIN " " text ${thumpaloo_CPPFLAGS} ${thumpaloo_CXXFLAGS} ${thumpaloo_LDFLAGS})
message(STATUS "Hardening flags from ${thumpaloo_flags_from}: ${text}")

# The same commit gives the same bytes wherever it is built: sources are named from the top of the tree and
# generated files from "build", in debug information and __FILE__ alike. The more specific map comes last, which
# makes it win for a build tree inside the sources.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
