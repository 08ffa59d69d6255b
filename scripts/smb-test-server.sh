#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private SMB file server for the test suite, as a Linux workplace in a Windows office meets it:
# Samba (smbd) serving the share "dok" on loopback, mounted through the FUSE SMB client smbnetfs.
# The mounted share ignores letter case, refuses names that Windows forbids, answers EIO when its
# server is away and refuses to rename a file that a client holds open.
#
#   scripts/smb-test-server.sh start    DIR PORT  start smbd and mount the share
#   scripts/smb-test-server.sh stop     DIR PORT  unmount and stop smbd
#   scripts/smb-test-server.sh stopsmb  DIR PORT  stop smbd only: the mount stays ("server gone")
#   scripts/smb-test-server.sh startsmb DIR PORT  start smbd again
#   scripts/smb-test-server.sh env      DIR PORT  print the variables the tests read
#
# Files of the share: DIR/share (what the server serves). The share as the workplace sees it:
# DIR/mnt/127.0.0.1:PORT/dok (smbnetfs takes the port from the host's name). User kvtest, password
# kvtest123. A machine that cannot mount FUSE file systems or run smbd (not root, no /dev/fuse,
# Samba or smbnetfs not installed) gets DIR/unavailable with the reason and no server: the tests
# that need the share skip with that one line. Anything else that fails makes start fail.
set -uo pipefail

ACTION="${1:-}"
DIR="${2:-}"
PORT="${3:-}"
if [[ -z "$ACTION" || -z "$DIR" || -z "$PORT" ]]; then
  echo "usage: $0 start|stop|stopsmb|startsmb|env DIR PORT" >&2
  exit 2
fi
mkdir -p "$DIR"
DIR="$(cd "$DIR" && pwd)"
SAMBA="$DIR/samba"
CONF="$SAMBA/smb.conf"
PIDFILE="$SAMBA/pid/smbd.pid"
MNT="$DIR/mnt"
SHARE="$DIR/share"
CLIENT_HOME="$DIR/home"
MOUNTED="$MNT/127.0.0.1:$PORT/dok"
SMBUSER=kvtest
SMBPASS=kvtest123

fail() {
  echo "smb-test-server: $*" >&2
  for f in "$SAMBA/log/log.smbd" "$SAMBA/log/smbnetfs.err"; do
    [[ -s "$f" ]] && { echo "--- last lines of $f:" >&2; tail -n 15 "$f" >&2; }
  done
  exit 1
}

why_unavailable() {
  [[ $(id -u) -eq 0 ]] || { echo "not root (smbd and the FUSE mount need root)"; return; }
  [[ -c /dev/fuse ]] || { echo "no /dev/fuse"; return; }
  command -v smbd >/dev/null || { echo "smbd not installed (Debian package samba)"; return; }
  command -v smbnetfs >/dev/null || { echo "smbnetfs not installed (Debian package smbnetfs)"; return; }
  command -v fusermount3 >/dev/null || command -v fusermount >/dev/null ||
    { echo "fusermount not installed (Debian package fuse3)"; return; }
}

write_server_conf() {
  mkdir -p "$SAMBA"/{state,lock,pid,cache,private,log,ncalrpc} "$SHARE"
  chmod 0777 "$SHARE"
  cat >"$CONF" <<EOF
[global]
  workgroup = KVTEST
  server role = standalone server
  smb ports = $PORT
  interfaces = lo 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  state directory = $SAMBA/state
  lock directory = $SAMBA/lock
  pid directory = $SAMBA/pid
  cache directory = $SAMBA/cache
  private dir = $SAMBA/private
  ncalrpc dir = $SAMBA/ncalrpc
  log file = $SAMBA/log/log.%m
  max log size = 1000
  passdb backend = tdbsam:$SAMBA/private/passdb.tdb
  map to guest = never
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2
  unix charset = UTF-8
  # A Windows file server's behaviour, written out: names compared without case, case kept.
  case sensitive = auto
  preserve case = yes
  mangled names = yes
[dok]
  path = $SHARE
  read only = no
  browseable = yes
  valid users = $SMBUSER
  force user = root
  create mask = 0664
  directory mask = 0775
EOF
}

smbd_runs() {
  [[ -f "$PIDFILE" ]] && kill -0 "$(cat "$PIDFILE")" 2>/dev/null
}

