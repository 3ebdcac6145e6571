# Runs inside cpack on the staged tree, before the .deb is packed: Debian's own rules for a game.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Debian keeps the commands of games in /usr/games; the relative link still reaches ../lib/thumpaloo.
file(MAKE_DIRECTORY "${root}/games")
# cpack's umask must not reach the package.
file(CHMOD "${root}/games" PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
file(RENAME "${root}/bin/thumpaloo" "${root}/games/thumpaloo")
file(REMOVE_RECURSE "${root}/bin")

# The menu must find the game even where a session's PATH leaves out /usr/games.
set(desktop "${root}/share/applications/${CPACK_THUMPALOO_APP_ID}.desktop")
file(READ "${desktop}" entry)
foreach(key Exec TryExec)
  string(REPLACE "\n${key}=thumpaloo\n" "\n${key}=${CPACK_PACKAGING_INSTALL_PREFIX}/games/thumpaloo\n" entry "${entry}")
endforeach()
file(WRITE "${desktop}" "${entry}")

# Beyond plain strip, drop the sections that only name the compiler, as Debian's own builds do.
execute_process(
  COMMAND "${CPACK_THUMPALOO_STRIP}" --remove-section=.comment --remove-section=.note
          "${root}/${CPACK_THUMPALOO_APPDIR}/thumpaloo"
  COMMAND_ERROR_IS_FATAL ANY)

# Every date in the package is that of the last commit, so one commit always packs to the same bytes. A date the
# caller exports wins; sources without their own history (a source tarball) take the release date.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "${CPACK_THUMPALOO_RELEASE_EPOCH}")
  if(CPACK_THUMPALOO_GIT)
    execute_process(
      COMMAND "${CPACK_THUMPALOO_GIT}" -C "${CPACK_THUMPALOO_SOURCE_DIR}" rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    # Only the sources' own history counts, not that of a repository they were unpacked into.
    file(REAL_PATH "${CPACK_THUMPALOO_SOURCE_DIR}" sources)
    if(status EQUAL 0 AND EXISTS "${top}")
      file(REAL_PATH "${top}" top)
    endif()
    if(status EQUAL 0 AND top STREQUAL sources)
      execute_process(
        COMMAND "${CPACK_THUMPALOO_GIT}" -C "${CPACK_THUMPALOO_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
