# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh folder and checks the desktop integration there:
#   cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -P validate.cmake
# the program, the menu entry (desktop-file-validate), the AppStream metainfo (appstreamcli validate),
# the icon in SVG and in every PNG size of the hicolor theme, and that the entry names them.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE} RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

set(app ${STAGE}/share/applications/de.morella.kvdokman.desktop)
set(meta ${STAGE}/share/metainfo/de.morella.kvdokman.metainfo.xml)
foreach(f ${STAGE}/bin/kvdokman ${app} ${meta} ${STAGE}/share/icons/hicolor/scalable/apps/kvdokman.svg)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${STAGE}/share/icons/hicolor/${size}x${size}/apps/kvdokman.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "not installed: ${png}")
  endif()
  # The PNG header names its width and height (bytes 16..23).
  file(READ ${png} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 16 dims)
  string(SUBSTRING "${dims}" 0 8 wh)
  string(SUBSTRING "${dims}" 8 8 hh)
  math(EXPR w "0x${wh}")
  math(EXPR h "0x${hh}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(FATAL_ERROR "${png} is ${w}x${h}, not ${size}x${size}")
  endif()
endforeach()

find_program(DFV desktop-file-validate)
find_program(ASCLI appstreamcli)
if(NOT DFV OR NOT ASCLI)
  message(FATAL_ERROR "desktop-file-validate and appstreamcli are needed (Debian: desktop-file-utils, appstream)")
endif()
execute_process(COMMAND ${DFV} ${app} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
execute_process(COMMAND ${ASCLI} validate --no-net --pedantic ${meta} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()

# The entry starts the installed program, with its icon and German texts.
file(STRINGS ${app} lines ENCODING UTF-8)
foreach(expected "Exec=kvdokman" "Icon=kvdokman" "Name=KORVAN-DokumentenManager"
                 "Comment=Dokumente mit Artikeln und Kontakten des KORVAN-ERP verknüpfen")
  list(FIND lines "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${app} lacks ${expected}")
  endif()
endforeach()
file(READ ${meta} metainfo)
if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">de.morella.kvdokman.desktop</launchable>")
  message(FATAL_ERROR "the metainfo does not launch the desktop entry")
endif()
message(STATUS "installed and valid: ${STAGE}")