start_smbd() {
  smbd_runs && return 0
  smbd -D -s "$CONF" || fail "smbd did not start"
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "smbd does not answer on 127.0.0.1:$PORT"
}

stop_smbd() {
  if [[ -f "$PIDFILE" ]]; then
    local pid
    pid="$(cat "$PIDFILE")"
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    rm -f "$PIDFILE"
  fi
  # The children that serve the clients, of this server only.
  local p
  for p in $(pgrep -x smbd); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qF -- "$CONF" && kill -9 "$p" 2>/dev/null
  done
  # Until the port is free, so that a start right after this one binds it.
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null || return 0
    sleep 0.1
  done
}

unmount() {
  if mountpoint -q "$MNT"; then
    fusermount3 -u "$MNT" 2>/dev/null || fusermount -u "$MNT" 2>/dev/null || umount -l "$MNT"
  fi
  local p
  for p in $(pgrep -x smbnetfs); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qF -- "$MNT" && kill -9 "$p" 2>/dev/null
  done
  return 0
}

mount_share() {
  mkdir -p "$CLIENT_HOME/.smb" "$MNT"
  # smbnetfs reads its settings from $HOME/.smb. No faked "not found" for names such as Desktop.ini
  # (its stat workaround); a short timeout, so that a server that is gone answers EIO soon.
  cat >"$CLIENT_HOME/.smb/smbnetfs.conf" <<EOF
smb_timeout 5000
smb_query_browsers false
show_hidden_hosts true
stat_workaround_enable_default_entries false
stat_workaround_depth 0
use_libsecret false
include "smbnetfs.auth"
host 127.0.0.1 visible=true
EOF
  cat >"$CLIENT_HOME/.smb/smb.conf" <<EOF
[global]
  client min protocol = SMB2
  client max protocol = SMB3
EOF
  printf 'auth "127.0.0.1:%s" "%s" "%s"\nauth "127.0.0.1" "%s" "%s"\n' "$PORT" "$SMBUSER" "$SMBPASS" \
    "$SMBUSER" "$SMBPASS" >"$CLIENT_HOME/.smb/smbnetfs.auth"
  chmod 600 "$CLIENT_HOME/.smb/smbnetfs.conf" "$CLIENT_HOME/.smb/smbnetfs.auth"
  HOME="$CLIENT_HOME" smbnetfs "$MNT" -o allow_other 2>"$SAMBA/log/smbnetfs.err" ||
    fail "smbnetfs could not mount $MNT"
  for _ in $(seq 100); do
    ls "$MOUNTED" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "the share does not answer at $MOUNTED"
}

case "$ACTION" in
  start)
    rm -f "$DIR/unavailable"
    reason="$(why_unavailable)"
    if [[ -n "$reason" ]]; then
      echo "$reason" >"$DIR/unavailable"
      echo "smb-test-server: no SMB share on this machine: $reason"
      exit 0
    fi
    unmount
    stop_smbd
    write_server_conf
    # A clean share for every run of the suite.
    find "$SHARE" -mindepth 1 -delete 2>/dev/null
    start_smbd
    (echo "$SMBPASS"; echo "$SMBPASS") | smbpasswd -c "$CONF" -s -a "$SMBUSER" >/dev/null 2>&1 || {
      id "$SMBUSER" >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin "$SMBUSER" || fail "no user $SMBUSER"
      (echo "$SMBPASS"; echo "$SMBPASS") | smbpasswd -c "$CONF" -s -a "$SMBUSER" >/dev/null ||
        fail "smbpasswd failed"
    }
    mount_share
    echo "smb-test-server: share at $MOUNTED"
    ;;
  stop)
    unmount
    stop_smbd
    ;;
  stopsmb)
    stop_smbd
    ;;
  startsmb)
    [[ -f "$DIR/unavailable" ]] && exit 0
    start_smbd
    ;;
  env)
    echo "KV_SMB_SCRIPT=$0"
    echo "KV_SMB_BASE=$DIR"
    echo "KV_SMB_PORT=$PORT"
    echo "KV_SMB_SHARE=$SHARE"
    echo "KV_SMB_MOUNTED=$MOUNTED"
    ;;
  *)
    echo "usage: $0 start|stop|stopsmb|startsmb|env DIR PORT" >&2
    exit 2
    ;;
esac
