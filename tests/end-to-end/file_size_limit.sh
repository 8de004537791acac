#!/bin/sh
# Under a file size limit of zero, each program that fails to write a file or its standard
# output says so and exits with 1, instead of being ended by SIGXFSZ without a word.
#   file_size_limit.sh SCRATCH VYNHOST TVXADMIN VYNREG MODULE [VYNSTUDIO]
set -u
scratch=$1 vynhost=$2 tvxadmin=$3 vynreg=$4 module=$5 studio=${6:-}
rm -rf "$scratch" && mkdir -p "$scratch" && printf 'manager\n' >"$scratch/in" || exit 1
failed=0

# expect WHAT PATTERN COMMAND...: the command, run under "ulimit -f 0" with its standard output
# going to a file, exits with 1 and writes a line matching PATTERN to standard error.
expect() {
  what=$1 pattern=$2
  shift 2
  # Standard error goes through a pipe: the limit applies to files only.
  err=$( { (ulimit -f 0 && exec "$@" <"$scratch/in" >"$scratch/out"); echo "exit status $?"; } 2>&1 )
  if ! printf '%s\n' "$err" | grep -q '^exit status 1$' || ! printf '%s\n' "$err" | grep -q -- "$pattern"; then
    printf '%s: expected exit status 1 and "%s", got:\n%s\n' "$what" "$pattern" "$err"
    failed=1
  fi
}

expect "vynhost saving a form" "cannot save form .*: File too large" \
  "$vynhost" -e "host.save(host.place('VynTreeControl.VynTreeView'), '$scratch/form.vtf')"
expect "vynhost printing" "^vynhost: cannot write standard output: File too large" \
  "$vynhost" -e "print(string.rep('x', 100000))"
expect "tvxadmin init" "^tvxadmin: " "$tvxadmin" init "$scratch/db"
expect "tvxadmin printing" "^tvxadmin: cannot write standard output: File too large" "$tvxadmin" --help
expect "vynreg registering" "cannot save registry .*: File too large" \
  "$vynreg" --registry "$scratch/registry" "$module"
if [ -n "$studio" ]; then
  expect "vynstudio printing" "^vynstudio: cannot write standard output: File too large" "$studio" --help
fi
exit $failed
