#!/usr/bin/env bash
# Runs a test program with a PulseAudio of its own, whose null sink is the
# default, so that libVLC plays into it and the test can record its monitor.
# Usage: z_dzwiekiem.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR
. "$here/../e2e/desktop.sh"
desk_init
desk_start_pulse
"$@"
