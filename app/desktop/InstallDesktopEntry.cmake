# Install step of the application's desktop face (run by cmake --install,
# which sets CMAKE_INSTALL_PREFIX to the prefix asked for): writes the
# freedesktop entry "tervalon.desktop" with the installed program's path in
# its Exec line, then, for an install in place (no DESTDIR), brings the
# prefix's MIME and desktop-entry caches up to date so that file managers
# that read them know the raw types and the application at once (and the
# icon theme's cache, where the prefix's theme keeps one). A package
# build (DESTDIR set) leaves the caches to the package's own triggers.
#
# Expects ZM_DESKTOP_IN (the entry's template) and ZM_BUNDLE_DESTINATION
# (the bundle's folder below the prefix), set by the install code before it.

set(_zm_program "${CMAKE_INSTALL_PREFIX}/${ZM_BUNDLE_DESTINATION}/Tervalon")
# The Exec line quotes the program's path, so spaces are fine; the four
# characters that would need escaping inside the quotes are refused rather
# than written into a line that runs something else.
if(_zm_program MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "tervalon.desktop: the install prefix \"${CMAKE_INSTALL_PREFIX}\" holds one of \" ` $ \\, "
                      "which a desktop entry's Exec line cannot name safely; choose another prefix")
endif()
set(ZM_DESKTOP_EXEC "\"${_zm_program}\"")
set(_zm_applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
set(_zm_entry "${_zm_applications}/tervalon.desktop")
message(STATUS "Installing: ${_zm_entry}")
file(MAKE_DIRECTORY "${_zm_applications}")
configure_file("${ZM_DESKTOP_IN}" "${_zm_entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_zm_entry}")

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(_zm_update_mime update-mime-database)
  find_program(_zm_update_desktop update-desktop-database)
  if(_zm_update_mime)
    execute_process(COMMAND "${_zm_update_mime}" "${CMAKE_INSTALL_PREFIX}/share/mime" RESULT_VARIABLE _zm_rc)
    if(NOT _zm_rc EQUAL 0)
      message(WARNING "update-mime-database failed (${_zm_rc}): the raw types are known once the MIME database is rebuilt")
    endif()
  else()
    message(STATUS "update-mime-database not found (package shared-mime-info): the MIME database was not rebuilt")
  endif()
  if(_zm_update_desktop)
    execute_process(COMMAND "${_zm_update_desktop}" "${_zm_applications}" RESULT_VARIABLE _zm_rc)
    if(NOT _zm_rc EQUAL 0)
      message(WARNING "update-desktop-database failed (${_zm_rc})")
    endif()
  endif()
  # An icon theme with a cache of its own shows new icons once the cache is
  # rebuilt; a theme folder without one is read as it is.
  set(_zm_hicolor "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
  find_program(_zm_update_icons gtk-update-icon-cache)
  if(_zm_update_icons AND EXISTS "${_zm_hicolor}/icon-theme.cache" AND EXISTS "${_zm_hicolor}/index.theme")
    execute_process(COMMAND "${_zm_update_icons}" -q "${_zm_hicolor}" RESULT_VARIABLE _zm_rc)
    if(NOT _zm_rc EQUAL 0)
      message(WARNING "gtk-update-icon-cache failed (${_zm_rc}): the icon shows once the theme's cache is rebuilt")
    endif()
  endif()
endif()
