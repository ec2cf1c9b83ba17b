#!/usr/bin/env bash
# QemuRuns.sh SET [IMAGE_DIR [HOST_BUILD [WORKDIR]]]
#
# The firmware's shell for the run set SET (X64: q35 with OVMF, AA64: virt with AAVMF, X64Smm: q35 with
# SMM and the firmware file the list names, AA64Flash: virt booting the code file the list makes) runs every step of Runs/SET.runs from a single startup.nsh,
# in one boot or, across real resets, in several; afterwards each output file is compared with its
# expected text in Expected/SET. Defaults: build/images/ARCH, build/host, build/qemu-runs/SET. The run is bounded
# by QEMU_TIMEOUT (240 s unless set); QEMU_RUNS_REUSE=1 compares the files of the last boot again
# without booting. Exit 0 when every step passed, 1 when one failed or an image of the list is
# missing, 77 (skip) only when QEMU or the firmware package is not installed.
#
# A line of the list is "KIND NAME [WORDS...]"; '#' starts a comment. Words are split at blanks.
#   qemu OPTION VALUE        passes OPTION and VALUE (the rest of the line, blanks kept) to QEMU
#   firmware FILE            boots FILE of IMAGE_DIR (a code file) with SMM, from a writable copy (X64)
#   code FILE WORDS...       boots FILE, made as a vornsim line makes its file, from a writable copy: the
#                            machine's own flash (FILE stays as it was made; "flash" in a same step is
#                            the copy as the machine left it)
#   keys FILE TEXT           puts FILE on the disk: TEXT as UTF-16 without a mark, each ';' an Enter, for
#                            a command's "< FILE" (the shell's input redirection reads such a file as keys)
#   reset NAME               resets the machine (not "reset -s"): the steps after it run in the next boot,
#                            which the script tells apart by the file out/bootN.txt the last boot left;
#                            passes when the firmware came up again and that boot ran
#   reboot NAME COMMAND      COMMAND resets the machine itself: checked as a last step, then the steps
#                            after it run in the next boot, as after a reset step
#   image FILE               puts FILE of IMAGE_DIR on the disk
#   vornsim FILE WORDS...    puts FILE on the disk: what the host's vornsim writes with WORDS, run in
#                            this script's folder with {} standing for FILE's path (an image, a database)
#                            and {firmware} for the firmware package's code flash file
#   dump NAME                VornProbe.efi -dump NAME.bin: the table the firmware publishes now; the
#                            host steps after it run on a simulated machine loaded with that table
#   dump3 NAME               the same with VornProbe.efi -dump3: the table of the 3.0 entry point
#   host NAME COMMAND        COMMAND in the shell; expected: the output and status of the host program
#                            of the same name (Tools/X/X of HOST_BUILD for X.efi) with the same words
#   host-address NAME COMMAND  the same, with the two lines that print the structure table's address
#                            taken from the firmware's entry point (the simulated machine's differs)
#   run:STATUS NAME COMMAND  COMMAND in the shell as written (its own redirections); expected: STATUS
#   text:STATUS[:FILE] NAME COMMAND  COMMAND in the shell; expected: Expected/ARCH/NAME.txt (or
#                            FILE.txt, a text several steps share) and STATUS
#   match:STATUS[:FILE] NAME COMMAND  the same, each line of the file an extended regular expression for one
#                            output line; its groups are kept as ${NAME_1}, ${NAME_2}, ... for the
#                            expected files after it
#   dmi NAME DUMP            each regular expression of Expected/ARCH/NAME.txt matches a line that
#                            dmidecode prints for the dump DUMP (lines without their indentation)
#   dmi-diff[:FILE] NAME OLD NEW  the lines dmidecode prints differently for NEW than for OLD ("-" old,
#                            "+" new, structures only) are exactly Expected/ARCH/NAME.txt (or FILE.txt)
#   same NAME FILE FILE      the two files are byte for byte the same after the run: each a file of the
#                            disk (path from its root, "/" between folders), else a file a vornsim or
#                            code line made, or "flash"
#   last NAME COMMAND        the final step, for a command that resets the machine: its output goes to
#                            the console, each regular expression of Expected/ARCH/NAME.txt matches
#                            a line the serial console shows after the step starts, in their order, and
#                            the command must not come back
# A NAME may hold one range {A..B}: the line stands for one step per number, {} in its words takes it.
# STATUS is what the shell's %lasterror% shows: the status in hexadecimal without its error bit.
#
# The shell writes ">" output as UTF-16 with a byte-order mark and the firmware console ends lines with
# CR LF; both are undone here, in the comparison, so that the tools print as they always do.
set -uo pipefail

