# Runs inside cpack on the staged tree, before the .deb is packed: Debian's own rules for a game.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Debian keeps the commands of games in /usr/games; the relative link still reaches ../lib/thumpaloo.
file(MAKE_DIRECTORY "${root}/games")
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
