# With Ninja, AUTOMOC re-runs only when a file it scanned last time changes,
# so a Q_OBJECT header that a glob newly finds (after a pull or a merge) is
# never moc'ed and the link fails until the autogen folder is deleted. When
# the target's list of sources changes, its autogen stamp is removed so that
# AUTOMOC runs again.
function(merivo_automoc_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  string(REPLACE ";" "\n" listing "${sources}\n")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${list_file}" "${listing}")
  endif()
endfunction()