Here=$(cd "$(dirname "$0")" && pwd)
Top=$(cd "$Here/../.." && pwd)
Set=${1:-}
case "$Set" in
  X64 | AA64) Arch=$Set ;;
  X64Smm) Arch=X64 ;;
  AA64Flash) Arch=AA64 ;;
  *)
    echo "usage: Tests/Firmware/QemuRuns.sh X64|AA64|X64Smm|AA64Flash [IMAGE_DIR [HOST_BUILD [WORKDIR]]]" >&2
    exit 2
    ;;
esac
ImageDir=${2:-$Top/build/images/$Arch}
HostBuild=${3:-$Top/build/host}
# The host files are made from this script's folder.
[ -d "$HostBuild" ] && HostBuild=$(cd "$HostBuild" && pwd)
Work=${4:-$Top/build/qemu-runs/$Set}
List="$Here/Runs/$Set.runs"
ExpectedDir="$Here/Expected/$Set"
export QEMU_TIMEOUT=${QEMU_TIMEOUT:-240}

Failures=0
Passed=0
Missing=0
Fail() {
  echo "FAIL: $*"
  Failures=$((Failures + 1))
}
# A boot that stopped early leaves every later step without output: name a few, count the rest.
FailMissing() {
  Missing=$((Missing + 1))
  Failures=$((Failures + 1))
  [ "$Missing" -le 5 ] && echo "FAIL: $1: the shell wrote no output"
}

# ---- The list, with its ranges expanded: parallel arrays, one entry per step ----
Kinds=()
Names=()
Args=()
QemuOptions=()
Images=()
HostFiles=()
KeyFiles=()
Firmware=""
CodeFile=()

declare -A Known=()
AddStep() {
  if [ -n "${Known[$2]:-}" ]; then
    echo "FAIL: $List: the name $2 is used twice"
    exit 1
  fi
  Known[$2]=1
  Kinds+=("$1")
  Names+=("$2")
  Args+=("$3")
}

LineNumber=0
while IFS= read -r Line || [ -n "$Line" ]; do
  LineNumber=$((LineNumber + 1))
  Line=${Line%%#*}
  read -r Kind Name Rest <<<"$Line"
  [ -n "${Kind:-}" ] || continue
  case "$Kind" in
    qemu)
      QemuOptions+=("$Name" "$Rest")
      continue
      ;;
    image)
      Images+=("$ImageDir/$Name")
      continue
      ;;
    firmware)
      Firmware="$ImageDir/$Name"
      Images+=("$Firmware")
      continue
      ;;
    keys)
      KeyFiles+=("$Name" "$Rest")
      continue
      ;;
    vornsim)
      HostFiles+=("$Name" "$Rest")
      continue
      ;;
    code)
      CodeFile=("$Name" "$Rest")
      continue
      ;;
    dump | dump3 | host | host-address | run:* | text:* | match:* | dmi | dmi-diff | dmi-diff:* | same | last | reset | reboot) ;;
    *)
      echo "FAIL: $List line $LineNumber: unknown kind '$Kind'"
      exit 1
      ;;
  esac
  if [ -z "${Name:-}" ]; then
    echo "FAIL: $List line $LineNumber: no name"
    exit 1
  fi
  if [[ "$Name" =~ ^(.*)\{([0-9]+)\.\.([0-9]+)\}(.*)$ ]]; then
    Head=${BASH_REMATCH[1]}
    Tail=${BASH_REMATCH[4]}
    for ((Number = BASH_REMATCH[2]; Number <= BASH_REMATCH[3]; Number++)); do
      AddStep "$Kind" "$Head$Number$Tail" "${Rest//\{\}/$Number}"
    done
  else
    AddStep "$Kind" "$Name" "$Rest"
  fi
