#!/usr/bin/env bash
# scripts/test and scripts/run-demo as a user on a small or shared machine runs
# them: CMAKE_BUILD_PARALLEL_LEVEL, or -j N, caps the compilers the build runs
# and the test processes ctest runs at once, and run-demo echoes the very
# command it runs. cmake, ctest, jq, qx and the package set-up are stand-ins
# that write down how they were called. Usage: parallel-level.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$source_dir/scripts/test" "$source_dir/scripts/run-demo" "$work/repo/scripts/"
log="$work/calls"
printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/setup"
# cmake: a build leaves a qx that writes down how it was called, each word
# quoted as the shell would read it back.
cat >"$work/qx" <<'FAKE'
#!/usr/bin/env bash
line="$0"
for word in "$@"; do
  [[ "$word" =~ ^[A-Za-z0-9_./=,:+@%-]+$ ]] || word=$(printf '%q' "$word")
  line+=" $word"
done
echo "qx $line" >>"$QX_CALLS"
FAKE
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >>"$QX_CALLS"
if [[ "$1" == --build ]]; then
  mkdir -p "$2"
  cp "$QX_FAKE" "$2/qx"
fi
FAKE
printf '#!/bin/sh\necho "ctest $*" >>"$QX_CALLS"\n' >"$work/bin/ctest"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/jq"
chmod +x "$work/repo/scripts/setup" "$work/qx" "$work/bin/"*
export PATH="$work/bin:$PATH" QX_CALLS="$log" QX_FAKE="$work/qx"

failures=0
# Runs a script with the given environment and arguments; the calls it made.
calls() {
  : >"$log"
  (cd "$work/repo" && env "$@" >"$work/out" 2>&1) || echo "exit $?" >>"$log"
  cat "$log"
}
expect() { # what, pattern, text
  if ! grep -qE -- "$2" <<<"$3"; then
    echo "FAIL: $1: no line matches '$2' in:"; echo "$3"; failures=$((failures + 1))
  fi
}
refuse() { # what, pattern, text
  if grep -qE -- "$2" <<<"$3"; then
    echo "FAIL: $1: a line matches '$2' in:"; echo "$3"; failures=$((failures + 1))
  fi
}

for run in "CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/test" "CMAKE_BUILD_PARALLEL_LEVEL=8 scripts/test -j 2" \
           "CMAKE_BUILD_PARALLEL_LEVEL=8 scripts/test -j2"; do
  # shellcheck disable=SC2086
  text=$(calls $run)
  expect "$run: the build" '^cmake --build build/test --parallel 2$' "$text"
  expect "$run: the tests" '^ctest .*--parallel 2( |$)' "$text"
  refuse "$run: every build and test run is capped" '^(cmake --build|ctest) ' \
    "$(grep -vE -- '--parallel 2( |$)' <<<"$text" || true)"
done
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/test --each)
expect "--each" '^cmake --build build/each --parallel 2$' "$text"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=8 scripts/test -j 3 --each)
expect "-j before --each" '^cmake --build build/each --parallel 3$' "$text"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=x scripts/test)
expect "a level that is no number is refused" '^exit 2$' "$text"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=2 scripts/test -j 0)
expect "-j 0 is refused" '^exit 2$' "$text"

text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=2 FRAMES=5 scripts/run-demo)
expect "run-demo: the build" '^cmake --build build/release --parallel 2 --target qx demo-root$' "$text"
ran=$(grep '^qx ' <<<"$text" | sed 's/^qx //; s/ $//')
echoed=$(grep '^run-demo: build/release/qx ' "$work/out" | sed 's/^run-demo: //')
if [[ -z "$ran" || "$ran" != "$echoed" ]]; then
  echo "FAIL: run-demo echoes '$echoed' but runs '$ran'"; failures=$((failures + 1))
fi
expect "run-demo: the frames" '--frames=5( |$)' "$ran"
expect "run-demo: the hero's script by default" '--input=Content/demo/hero-run.input( |$)' "$ran"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=2 FRAMES=5 scripts/run-demo --no-input)
refuse "run-demo --no-input: no script" '^qx .*--input=' "$text"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=2 FRAMES=5 scripts/run-demo --villain)
expect "run-demo --villain: the second player's script" '^qx .*--input=Content/demo/villain-run.input( |$)' "$text"
expect "run-demo --villain: its sequence" '^qx .*--dump-frames=300,340,420,450,480( |$)' "$text"
text=$(calls CMAKE_BUILD_PARALLEL_LEVEL=8 scripts/run-demo -j 3)
expect "run-demo -j 3" '^cmake --build build/release --parallel 3 ' "$text"

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "all calls capped"
