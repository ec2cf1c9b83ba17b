#!/usr/bin/env bash
# ProbeInQemu.sh ARCH IMAGE WORKDIR: boots VornProbe.efi in the firmware's shell and checks what it
# printed and wrote. Exit 77 (skip) only when QEMU or the firmware package is not installed; a
# missing image fails (scripts/build-firmware builds it).
set -uo pipefail
Arch=$1
Image=$2
Work=$3
Top=$(cd "$(dirname "$0")/../.." && pwd)

"$Top/scripts/qemu-run" --check "$Arch"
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
cat > "$Work/probe.nsh" <<'NSH'
@echo -off
fs0:
VornProbe.efi alpha -beta "gamma delta" >a probe.log
echo Status=%lasterror% >a status.log
reset -s
NSH

Failures=0
Fail() {
  echo "FAIL: $*"
  Failures=$((Failures + 1))
}

Start=$(date +%s)
"$Top/scripts/qemu-run" "$Arch" "$Work/run" "$Work/probe.nsh" "$Image"
RunStatus=$?
echo "QEMU run ($Arch): status $RunStatus after $(( $(date +%s) - Start )) s"

Log="$Work/run/disk/probe.log"
if [ "$RunStatus" -ne 0 ] || [ ! -f "$Log" ]; then
  [ "$RunStatus" -eq 0 ] && echo "FAIL: the shell wrote no probe.log"
  echo "--- serial console (escapes removed) ---"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr -d '\r' | tail -n 60
  exit 1
fi

Output=$(tr -d '\r' < "$Log")
Expect() {
  grep -qxF -- "$1" <<<"$Output" || Fail "no line '$1'"
}
ExpectMatch() {
  grep -qxE -- "$1" <<<"$Output" || Fail "no line matching '$1'"
}

Expect "VornProbe start"
Expect "Argc=4"
Expect "Arg[1]=<alpha>"
Expect "Arg[2]=<-beta>"
Expect "Arg[3]=<gamma delta>"
ExpectMatch "Arg\[0\]=<.*VornProbe(\.efi)?>"
ExpectMatch "Smbios Type=[0-9]+ Handle=0x[0-9A-F]{4} Length=[0-9]+"
# Every SMBIOS table has a system information structure.
ExpectMatch "Smbios Type=1 Handle=0x[0-9A-F]{4} Length=[0-9]+"
ExpectMatch "Smbios Structures=[1-9][0-9]*"
grep -qxE "Entry (2\.x=[23]\.[0-9]+|3\.0=3\.[0-9]+\.[0-9]+)" <<<"$Output" || Fail "no SMBIOS entry point version"
Expect "Conv d=-42 u=42 x=BEEF X=CAFE w=00001234 lx=123456789ABCDEF0"
Expect "Conv r=Success r=Not Found"
grep -qixF "Conv g=EB9D2D31-2D88-11D3-9A16-0090273FC14D" <<<"$Output" || Fail "GUID not printed as 8-4-4-4-12"
Expect "Conv a=narrow s=wide c=Z pct=%"
Expect "Random seed=1 bytes=1 differ=1 nonzero=1"
ExpectMatch "Cpu counter runs=1 random=(absent|ok)"
ExpectMatch "Fv volumes=[1-9][0-9]* pe32=Success mz=1"
Expect "Fv database=Not Found"
Expect "File=Success"
Expect "VornProbe done"

Written="$Work/run/disk/VornProbe.txt"
if [ ! -f "$Written" ]; then
  Fail "VornProbe.txt not written"
elif ! printf 'VornProbe file: 0123456789 ABCDEF\r\n' | cmp -s - "$Written"; then
  Fail "VornProbe.txt has other contents: $(od -c "$Written" | head -3)"
fi

ExitCode=$(tr -d '\r' < "$Work/run/disk/status.log" 2>/dev/null | head -n 1 | tr -d ' ')
case "$ExitCode" in
  Status=0 | Status=0x0) ;;
  *) Fail "probe exit status '$ExitCode'" ;;
esac

if [ "$Failures" -ne 0 ]; then
  echo "--- probe.log ---"
  echo "$Output"
  exit 1
fi
echo "PASS: VornProbe on $Arch"
