# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the build, unpacks it into a scratch root and checks it there:
#   cmake -DBUILD_DIR=<build> -DSTAGE=<folder> -P package.cmake
# the program, the copyright file (the licence), the changelog, the README and the manual page where
# Debian wants them, the control fields (section, xdg-utils among the dependencies, an extended
# description), and lintian on the package: no error, and no warning but the ones named below.
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/pkg ${STAGE}/root)

find_program(LINTIAN lintian)
find_program(DPKG_DEB dpkg-deb)
if(NOT LINTIAN OR NOT DPKG_DEB)
  message(FATAL_ERROR "lintian and dpkg-deb are needed (Debian: lintian, dpkg)")
endif()

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${STAGE}/pkg
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${rc}): ${out}")
endif()
file(GLOB debs ${STAGE}/pkg/kvdokman_*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${STAGE}/pkg, found: ${debs}")
endif()

# Installed into the scratch root: every file where Debian wants it.
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${STAGE}/root RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${rc})")
endif()
set(root ${STAGE}/root)
set(doc ${root}/usr/share/doc/kvdokman)
foreach(f ${root}/usr/bin/kvdokman ${doc}/copyright ${doc}/changelog.Debian.gz ${doc}/README.md.gz
          ${root}/usr/share/man/man1/kvdokman.1.gz ${root}/usr/share/applications/de.morella.kvdokman.desktop
          ${root}/usr/share/metainfo/de.morella.kvdokman.metainfo.xml)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not in the package: ${f}")
  endif()
endforeach()

# The licence of the copyright file is the one of the metainfo and of the program's info box.
file(READ ${doc}/copyright copyright)
file(READ ${root}/usr/share/metainfo/de.morella.kvdokman.metainfo.xml metainfo)
if(NOT copyright MATCHES "License: GPL-3.0\\+" OR NOT copyright MATCHES "/usr/share/common-licenses/GPL-3"
   OR NOT metainfo MATCHES "<project_license>GPL-3.0-or-later</project_license>")
  message(FATAL_ERROR "copyright file and metainfo do not name the same licence (GPL-3.0-or-later)")
endif()

# The control fields.
execute_process(COMMAND ${DPKG_DEB} -f ${debs} Section Depends Description OUTPUT_VARIABLE control)
if(NOT control MATCHES "Section: utils\n")
  message(FATAL_ERROR "no Debian section: ${control}")
endif()
if(NOT control MATCHES "Depends: [^\n]*xdg-utils")
  message(FATAL_ERROR "xdg-utils is not among the dependencies: ${control}")
endif()
if(NOT control MATCHES "Description: [^\n]+\n [^\n]+")
  message(FATAL_ERROR "the extended description is empty: ${control}")
endif()

# lintian: no error; a warning only where it does not apply to a package of this kind.
#  initial-upload-closes-no-bugs: the package is not uploaded to Debian (no bug report to close).
set(accepted initial-upload-closes-no-bugs)
execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${debs} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE rc)
string(REPLACE "\n" ";" lines "${out}")
set(faults)
foreach(line IN LISTS lines)
  if(line MATCHES "^([EW]): kvdokman[^:]*: ([^ ]+)")
    set(tag ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 STREQUAL "E" OR NOT tag IN_LIST accepted)
      list(APPEND faults "${line}")
    endif()
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "lintian:\n${faults}")
endif()
if(NOT out MATCHES "kvdokman" AND NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian did not run (${rc}): ${err}")
endif()
message(STATUS "lintian: ${out}")
