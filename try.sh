#!/usr/bin/env bash
# Try the program without an instrument: installs what is needed, builds the program and the
# bundled simulated instrument, starts the simulated instrument on 127.0.0.1 and the program
# connected to it over Ethernet. Everything runs from a scratch folder of its own (program
# folder, settings file, per-user settings, parameter databases, data log), so the user's own
# settings and files stay untouched; the scratch folder and the simulated instrument go when the
# program ends. Arguments: --keep keeps the scratch folder and prints where it is; --check
# (for the test command) runs the program offscreen until the simulated instrument has been
# identified and polled, then ends it with SIGTERM, and fails when that did not happen.
set -euo pipefail
cd "$(dirname "$0")"
keep=0 check=0
for a in "$@"; do
  case "$a" in
    --keep) keep=1 ;;
    --check) check=1 ;;
    *) echo "usage: $0 [--keep] [--check]" >&2; exit 2 ;;
  esac
done

tools/install-deps.sh
cmake -S . -B build -G Ninja -DKDX_BUILD_TESTS=ON
cmake --build build --target kdx740comm kdx740-sim

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kdx740-try.XXXXXX")
sim_pid=""
cleanup() {
  # The simulated instrument ends by SIGTERM: its status is not this script's.
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ "$keep" = 1 ]; then echo "scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

# The program folder is the executable's own: it holds the blank template and the settings file.
mkdir -p "$scratch/program" "$scratch/work" "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cp build/bin/kdx740comm build/bin/643_Blank.mdb "$scratch/program/"

# Any free port on loopback; the simulated instrument prints the one it took.
build/bin/kdx740-sim --tcp 0 --log > "$scratch/sim.out" 2> "$scratch/sim.err" &
sim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the simulated instrument did not start:" >&2
  cat "$scratch/sim.err" >&2
  exit 1
fi

printf '[Database]\r\nFile=KDX740.mdb\r\n[CommSettings]\r\nType=2\r\nEAddress=127.0.0.1\r\nEPort=%s\r\nCheckSum=1\r\nStart=1\r\n' \
  "$port" > "$scratch/program/KDX740 Comm.ini"
echo "simulated instrument on 127.0.0.1:$port; program folder $scratch/program"

cd "$scratch/work"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
if [ "$check" = 0 ]; then
  "$scratch/program/kdx740comm" || true
  exit 0
fi
QT_QPA_PLATFORM=offscreen "$scratch/program/kdx740comm" &
prog=$!
polled=0
for _ in $(seq 1 300); do
  if grep -qx '> @' "$scratch/sim.out" && grep -qx '> V' "$scratch/sim.out"; then polled=1; break; fi
  kill -0 "$prog" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$prog" 2>/dev/null || true
wait "$prog" || true
if [ "$polled" = 1 ]; then
  echo "try.sh --check: the program identified and polled the simulated instrument"
else
  echo "try.sh --check: the program did not poll the simulated instrument" >&2
  exit 1
fi
