#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes fresh screenshots of every window of the program on the demo database (logged in as ADMIN,
# offscreen, default window sizes) into docs/screenshots/ (or the folder given).
#   scripts/screenshots.sh [output folder]
# Needs a build in build/ (bash scripts/setup.sh build); builds the screenshot tool and the demo.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/docs/screenshots}"
cd "$ROOT"
cmake --build "$ROOT/build" -j 2 --target kvdokman kv_screenshots gen_demo
"$ROOT/build/bench/gen_demo" "$ROOT/demo" --if-needed
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# The window settings of the screenshot run stay out of the user's own.
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
export XDG_CONFIG_HOME="$SCRATCH/config" XDG_CACHE_HOME="$SCRATCH/cache" XDG_RUNTIME_DIR="$SCRATCH/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$ROOT/build/kv_screenshots" "$ROOT" "$OUT"
echo "screenshots: $OUT"
