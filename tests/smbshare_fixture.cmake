# SPDX-License-Identifier: GPL-3.0-or-later
# A private SMB share for the tests whose name contains "smb": Samba on loopback, mounted through
# the FUSE SMB client smbnetfs (scripts/smb-test-server.sh), started once before them and stopped
# after them. The port is derived from the build folder, as the MariaDB server's is, so that two
# build trees do not collide (override with -DKV_SMB_PORT=...). On a machine that cannot mount
# (not root, no /dev/fuse) the start leaves a note and the tests skip with that one line.

string(MD5 _kv_smb_hash "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${_kv_smb_hash}" 3 3 _kv_smb_hash3)
math(EXPR _kv_smb_offset "0x${_kv_smb_hash3} % 500")
math(EXPR _kv_smb_default_port "44500 + ${_kv_smb_offset}")
set(KV_SMB_PORT "${_kv_smb_default_port}" CACHE STRING "TCP port of the test suite's Samba server")
set(KV_SMB_DIR "${PROJECT_BINARY_DIR}/smb-test")
set(KV_SMB_SCRIPT "${PROJECT_SOURCE_DIR}/scripts/smb-test-server.sh")

add_test(NAME smb_server_start COMMAND ${KV_SMB_SCRIPT} start ${KV_SMB_DIR} ${KV_SMB_PORT})
set_tests_properties(smb_server_start PROPERTIES FIXTURES_SETUP kv_smb TIMEOUT 120)
add_test(NAME smb_server_stop COMMAND ${KV_SMB_SCRIPT} stop ${KV_SMB_DIR} ${KV_SMB_PORT})
set_tests_properties(smb_server_stop PROPERTIES FIXTURES_CLEANUP kv_smb TIMEOUT 60)

set(KV_SMB_ENV
    KV_SMB_SCRIPT=${KV_SMB_SCRIPT}
    KV_SMB_BASE=${KV_SMB_DIR}
    KV_SMB_PORT=${KV_SMB_PORT}
    KV_SMB_SHARE=${KV_SMB_DIR}/share
    KV_SMB_MOUNTED=${KV_SMB_DIR}/mnt/127.0.0.1:${KV_SMB_PORT}/dok)

# Makes test `name` use the share. The tests stop and start the server: one at a time.
function(kv_smb_test name)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED kv_smb)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${KV_SMB_ENV})
  set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK kv_smb_share)
endfunction()
