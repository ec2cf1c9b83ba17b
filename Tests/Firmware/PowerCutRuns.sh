#!/usr/bin/env bash
# PowerCutRuns.sh [IMAGE_DIR [HOST_BUILD [WORKDIR]]]
#
# Power cuts during "VornFlash.efi -bfu NEW.bin -all" on QEMU's own flash (virt with AAVMF; the code flash
# a writable file holding a 64 MiB image of version 0100 built around AAVMF_CODE.fd, NEW of 0200). A
# first boot runs the update whole and counts the flash part's erases and programs. Then, for each cut
# point, the flash starts at 0100 again, VornStubCtl.efi -cut N stops the stand-in before the N-th of
# them and QEMU is killed on its console marker; the flash file must then be in a state the update
# promises: every 4 KiB block the old one, the new one or erased; nothing outside the main volume, its
# backup and the signature block changed; a main volume whose signature stands whole (all old or all
# new), else a backup that is signed and whole. The machine then boots from that flash, and running the
# update again makes the flash NEW.bin. Defaults: build/images/AA64, build/host,
# build/qemu-runs/AA64PowerCut. Exit 0 when every cut passed, 1 on a failure, 77 (skip) when QEMU or the
# firmware package is not installed.
set -uo pipefail

Here=$(cd "$(dirname "$0")" && pwd)
Top=$(cd "$Here/../.." && pwd)
ImageDir=${1:-$Top/build/images/AA64}
HostBuild=${2:-$Top/build/host}
Work=${3:-$Top/build/qemu-runs/AA64PowerCut}
# Cut points: these quarters of the whole update's flash operations, and the last one.
Quarters=(1 2 3)
export QEMU_TIMEOUT=${QEMU_TIMEOUT:-240}

"$Top/scripts/qemu-run" --check AA64
case $? in
  0) ;;
  3) echo "SKIP: QEMU or the firmware package is not installed"; exit 77 ;;
  *) echo "FAIL: scripts/qemu-run --check failed"; exit 1 ;;
esac
for Image in VornFlash.efi VornPlatformStub.efi VornStubCtl.efi; do
  [ -f "$ImageDir/$Image" ] || { echo "FAIL: $ImageDir/$Image is missing (scripts/build-firmware builds it)"; exit 1; }
done
mkdir -p "$Work"
Work=$(cd "$Work" && pwd)
Firmware=$("$Top/scripts/qemu-run" --code AA64)
for Version in 0100 0200; do
  if ! Made=$("$HostBuild/Emulation/vornsim" image build --firmware "$Firmware" --version "$Version" "$Work/V$Version.bin" 2>&1); then
    echo "FAIL: the image of version $Version is not made: $Made"
    exit 1
  fi
done
Old="$Work/V0100.bin"
New="$Work/V0200.bin"
cp "$New" "$Work/NEW.bin"
Flash="$Work/flash.bin"
Erased="$Work/erased.bin"
head -c "$(stat -c %s "$Old")" /dev/zero | tr '\0' '\377' >"$Erased"

