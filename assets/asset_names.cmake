# The asset files as CMake sees them, read from the rows of assets/asset_names.h, so the generator's
# outputs, the resources, the install rules and the tests' lists are the names the code uses.
# Each directory that needs the names includes this file; reading the header again costs nothing.

set(_header ${CMAKE_CURRENT_LIST_DIR}/asset_names.h)
# An edited row configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_header})
# The rows end in the macro's backslashes, which a CMake list would take for escapes: match the rows alone.
file(READ ${_header} _text)
string(REGEX MATCHALL "\n  X\\([^\n]*\\)" _rows "${_text}")
set(_row_pattern "^\n  X\\(([A-Za-z0-9]+), \"([^\"/ ]+)\", ([A-Za-z]+), ([A-Za-z]+), ([0-9]+), ([0-9]+)\\)$")
set(_list)
get_cmake_property(_variables VARIABLES)
foreach(_variable IN LISTS _variables)
  if(_variable MATCHES "^_thumpaloo_assets_")
    unset(${_variable})
  endif()
endforeach()
foreach(_row IN LISTS _rows)
  if(NOT _row MATCHES "${_row_pattern}")
    message(FATAL_ERROR "asset_names.h: a row CMake cannot read: ${_row}")
  endif()
  list(APPEND _thumpaloo_assets_${CMAKE_MATCH_4} ${CMAKE_MATCH_2})
  list(APPEND _thumpaloo_assets_${CMAKE_MATCH_4}_${CMAKE_MATCH_3} ${CMAKE_MATCH_2})
  set(_thumpaloo_asset_size_${CMAKE_MATCH_2} ${CMAKE_MATCH_5}x${CMAKE_MATCH_6})
  string(APPEND _list "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6}\n")
endforeach()
if(NOT _list)
  message(FATAL_ERROR "asset_names.h: no rows found")
endif()

# For the shell tests: one "Role name Kind Place width height" line a file, as `thumpaloo-assetgen --list` prints.
set(THUMPALOO_ASSET_LIST ${PROJECT_BINARY_DIR}/assets/asset_files.txt)
file(CONFIGURE OUTPUT ${THUMPALOO_ASSET_LIST} CONTENT "${_list}" @ONLY)

# thumpaloo_asset_names(VAR PLACE [KIND]): the names of one place (Runtime, Builtin, Icons, Sheet), of one kind
# (Bitmap, Jpeg, Icon, Png, Wave) when given, in the order of the rows.
function(thumpaloo_asset_names var place)
  set(key _thumpaloo_assets_${place})
  if(ARGC GREATER 2)
    string(APPEND key _${ARGV2})
  endif()
  set(names ${${key}})
  if(NOT names)
    message(FATAL_ERROR "thumpaloo_asset_names: no files for ${place} ${ARGV2}")
  endif()
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# thumpaloo_asset_size(VAR NAME): the size of the file NAME as "WIDTHxHEIGHT" ("0x0": none fixed).
function(thumpaloo_asset_size var name)
  if(NOT DEFINED _thumpaloo_asset_size_${name})
    message(FATAL_ERROR "thumpaloo_asset_size: ${name} is not in asset_names.h")
  endif()
  set(${var} ${_thumpaloo_asset_size_${name}} PARENT_SCOPE)
endfunction()
