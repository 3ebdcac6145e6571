# Runs inside cpack once the .deb is packed. cpack gives the three members of its ar archive whatever modes its
# umask left on their files (0664 under umask 002), so the same tree would pack to different bytes; dpkg-deb always
# writes 0644, and this writes it too, in place in each member's header.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${deb}" size)
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is not an ar archive")
  endif()
  # A header is 60 bytes: name 16, date 12, owner 6, group 6, mode 8, size 10, and "`\n"; data is padded to even.
  set(offset 8)
  while(offset LESS size)
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 end)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT end STREQUAL "`\n" OR NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(
      COMMAND dd "if=${mode_file}" "of=${deb}" bs=1 seek=${mode_at} count=8 conv=notrunc status=none
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
file(REMOVE "${mode_file}")
