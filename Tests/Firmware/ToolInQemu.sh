#!/usr/bin/env bash
# ToolInQemu.sh IMAGE WORKDIR STATUS COMMAND EXPECTED [COMMAND EXPECTED...]: a tool image on plain OVMF,
# which has none of the firmware services of its target machine. Each COMMAND (a shell command line) must
# print EXPECTED ('|' separates its lines), and the shell must see STATUS (without the error bit, as the
# shell shows it) after the last one: the image loads, fails its start-up cleanly and hands the shell a
# status it goes on with. Exit 77 (skip) only when QEMU or the firmware package is not installed; a
# missing image fails.
set -uo pipefail
Image=$1
Work=$2
Want=$3
shift 3
Top=$(cd "$(dirname "$0")/../.." && pwd)
Name=$(basename "$Image")

"$Top/scripts/qemu-run" --check X64
case $? in
  0) ;;
  3) echo "SKIP: QEMU or the firmware package is not installed"; exit 77 ;;
  *) echo "FAIL: scripts/qemu-run --check failed"; exit 1 ;;
esac
if [ ! -f "$Image" ]; then
  echo "FAIL: $Image is missing (scripts/build-firmware builds it)"
  exit 1
fi
mkdir -p "$Work"
Commands=()
Expected=()
while [ $# -ge 2 ]; do
  Commands+=("$1")
  Expected+=("$2")
  shift 2
done
{
  printf '@echo -off\nfs0:\n'
  for Index in "${!Commands[@]}"; do
    printf '%s >a out%d.log\n' "${Commands[$Index]}" "$Index"
  done
  printf 'echo Status=%%lasterror%% >a status.log\nreset -s\n'
} > "$Work/tool.nsh"

"$Top/scripts/qemu-run" X64 "$Work/run" "$Work/tool.nsh" "$Image" || {
  echo "FAIL: QEMU run ended with status $?"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr -d '\r' | tail -n 40
  exit 1
}
Failures=0
for Index in "${!Commands[@]}"; do
  Output=$(tr -d '\r' < "$Work/run/disk/out$Index.log" 2>/dev/null)
  if [ "$Output" != "$(tr '|' '\n' <<<"${Expected[$Index]}")" ]; then
    echo "FAIL: '${Commands[$Index]}' printed '$Output'"
    Failures=1
  fi
done
Status=$(tr -d '\r ' < "$Work/run/disk/status.log" 2>/dev/null)
if [ "$Status" != "Status=$Want" ]; then
  echo "FAIL: shell saw '$Status', not $Want"
  Failures=1
fi
[ "$Failures" -eq 0 ] || exit 1
echo "PASS: $Name on OVMF"