# Offset and size of a block type from the image's table, as vornsim lists it.
BlockOf() {
  "$HostBuild/Emulation/vornsim" image show "$New" |
    sed -nE "s/.*\(type $1\) +offset ([0-9A-F]+)h +size ([0-9A-F]+)h.*/\1 \2/p" | tail -n 1 |
    { read -r Offset Size && echo $((16#$Offset)) $((16#$Size)); }
}
read -r MainOffset MainSize < <(BlockOf 3h)
read -r BackupOffset BackupSize < <(BlockOf 7h)
read -r SignOffset SignSize < <(BlockOf 9h)
if [ -z "${MainOffset:-}" ] || [ -z "${BackupOffset:-}" ] || [ -z "${SignOffset:-}" ]; then
  echo "FAIL: the image's table lists no main volume, backup or signature block"
  exit 1
fi
# A volume's first erase block may hold the old or new bytes with its signature still FFh.
Unsigned() {
  cp "$1" "$2"
  printf '\377\377\377\377' | dd of="$2" bs=1 seek=$((MainOffset + 0x28)) conv=notrunc 2>/dev/null
  printf '\377\377\377\377' | dd of="$2" bs=1 seek=$((BackupOffset + 0x28)) conv=notrunc 2>/dev/null
}
Unsigned "$Old" "$Work/old-unsigned.bin"
Unsigned "$New" "$Work/new-unsigned.bin"

Failures=0
Fail() {
  echo "FAIL: $*"
  Failures=$((Failures + 1))
}

# One boot from the flash file with the shell lines given; the disk holds the images and NEW.bin.
Boot() {
  local Name=$1
  shift
  printf '@echo -off\r\nfs0:\r\nmkdir out\r\nload VornPlatformStub.efi >a out\\load.txt\r\n' >"$Work/$Name.nsh"
  printf '%s\r\n' "$@" 'reset -s' >>"$Work/$Name.nsh"
  local Start
  Start=$(date +%s)
  QEMU_CODE=$Flash "$Top/scripts/qemu-run" AA64 "$Work/$Name" "$Work/$Name.nsh" "$ImageDir/VornFlash.efi" \
    "$ImageDir/VornPlatformStub.efi" "$ImageDir/VornStubCtl.efi" "$Work/NEW.bin"
  local Status=$?
  # The boot programmed qemu-run's copy: the next one starts from what it left.
  cp "$Work/$Name/code.fd" "$Flash" || Status=1
  echo "  $Name: $(($(date +%s) - Start)) s, status $Status"
  return "$Status"
}

# The 4 KiB blocks where FILE differs from OTHER, one number a line.
DiffBlocks() {
  cmp -l "$1" "$2" 2>/dev/null | awk '{ Block = int(($1 - 1) / 4096); if (Block != Last) print Block; Last = Block }' | uniq
}

Signed() {
  [ "$(dd if="$Flash" bs=1 skip=$(($1 + 0x28)) count=4 2>/dev/null)" = "_FVH" ]
}

# TRUE when no block of the range is in the list.
NoneIn() {
  awk -v From=$(($2 / 4096)) -v To=$((($2 + $3) / 4096)) '$1 >= From && $1 < To { Found = 1 } END { exit Found }' "$1"
}

CheckCut() {
  local Name=$1
  DiffBlocks "$Flash" "$Old" >"$Work/$Name.old"
  DiffBlocks "$Flash" "$New" >"$Work/$Name.new"
  DiffBlocks "$Flash" "$Erased" >"$Work/$Name.erased"
  # A block neither old, new nor erased, nor a volume's first one waiting for its signature.
  local Block Mixed=""
  for Block in $(sort -n "$Work/$Name.old" "$Work/$Name.new" "$Work/$Name.erased" | uniq -c | awk '$1 == 3 { print $2 }'); do
    if [ $((Block * 4096)) -ne "$MainOffset" ] && [ $((Block * 4096)) -ne "$BackupOffset" ] ||
      { ! cmp -s <(dd if="$Flash" bs=4096 skip="$Block" count=1 2>/dev/null) \
        <(dd if="$Work/old-unsigned.bin" bs=4096 skip="$Block" count=1 2>/dev/null) &&
        ! cmp -s <(dd if="$Flash" bs=4096 skip="$Block" count=1 2>/dev/null) \
          <(dd if="$Work/new-unsigned.bin" bs=4096 skip="$Block" count=1 2>/dev/null); }; then
      Mixed+=$(printf '%Xh ' $((Block * 4096)))
    fi
  done
  [ -z "$Mixed" ] || Fail "$Name: blocks neither old, new nor erased at $Mixed"
  local Outside
  Outside=$(awk -v M=$MainOffset -v MS=$MainSize -v B=$BackupOffset -v BS=$BackupSize -v S=$SignOffset -v SS=$SignSize \
    '{ O = $1 * 4096; if (!((O >= M && O < M + MS) || (O >= B && O < B + BS) || (O >= S && O < S + SS))) printf "%Xh ", O }' \
    "$Work/$Name.old")
  [ -z "$Outside" ] || Fail "$Name: blocks outside the volumes and the signature block changed at $Outside"
  local Whole
  if Signed "$MainOffset"; then
    NoneIn "$Work/$Name.old" "$MainOffset" "$MainSize" && Whole=old || { NoneIn "$Work/$Name.new" "$MainOffset" "$MainSize" && Whole=new; }
    [ -n "${Whole:-}" ] || Fail "$Name: the main volume is signed but neither the old nor the new one"
    echo "  $Name: main volume signed, ${Whole:-mixed}"
  elif Signed "$BackupOffset"; then
    NoneIn "$Work/$Name.old" "$BackupOffset" "$BackupSize" && Whole=old || { NoneIn "$Work/$Name.new" "$BackupOffset" "$BackupSize" && Whole=new; }
    [ -n "${Whole:-}" ] || Fail "$Name: the main volume is unsigned and its signed backup neither the old nor the new one"
    echo "  $Name: main volume unsigned, backup signed, ${Whole:-mixed}"
  else
    Fail "$Name: neither the main volume nor its backup is signed"
  fi
}

# The whole update once: how many erases and programs it takes.
cp "$Old" "$Flash"
Boot whole 'VornFlash.efi -bfu NEW.bin -all >a out\update.txt' 'VornStubCtl.efi -cut 0 >a out\operations.txt'
Total=$(grep -oE '^VornStubCtl: [0-9]+' "$Work/whole/disk/out/operations.txt" 2>/dev/null | grep -oE '[0-9]+$')
if [ -z "$Total" ] || ! cmp -s "$Flash" "$New"; then
  echo "FAIL: the whole update did not run (operations: ${Total:-none}); files in $Work/whole"
  exit 1
fi
echo "  the whole update: $Total flash operations"

Cuts=()
for Quarter in "${Quarters[@]}"; do
  Cuts+=($((Total * Quarter / 4)))
done
Cuts+=("$Total")
for Cut in "${Cuts[@]}"; do
  Name=cut-$Cut
  cp "$Old" "$Flash"
  QEMU_KILL_AT=vorn-power-cut Boot "$Name" "VornStubCtl.efi -cut $Cut" 'VornFlash.efi -bfu NEW.bin -all' || {
    Fail "$Name: the power cut did not come (files in $Work/$Name)"
    continue
  }
  CheckCut "$Name"
  Boot "$Name-again" 'VornStubCtl.efi -biosid >a out\id.txt' 'VornFlash.efi -bfu NEW.bin -all >a out\update.txt' \
    'echo update=%lasterror% >a out\status.txt'
  Id=$(tr -d '\r' <"$Work/$Name-again/disk/out/id.txt" 2>/dev/null)
  echo "  $Name: after the cut the machine boots; ${Id:-no id}"
  grep -qx 'update=0x0' <(tr -d '\r' <"$Work/$Name-again/disk/out/status.txt" 2>/dev/null) ||
    Fail "$Name: the update after the cut did not succeed (files in $Work/$Name-again)"
  cmp -s "$Flash" "$New" || Fail "$Name: after the second update the flash is not NEW.bin"
done

if [ "$Failures" -ne 0 ]; then
  echo "FAIL: $Failures failures over ${#Cuts[@]} power cuts (files in $Work)"
  exit 1
fi
echo "PASS: ${#Cuts[@]} power cuts of an update on AArch64's own flash"
