#!/usr/bin/env bash
# CheckImageHeaders.sh ARCH DIR EXPECTED: every image that EXPECTED (cmake/FirmwareImages.txt) names
# for ARCH is in DIR and its list DIR/VornImages.txt, and every listed image is a PE32+ image for ARCH
# with the subsystem of its kind and no imports (firmware resolves none); a firmware file (kind firmware) is
# whole 4 KiB sectors with a volume header at its start.
set -uo pipefail
Arch=$1
Dir=$2
Expected=$3
Manifest="$Dir/VornImages.txt"
if [ ! -f "$Manifest" ]; then
  echo "FAIL: no images in $Dir (scripts/build-firmware builds them)"
  exit 1
fi
ReadObj=$(command -v llvm-readobj || command -v llvm-readobj-14) || { echo "FAIL: llvm-readobj missing"; exit 1; }

case "$Arch" in
  X64) Machine="IMAGE_FILE_MACHINE_AMD64 (0x8664)" ;;
  AA64) Machine="IMAGE_FILE_MACHINE_ARM64 (0xAA64)" ;;
  *) echo "FAIL: unknown architecture $Arch"; exit 1 ;;
esac

Failures=0
while read -r ImageArch Name; do
  [ "$ImageArch" = "$Arch" ] || continue
  if ! awk -v Name="$Name" '$1 == Name { Found = 1 } END { exit !Found }' "$Manifest"; then
    echo "FAIL: $Name is not among the images built for $Arch"
    Failures=$((Failures + 1))
  fi
done < <(grep -v '^#' "$Expected")

Checked=0
while read -r Name Kind; do
  [ -n "$Name" ] || continue
  if [ "$Kind" = firmware ]; then
    # A firmware file: whole 4 KiB sectors, a volume header at its start.
    Image="$Dir/$Name"
    if [ ! -f "$Image" ] || [ $(( $(stat -c %s "$Image") % 4096 )) -ne 0 ] ||
      [ "$(dd if="$Image" bs=1 skip=40 count=4 2>/dev/null)" != "_FVH" ]; then
      echo "FAIL: $Name is not a firmware file"
      Failures=$((Failures + 1))
    fi
    Checked=$((Checked + 1))
    continue
  fi
  case "$Kind" in
    application) Subsystem="IMAGE_SUBSYSTEM_EFI_APPLICATION (0xA)" ;;
    driver | smm_driver) Subsystem="IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER (0xB)" ;;
    *) echo "FAIL: $Name: unknown kind '$Kind'"; Failures=$((Failures + 1)); continue ;;
  esac
  Image="$Dir/$Name"
  if [ ! -f "$Image" ]; then
    echo "FAIL: $Name listed but missing"
    Failures=$((Failures + 1))
    continue
  fi
  Headers=$("$ReadObj" --file-headers --coff-imports "$Image" 2>&1)
  for Want in "Machine: $Machine" "Magic: 0x20B" "Subsystem: $Subsystem"; do
    if ! grep -qF -- "$Want" <<<"$Headers"; then
      echo "FAIL: $Name: no '$Want'"
      Failures=$((Failures + 1))
    fi
  done
  if grep -q "Import {" <<<"$Headers"; then
    echo "FAIL: $Name imports from a DLL"
    Failures=$((Failures + 1))
  fi
  Checked=$((Checked + 1))
done <"$Manifest"

[ "$Checked" -gt 0 ] || { echo "FAIL: $Manifest lists no image"; exit 1; }
[ "$Failures" -eq 0 ] || exit 1
echo "PASS: $Checked $Arch images"
