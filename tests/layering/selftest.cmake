# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check finds an upward include and an include circle in the small tree under faulty/,
# and fails on it.
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_layers.py ${CMAKE_CURRENT_LIST_DIR}/faulty
                        ${CMAKE_CURRENT_LIST_DIR}/faulty/layers.txt
                RESULT_VARIABLE result OUTPUT_VARIABLE output)
message("${output}")
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the check ended with ${result}, not 1")
endif()
foreach(expected "low/a.h:2: includes high/b.h from the higher layer high" "include circle low/c -> low/d -> low/c")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${expected}")
  endif()
endforeach()