done <"$List"
for Index in "${!Kinds[@]}"; do
  if [ "${Kinds[$Index]}" = last ] && [ "$Index" -ne $((${#Kinds[@]} - 1)) ]; then
    echo "FAIL: $List: the step ${Names[$Index]} resets the machine and must come last"
    exit 1
  fi
done

"$Top/scripts/qemu-run" --check "$Arch"
case $? in
  0) ;;
  3) echo "SKIP: QEMU or the firmware package is not installed"; exit 77 ;;
  *) echo "FAIL: scripts/qemu-run --check failed"; exit 1 ;;
esac
for Image in "${Images[@]}"; do
  if [ ! -f "$Image" ]; then
    echo "FAIL: $Image is missing (scripts/build-firmware builds it)"
    exit 1
  fi
done

mkdir -p "$Work"
Work=$(cd "$Work" && pwd)
PackageCode=$("$Top/scripts/qemu-run" --code "$Arch")
# FILE made by vornsim with WORDS, {} its path and {firmware} the package's code flash.
MakeFile() {
  local File="$Work/$1" Words Built
  Words=${2//\{firmware\}/$PackageCode}
  read -r -a Words <<<"${Words//\{\}/$File}"
  if ! Built=$(cd "$Here" && "$HostBuild/Emulation/vornsim" "${Words[@]}" 2>&1) || [ ! -f "$File" ]; then
    echo "FAIL: $1 is not made: $Built"
    exit 1
  fi
}
for ((Index = 0; Index < ${#HostFiles[@]}; Index += 2)); do
  MakeFile "${HostFiles[$Index]}" "${HostFiles[$Index + 1]}"
  Images+=("$Work/${HostFiles[$Index]}")
done
Code=""
if [ ${#CodeFile[@]} -gt 0 ]; then
  MakeFile "${CodeFile[0]}" "${CodeFile[1]}"
  Code="$Work/${CodeFile[0]}"
fi
for ((Index = 0; Index < ${#KeyFiles[@]}; Index += 2)); do
  File="$Work/${KeyFiles[$Index]}"
  printf '%s' "${KeyFiles[$Index + 1]//;/$'\r'}" | iconv -t UTF-16LE >"$File"
  Images+=("$File")
done
# The boots: a reset step ends one; the firmware must let the reset restart the machine.
Boots=1
for Kind in "${Kinds[@]}"; do
  [ "$Kind" = reset ] || [ "$Kind" = reboot ] && Boots=$((Boots + 1))
done

# ---- The startup script: every shell step writes NAME.txt and its status line ----
Script="$Work/runs.nsh"
{
  # The outputs go to a folder: the root folder of a small FAT disk holds only 512 entries. A later
  # boot finds the file of the boot before it and goes on at its own label.
  printf '@echo -off\r\nfs0:\r\n'
  for ((Boot = Boots; Boot > 1; Boot--)); do
    printf 'if exist out\\boot%d.txt then\r\n  goto Boot%d\r\nendif\r\n' $((Boot - 1)) "$Boot"
  done
  printf 'mkdir out\r\necho begin >a out\\status.txt\r\ntime >a out\\time1.txt\r\n'
  Boot=1
  for Index in "${!Kinds[@]}"; do
    Name=${Names[$Index]}
    case "${Kinds[$Index]}" in
      reset | reboot)
        # The shell's clock when the reset began and when the next boot reached its shell.
        printf 'echo %s >a out\\boot%d.txt\r\ntime >a out\\time%d.txt\r\n' "$Name" "$Boot" $((Boot + 1))
        if [ "${Kinds[$Index]}" = reset ]; then
          printf 'reset\r\n'
        else
          printf 'echo vorn-last-step %s\r\n%s\r\necho vorn-last-step-returned\r\nreset -s\r\n' "$Name" "${Args[$Index]}"
        fi
        printf ':Boot%d\r\ntime >>a out\\time%d.txt\r\n' $((Boot + 1)) $((Boot + 1))
        Boot=$((Boot + 1))
        continue
        ;;
      dump) Command="VornProbe.efi -dump out\\$Name.bin" ;;
      dump3) Command="VornProbe.efi -dump3 out\\$Name.bin" ;;
      dmi | dmi-diff | dmi-diff:* | same) continue ;;
      last)
        # The line after it shows only when the command came back instead of resetting.
        printf 'echo vorn-last-step %s\r\n%s\r\necho vorn-last-step-returned\r\n' "$Name" "${Args[$Index]}"
        continue
        ;;
      run:*)
        printf '%s\r\necho %s=%%lasterror%% >>a out\\status.txt\r\n' "${Args[$Index]}" "$Name"
        continue
        ;;
      *) Command=${Args[$Index]} ;;
    esac
    printf '%s > out\\%s.txt\r\necho %s=%%lasterror%% >>a out\\status.txt\r\n' "$Command" "$Name" "$Name"
  done
  printf 'reset -s\r\n'
} >"$Script"

Start=$(date +%s)
if [ "${QEMU_RUNS_REUSE:-0}" = 1 ] && [ -d "$Work/run/disk" ]; then
  echo "QEMU run ($Set): the files of the last boot, QEMU_RUNS_REUSE=1"
  RunStatus=0
else
  Machine=()
  [ -n "$Firmware" ] && Machine=(QEMU_CODE="$Firmware" QEMU_SMM=1)
  [ -n "$Code" ] && Machine=(QEMU_CODE="$Code")
  [ "$Boots" -gt 1 ] && Machine+=(QEMU_REBOOT=1)
  env "${Machine[@]}" "$Top/scripts/qemu-run" "$Arch" "$Work/run" "$Script" "${Images[@]}" -- "${QemuOptions[@]}"
  RunStatus=$?
  echo "QEMU run ($Set, ${#Kinds[@]} steps, $Boots boots): status $RunStatus after $(($(date +%s) - Start)) s"
fi
# How long each boot took to its shell, from QEMU's start or the reset, by the shell's own clock.
Since=$(date -u -d "@$Start" +%T)
for ((Boot = 1; Boot <= Boots; Boot++)); do
  mapfile -t Times < <(tr -d '\r\000\377\376' <"$Work/run/disk/out/time$Boot.txt" 2>/dev/null |
    grep -oE '[0-9]{2}:[0-9]{2}:[0-9]{2}')
  [ "$Boot" -gt 1 ] && Since=${Times[0]:-}
  Shell=${Times[$((Boot > 1))]:-}
  if [ -n "$Since" ] && [ -n "$Shell" ]; then
    echo "  boot $Boot: the shell at $Shell, $(($(date -u -d "$Shell" +%s) - $(date -u -d "$Since" +%s))) s after $([ "$Boot" -eq 1 ] && echo "QEMU started" || echo "the reset step began")"
  fi
done
Disk="$Work/run/disk/out"
if [ "$RunStatus" -ne 0 ]; then
  Fail "the $Arch machine did not power off by itself (status $RunStatus)"
  echo "--- serial console (escapes removed), last lines ---"
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr -d '\r' | tail -n 30
fi

# ---- Comparison helpers ----
# A file of a same step: the code flash as the machine left it, a file of the disk, or one made here.
SameFile() {
  if [ "$1" = flash ]; then
    printf '%s' "$Work/run/code.fd"
  elif [ -f "$Work/run/disk/$1" ]; then
    printf '%s' "$Work/run/disk/$1"
  else
    printf '%s' "$Work/$1"
  fi
}

Compare="$Work/compare"
rm -rf "$Compare" "$Work/host"
mkdir -p "$Compare" "$Work/host"

# The text of a ">" file of the shell: the mark checked and dropped, UTF-16 to UTF-8, CR LF to LF.
ShellText() {
  local File=$1 Mark=""
  LC_ALL=C IFS= read -r -n 2 Mark <"$File" 2>/dev/null
  if [ "$Mark" != $'\xff\xfe' ]; then
    echo "$File: no UTF-16 byte-order mark" >&2
    return 1
  fi
  # iconv takes the mark for the byte order and drops it.
  iconv -f UTF-16 -t UTF-8 "$File" | sed 's/\r$//'
}

# NAME=STATUS lines of the shell's %lasterror%, read once.
declare -A GuestStatuses=()
while IFS='=' read -r Key Value; do
  [ -n "$Key" ] && [ -z "${GuestStatuses[$Key]:-}" ] && GuestStatuses[$Key]=${Value//[$'\r' ]/}
done < <(cat "$Disk/status.txt" 2>/dev/null)
GuestStatus() {
  printf '%s' "${GuestStatuses[$1]:-none}"
}

# The shell shows an error status without bit 63; the host programs exit with its low byte, and with
# 64 plus the low byte for a warning.
HostStatusAsShell() {
  local Code=$1
  [ "$Code" -ge 64 ] && Code=$((Code - 64))
  printf '0x%X' "$Code"
}

declare -A Captures=()
# Expected text with ${KEY} replaced by what an earlier match step captured.
Expand() {
  local Text
  Text=$(cat "$1") || return 1
  local Key
  for Key in "${!Captures[@]}"; do
    Text=${Text//\$\{$Key\}/${Captures[$Key]}}
  done
  # An empty file stands for a command that prints nothing.
  [ -z "$Text" ] || printf '%s\n' "$Text"
}

ShowDiff() {
  diff -u --label expected --label actual "$1" "$2" | head -n 40
}

# Exact text and status.
CheckText() {
  local Name=$1 Expected=$2 WantStatus=$3
  local Actual="$Compare/$Name.actual"
  if [ ! -f "$Disk/$Name.txt" ]; then
    FailMissing "$Name"
    return
  fi
  ShellText "$Disk/$Name.txt" >"$Actual" || { Fail "$Name: output not readable"; return; }
  local Ok=1
  if ! cmp -s "$Expected" "$Actual"; then
    Fail "$Name: output differs"
    ShowDiff "$Expected" "$Actual"
    Ok=0
  fi
  local Status
  Status=$(GuestStatus "$Name")
  if [ "$Status" != "$WantStatus" ]; then
    Fail "$Name: status $Status, expected $WantStatus"
    Ok=0
  fi
  [ "$Ok" -eq 1 ] && Passed=$((Passed + 1))
}

# Lines that must match the regular expressions of Patterns, one to one; groups become captures.
MatchLines() {
  local Name=$1 Patterns=$2 Actual=$3
  mapfile -t Want <"$Patterns"
  mapfile -t Got <"$Actual"
  if [ "${#Want[@]}" -ne "${#Got[@]}" ]; then
    echo "  $Name: ${#Got[@]} lines, expected ${#Want[@]}"
    return 1
  fi
  local Index Group Count=0
  for Index in "${!Want[@]}"; do
    if ! [[ "${Got[$Index]}" =~ ^${Want[$Index]}$ ]]; then
      echo "  $Name: line $((Index + 1)) '${Got[$Index]}' does not match '${Want[$Index]}'"
      return 1
    fi
    for ((Group = 1; Group < ${#BASH_REMATCH[@]}; Group++)); do
      Count=$((Count + 1))
      Captures["${Name}_$Count"]=${BASH_REMATCH[$Group]}
    done
  done
}

# The dmidecode lines of the structures without their indentation (the summary before them names
# sizes that edits change).
DmiStructures() {
  dmidecode --from-dump "$1" 2>&1 | sed -n '/^Handle /,$p' | sed 's/^[[:space:]]*//'
}

DumpFile() {
  local File="$Disk/$1.bin"
  [ -f "$File" ] || { echo "$File: not written" >&2; return 1; }
  printf '%s\n' "$File"
}

# ---- The steps ----
CurrentDump=""
declare -A DumpAddress=()
Boot=1
for Index in "${!Kinds[@]}"; do
  Kind=${Kinds[$Index]}
  Name=${Names[$Index]}
  read -r -a Words <<<"${Args[$Index]}"
  case "$Kind" in
    dump | dump3)
      Report=$(ShellText "$Disk/$Name.txt" 2>/dev/null)
      Machine="$Work/host/$Name"
      if [ "$(GuestStatus "$Name")" != "0x0" ] || [ ! -f "$Disk/$Name.bin" ]; then
        Fail "$Name: no table dump: $Report"
        CurrentDump=""
        continue
      fi
      if ! Loaded=$(VORN_MACHINE="$Machine" "$HostBuild/Emulation/vornsim" smbios load "$Disk/$Name.bin" 2>&1); then
        Fail "$Name: the simulated machine does not take the table: $Loaded"
        CurrentDump=""
        continue
      fi
      if [[ "$Report" =~ address=([0-9A-F]+) ]]; then
        DumpAddress[$Name]=${BASH_REMATCH[1]}
      fi
      CurrentDump=$Name
      Passed=$((Passed + 1))
      ;;
    host | host-address)
      if [ -z "$CurrentDump" ]; then
        Fail "$Name: no table dump before this host step"
        continue
      fi
      Program=${Words[0]%.efi}
      HostProgram="$HostBuild/Tools/$Program/$Program"
      if [ ! -x "$HostProgram" ]; then
        Fail "$Name: no host program $HostProgram"
        continue
      fi
      Expected="$Compare/$Name.expected"
      VORN_MACHINE="$Work/host/$CurrentDump" "$HostProgram" "${Words[@]:1}" >"$Expected" 2>"$Compare/$Name.stderr"
      HostStatus=$?
      if [ "$Kind" = host-address ]; then
        Address=$((16#${DumpAddress[$CurrentDump]:-0}))
        sed -i -e "s/^\(Segment Address Of Storage Buffer :\).*/\1$(printf '%X' $((Address >> 4)))/" \
          -e "s/^\(Offset Address Of Storage Buffer  :\).*/\1$(printf '%X' $((Address & 15)))/" "$Expected"
      fi
      CheckText "$Name" "$Expected" "$(HostStatusAsShell "$HostStatus")"
      ;;
    run:*)
      IFS=: read -r _ WantStatus <<<"$Kind"
      Status=$(GuestStatus "$Name")
      if [ "$Status" != "$WantStatus" ]; then
        Fail "$Name: status $Status, expected $WantStatus"
      else
        Passed=$((Passed + 1))
      fi
      ;;
    text:*)
      IFS=: read -r _ WantStatus Text <<<"$Kind"
      Expand "$ExpectedDir/${Text:-$Name}.txt" >"$Compare/$Name.expected" || { Fail "$Name: no expected text"; continue; }
      CheckText "$Name" "$Compare/$Name.expected" "$WantStatus"
      ;;
    match:*)
      IFS=: read -r _ WantStatus Text <<<"$Kind"
      Expand "$ExpectedDir/${Text:-$Name}.txt" >"$Compare/$Name.expected" || { Fail "$Name: no expected text"; continue; }
      Actual="$Compare/$Name.actual"
      if [ ! -f "$Disk/$Name.txt" ]; then
        FailMissing "$Name"
        continue
      fi
      if ! ShellText "$Disk/$Name.txt" >"$Actual"; then
        Fail "$Name: output not readable"
        continue
      fi
      Status=$(GuestStatus "$Name")
      if ! MatchLines "$Name" "$Compare/$Name.expected" "$Actual"; then
        Fail "$Name: output does not match"
        sed 's/^/  | /' "$Actual" | head -n 20
      elif [ "$Status" != "$WantStatus" ]; then
        Fail "$Name: status $Status, expected $WantStatus"
      else
        Passed=$((Passed + 1))
      fi
      ;;
    dmi)
      Expand "$ExpectedDir/$Name.txt" >"$Compare/$Name.expected" || { Fail "$Name: no expected text"; continue; }
      Dump=$(DumpFile "${Words[0]}") || { Fail "$Name: no dump ${Words[0]}"; continue; }
      DmiStructures "$Dump" >"$Compare/$Name.actual"
      Unmatched=0
      while IFS= read -r Pattern; do
        grep -qxE -- "$Pattern" "$Compare/$Name.actual" || { echo "  $Name: no line matching '$Pattern'"; Unmatched=1; }
      done <"$Compare/$Name.expected"
      if [ "$Unmatched" -ne 0 ]; then
        Fail "$Name: dmidecode shows other values for ${Words[0]}"
      else
        Passed=$((Passed + 1))
      fi
      ;;
    dmi-diff | dmi-diff:*)
      IFS=: read -r _ Text <<<"$Kind"
      Expand "$ExpectedDir/${Text:-$Name}.txt" >"$Compare/$Name.expected" || { Fail "$Name: no expected text"; continue; }
      Old=$(DumpFile "${Words[0]}") && New=$(DumpFile "${Words[1]}") || { Fail "$Name: dumps missing"; continue; }
      diff --unchanged-line-format= --old-line-format='-%L' --new-line-format='+%L' \
        <(DmiStructures "$Old") <(DmiStructures "$New") >"$Compare/$Name.actual"
      if cmp -s "$Compare/$Name.expected" "$Compare/$Name.actual"; then
        Passed=$((Passed + 1))
      else
        Fail "$Name: the tables differ otherwise"
        ShowDiff "$Compare/$Name.expected" "$Compare/$Name.actual"
      fi
      ;;
    same)
      First=$(SameFile "${Words[0]}")
      Second=$(SameFile "${Words[1]}")
      if [ ! -f "$First" ] || [ ! -f "$Second" ]; then
        Fail "$Name: ${Words[0]} or ${Words[1]} is not on the disk"
      elif Differs=$(cmp "$First" "$Second" 2>&1); then
        Passed=$((Passed + 1))
      else
        Fail "$Name: ${Words[0]} and ${Words[1]} differ: $Differs"
      fi
      ;;
    reset)
      # Every boot brings up the firmware's shell once.
      Shells=$(grep -ac 'UEFI Interactive Shell' "$Work/run/serial.log" 2>/dev/null)
      if [ ! -f "$Disk/boot$Boot.txt" ]; then
        Fail "$Name: boot $Boot did not come to its reset"
      elif [ "${Shells:-0}" -le "$Boot" ]; then
        Fail "$Name: the machine did not come up again after the reset of boot $Boot"
      else
        Passed=$((Passed + 1))
      fi
      Boot=$((Boot + 1))
      ;;
    last | reboot)
      [ "$Kind" = reboot ] && Boot=$((Boot + 1))
      Expand "$ExpectedDir/$Name.txt" >"$Compare/$Name.expected" || { Fail "$Name: no expected text"; continue; }
      # The console after the step's marker, escapes removed, each carriage return a line end.
      sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$Work/run/serial.log" 2>/dev/null | tr '\r' '\n' | grep -v '^[[:space:]]*$' |
        sed -n "/^vorn-last-step $Name\$/,\$p" | tail -n +2 >"$Compare/$Name.actual"
      Line=0
      Unmatched=""
      mapfile -t Shown <"$Compare/$Name.actual"
      while IFS= read -r Pattern; do
        while [ "$Line" -lt "${#Shown[@]}" ] && ! [[ "${Shown[$Line]}" =~ ^${Pattern}$ ]]; do
          Line=$((Line + 1))
        done
        if [ "$Line" -ge "${#Shown[@]}" ]; then
          Unmatched=$Pattern
          break
        fi
        Line=$((Line + 1))
      done <"$Compare/$Name.expected"
      if grep -qx 'vorn-last-step-returned' "$Compare/$Name.actual"; then
        Fail "$Name: the command came back; the machine was not reset"
      elif [ -n "$Unmatched" ]; then
        Fail "$Name: no console line matching '$Unmatched' (in order)"
        sed 's/^/  | /' "$Compare/$Name.actual" | tail -n 20
      else
        Passed=$((Passed + 1))
      fi
      ;;
  esac
done

[ "$Missing" -gt 5 ] && echo "FAIL: $((Missing - 5)) more steps without output"
if [ "$Failures" -ne 0 ]; then
  echo "FAIL: $Failures failures, $Passed steps passed ($Set; files in $Work)"
  exit 1
fi
echo "PASS: $Passed steps on $Set"
