#!/usr/bin/env bash
# The README's examples as a user runs them: in the order written, on one new machine, checking what their
# comments claim, so that the README cannot drift from the programs.
#
# What runs: every fenced block opened with ```sh, line by line; blocks fenced otherwise are listings and
# are not run. Each line is a shell command line, run with bash in a scratch directory (VORN_MACHINE a
# new machine in it, HOME there too); `scripts/run PROGRAM` runs the program just built, as scripts/run does
# after its build. Standard input is the password "$README_PASSWORD" on every line, so that a password is
# set, typed at a prompt and typed again the same.
#
# What a line claims, in its comment (from the first " # " on):
#   - every text in double quotes is printed by the line (standard output or error);
#   - a comment that starts with "fails" means the line exits with a non-zero status; any other line exits 0.
#
# Usage: ReadmeExamples.sh README VornDmi VornCfg VornFlash vornsim   (README_VERBOSE=1: every line's output)
set -uo pipefail
Readme=$1
Programs=("$(realpath "$2")" "$(realpath "$3")" "$(realpath "$4")" "$(realpath "$5")")
Work=$(mktemp -d /tmp/vorn-readme-XXXXXX)
trap 'rm -rf "$Work"' EXIT
README_PASSWORD=Vorn-Admin-1

mkdir -p "$Work/scripts" "$Work/home"
cat >"$Work/scripts/run" <<RUN
#!/usr/bin/env bash
program=\$1
shift
case "\$program" in
  VornDmi) exec "${Programs[0]}" "\$@" ;;
  VornCfg) exec "${Programs[1]}" "\$@" ;;
  VornFlash) exec "${Programs[2]}" "\$@" ;;
  vornsim) exec "${Programs[3]}" "\$@" ;;
  *) echo "scripts/run: unknown program '\$program'" >&2; exit 2 ;;
esac
RUN
chmod +x "$Work/scripts/run"
for _ in $(seq 1 16); do echo "$README_PASSWORD"; done >"$Work/password"
export VORN_MACHINE="$Work/machine" HOME="$Work/home"
unset XDG_STATE_HOME VORN_DEBUG

Failed=0
Ran=0
Number=0
InBlock=0
while IFS= read -r Line || [ -n "$Line" ]; do
  Number=$((Number + 1))
  if [ $InBlock -eq 0 ]; then
    [ "$Line" = '```sh' ] && InBlock=1
    continue
  fi
  if [ "${Line:0:3}" = '```' ]; then
    InBlock=0
    continue
  fi
  [ -z "${Line// /}" ] && continue
  Command=$Line
  Comment=""
  if [[ "$Line" == *" # "* ]]; then
    Command=${Line%%" # "*}
    Comment=${Line#*" # "}
  fi
  Ran=$((Ran + 1))
  (cd "$Work" && timeout 60 bash -c "$Command" <"$Work/password" >"$Work/output" 2>&1)
  Status=$?
  Problems=()
  if [[ "$Comment" == fails* ]]; then
    [ $Status -eq 0 ] && Problems+=("exits 0, though its comment says it fails")
  elif [ $Status -ne 0 ]; then
    Problems+=("exits $Status")
  fi
  Rest=$Comment
  while [[ "$Rest" =~ \"([^\"]*)\" ]]; do
    Claim=${BASH_REMATCH[1]}
    Rest=${Rest#*\"$Claim\"}
    grep -qF -- "$Claim" "$Work/output" || Problems+=("does not print \"$Claim\"")
  done
  if [ ${#Problems[@]} -gt 0 ] || [ -n "${README_VERBOSE:-}" ]; then
    [ ${#Problems[@]} -gt 0 ] && Failed=$((Failed + 1))
    echo "README.md:$Number: $Line"
    [ ${#Problems[@]} -gt 0 ] && printf '  %s\n' "${Problems[@]}"
    sed 's/^/  | /' "$Work/output" | head -40
  fi
done <"$Readme"

echo "README examples: $Ran lines run, $Failed failed"
[ $Ran -gt 0 ] && [ $Failed -eq 0 ]
