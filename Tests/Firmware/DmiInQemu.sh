#!/usr/bin/env bash
# DmiInQemu.sh IMAGE WORKDIR: VornDmi.efi on plain OVMF, which has no SystemPasswordProtocol: the
# image must load, print its one start-up failure and hand EFI_NOT_FOUND back to a shell that goes
# on. Exit 77 (skip) only when QEMU or the firmware package is not installed; a missing image fails.
set -uo pipefail
Image=$1
Work=$2
Top=$(cd "$(dirname "$0")/../.." && pwd)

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
cat > "$Work/dmi.nsh" <<'NSH'
@echo -off
fs0:
VornDmi.efi -smbiosinfo >a dmi.log
echo Status=%lasterror% >a status.log
reset -s
NSH

"$Top/scripts/qemu-run" X64 "$Work/run" "$Work/dmi.nsh" "$Image" || {
  echo "FAIL: QEMU run ended with status $?"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr -d '\r' | tail -n 40
  exit 1
}
Failures=0
Output=$(tr -d '\r' < "$Work/run/disk/dmi.log" 2>/dev/null)
if [ "$Output" != "LocateProtocol error!" ]; then
  echo "FAIL: VornDmi printed '$Output'"
  Failures=1
fi
# The shell shows the status without its error bit.
Status=$(tr -d '\r ' < "$Work/run/disk/status.log" 2>/dev/null)
if [ "$Status" != "Status=0xE" ]; then
  echo "FAIL: shell saw '$Status', not EFI_NOT_FOUND"
  Failures=1
fi
[ "$Failures" -eq 0 ] || exit 1
echo "PASS: VornDmi.efi on OVMF"
