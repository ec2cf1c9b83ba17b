#!/usr/bin/env bash
# CfgInQemu.sh IMAGE WORKDIR: VornCfg.efi on plain OVMF, which has no ToolInfoRecord and no setup items
# database: the image must load, print its version, report the failed start-up once for -r and hand
# EFI_NOT_FOUND back to a shell that goes on. Exit 77 (skip) only when the image was not built.
set -uo pipefail
Image=$1
Work=$2
Top=$(cd "$(dirname "$0")/../.." && pwd)

if [ ! -f "$Image" ]; then
  echo "SKIP: $Image not built (scripts/build-firmware builds it)"
  exit 77
fi
mkdir -p "$Work"
cat > "$Work/cfg.nsh" <<'NSH'
@echo -off
fs0:
VornCfg.efi -v >a version.log
VornCfg.efi -r BootDelay >a cfg.log
echo Status=%lasterror% >a status.log
reset -s
NSH

"$Top/scripts/qemu-run" X64 "$Work/run" "$Work/cfg.nsh" "$Image" || {
  echo "FAIL: QEMU run ended with status $?"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr -d '\r' | tail -n 40
  exit 1
}
Failures=0
Version=$(tr -d '\r' < "$Work/run/disk/version.log" 2>/dev/null)
if [ "$Version" != "Halvane VornCfg Utility V1.20" ]; then
  echo "FAIL: VornCfg -v printed '$Version'"
  Failures=1
fi
Output=$(tr -d '\r' < "$Work/run/disk/cfg.log" 2>/dev/null)
Expected=$'SmmInit failed\nLocatSetupItemsDb failed\nStart Get value\nShellInit failed'
if [ "$Output" != "$Expected" ]; then
  echo "FAIL: VornCfg -r printed '$Output'"
  Failures=1
fi
# The shell shows the status without its error bit.
Status=$(tr -d '\r ' < "$Work/run/disk/status.log" 2>/dev/null)
if [ "$Status" != "Status=0xE" ]; then
  echo "FAIL: shell saw '$Status', not EFI_NOT_FOUND"
  Failures=1
fi
[ "$Failures" -eq 0 ] || exit 1
echo "PASS: VornCfg.efi on OVMF"
