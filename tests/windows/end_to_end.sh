#!/usr/bin/env bash
# End-to-end runs of the Windows program under wine, each in a fresh working folder with
# tools\zx7.exe (ours) and tools\pasmo.exe (built from Debian's pasmo source).
#   end_to_end.sh WINDOWS_BUILD NATIVE_BUILD
# Runs in the wine environment that scripts/windows-tests.sh sets up (private prefix, no
# display, winebrowser disabled). Leaves its folders in WINDOWS_BUILD/end-to-end.
set -uo pipefail

win_build=$1
native_build=$2
here=$(cd "$(dirname "$0")" && pwd)
# The release the transcripts show, from VERSION at the top of the source tree.
version=$(head -n 1 "$here/../../VERSION")
scratch="$win_build/end-to-end"
rm -rf "$scratch"
mkdir -p "$scratch"

failures=0
current=setup
fail() {
  echo "FAIL [$current]: $*" >&2
  failures=$((failures + 1))
}
expect_eq() {
  [[ "$1" == "$2" ]] || fail "$3: expected [$2], got [$1]"
}

# Drive Z: of every wine prefix is the Unix root.
windows_path() {
  local path=$1
  printf 'Z:%s' "${path//\//\\}"
}

# The console file as UTF-8 text with CR LF kept.
decoded() {
  iconv -f UTF-16LE -t UTF-8 "$1"
}

# Standard output redirected to a file: UTF-16LE, no byte-order mark, every line end CR LF.
expect_console_encoding() {
  local file=$1
  local size lines crs crlf
  size=$(stat -c %s "$file")
  ((size % 2 == 0)) || fail "odd byte count $size in $file"
  [[ "$(head -c 2 "$file" | od -An -tx1 | tr -d ' ')" != "fffe" ]] || fail "byte-order mark in $file"
  lines=$(decoded "$file" | wc -l)
  crs=$(decoded "$file" | tr -cd '\r' | wc -c)
  crlf=$(decoded "$file" | grep -c $'\r$')
  [[ $lines == "$crs" && $lines == "$crlf" ]] || fail "line ends are not all CR LF in $file"
}

# The console file holds exactly the transcript of GOLDEN (written with LF line ends), in
# which @VERSION@ stands for the release and @BASE@ for the Windows path of FOLDER when one
# is given.
expect_console_file() {
  local file=$1 golden=$2 folder=${3:-}
  expect_console_encoding "$file"
  local base="" line
  [[ -n $folder ]] && base=$(windows_path "$folder")
  while IFS= read -r line || [[ -n $line ]]; do
    line=${line//@VERSION@/$version}
    [[ -n $base ]] && line=${line//@BASE@/$base}
    printf '%s\r\n' "$line"
  done <"$golden" | iconv -f UTF-8 -t UTF-16LE >"$file.expected"
  if ! cmp -s "$file" "$file.expected"; then
    fail "transcript differs from $(basename "$golden"):"
    diff <(decoded "$file" | tr -d '\r') <(decoded "$file.expected" | tr -d '\r') >&2
  fi
}

# The same inputs for every run: a game tape made by pasmo with its own loader and renamed
# "My & Game" (so the finished tape's name holds a space and an ampersand), a loading
# screen, three songs and the test player sources.
inputs="$scratch/inputs"
make_inputs() {
  mkdir -p "$inputs/bin" "$inputs/asm"
  cp "$here/fixture/asm/cadenzor.asm" "$inputs/asm/"
  # Run in the inputs folder: pasmo names the code block after the output path.
  (cd "$inputs" && pasmo --tapbas "$here/fixture/game.asm" game.tap >/dev/null)
  rename_game_tape "$inputs/game.tap" "My & Game "
  yes "cadenzor loading screen" | head -c 6912 >"$inputs/screen.scr"
  seq 1 500 | head -c 1500 >"$inputs/bin/music01.pt3"
  seq 1000 3 5000 | head -c 2200 >"$inputs/bin/music02.pt3"
  seq -s, 7 7 9000 | head -c 1300 >"$inputs/bin/music03.pt3"
}

# Writes a ten-character name into the first header of a tape and mends its checksum.
rename_game_tape() {
  local tape=$1 name=$2
  printf '%s' "$name" | dd of="$tape" bs=1 seek=4 conv=notrunc status=none
  local checksum=0 byte
  for byte in $(od -An -tu1 -j2 -N18 "$tape"); do
    checksum=$((checksum ^ byte))
  done
  printf "\\x$(printf %02x "$checksum")" | dd of="$tape" bs=1 seek=20 conv=notrunc status=none
}

# A working folder NAME for the Windows program, with the tools in place.
new_work_folder() {
  local folder="$scratch/$1"
  cp -r "$inputs" "$folder"
  mkdir -p "$folder/tools"
  cp "$win_build/zx7.exe" "$win_build/pasmo/pasmo.exe" "$folder/tools/"
  printf '%s' "$folder"
}

# A folder holding cadenzor.exe with record_call.exe beside it as cmd.exe: Windows looks for
# a program in the starting program's own folder first, so the launch reaches the recorder,
# which writes the command line and working folder it was given to recorded_call.txt.
recording_app="$scratch/app"
make_recording_app() {
  mkdir -p "$recording_app"
  cp "$win_build/cadenzor.exe" "$recording_app/"
  cp "$win_build/record_call.exe" "$recording_app/cmd.exe"
}

# The launch that the last run through the recording app made: cmd.exe with "/c" and the
# finished tape's full path in two pairs of quotes, started in the working folder.
expect_launch() {
  local folder=$1 tape=$2
  local recorded
  recorded=$(cat "$recording_app/recorded_call.txt" 2>/dev/null)
  rm -f "$recording_app/recorded_call.txt"
  expect_eq "$recorded" "\"cmd.exe\" /c \"\"$(windows_path "$folder")\\$tape\"\"
$(windows_path "$folder")" "launch line and working folder"
}

expect_no_launch() {
  [[ ! -e "$recording_app/recorded_call.txt" ]] || fail "launched: $(cat "$recording_app/recorded_call.txt")"
  rm -f "$recording_app/recorded_call.txt"
}

intermediates=(asm/music.asm asm/irinclude.asm asm/musicdepacks.asm asm/musicplayback.asm
  asm/musicsizes.asm asm/variable.asm asm/gamestart.asm cadenzor.tap cadenzor.bin cadenzor.sym
  screen.tap TEVCode.tap cadenzorbas.tap)

finished_tape="out_My & Game.tap"

# The Linux build's finished tape from the same inputs, for comparison.
linux_tape="$scratch/linux/$finished_tape"
make_linux_tape() {
  current="Linux build"
  local folder="$scratch/linux"
  cp -r "$inputs" "$folder"
  (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY "$native_build/cadenzor" \
    >"$scratch/linux.stdout" 2>&1 </dev/null) || fail "the Linux build's run failed"
  [[ -f $linux_tape ]] || fail "the Linux build made no $finished_tape"
}

# A run takes a few seconds; one that hangs (a launch that never returns) is cut off rather
# than holding up the whole test run.
run_limit=120

# Runs the Windows program in FOLDER with standard output in OUT; sets `status`.
run_windows() {
  local folder=$1 program=$2 out=$3
  shift 3
  (cd "$folder" && timeout "$run_limit" wine "$program" "$@" >"$out" 2>"$out.stderr" </dev/null)
  status=$?
}

# Runs the command line LINE (after the program's own quoted path) exactly as written, in
# FOLDER, optionally with HELD (a path inside FOLDER) held open without sharing.
run_line() {
  local folder=$1 line=$2 out=$3 held=${4:-}
  printf '"%s"%s' "$(windows_path "$recording_app/cadenzor.exe")" "$line" >"$out.line"
  local arguments=("$(windows_path "$out.line")")
  [[ -n $held ]] && arguments+=("$(windows_path "$folder/$held")")
  (cd "$folder" && timeout "$run_limit" wine "$win_build/run_line.exe" "${arguments[@]}" \
    >"$out" 2>"$out.stderr" </dev/null)
  status=$?
}

test_full_run() {
  current="full run, read-only leftovers"
  local folder
  folder=$(new_work_folder full)
  # Leftovers of an earlier run, marked read-only: an include file and the loader tape.
  printf ';old\r\n' >"$folder/asm/music.asm"
  printf 'old loader' >"$folder/TEVCode.tap"
  chmod 0444 "$folder/asm/music.asm" "$folder/TEVCode.tap"
  run_windows "$folder" "$win_build/cadenzor.exe" "$scratch/full.stdout"
  expect_eq "$status" 0 "exit code"
  # wine's own cmd.exe has no program for a tape and says so on standard error, naming the
  # path it was given as one quoted file name.
  grep -qF "'\"$(windows_path "$folder")\\$finished_tape\"'" "$scratch/full.stdout.stderr" ||
    fail "cmd.exe was not given the finished tape: $(cat "$scratch/full.stdout.stderr")"
  expect_console_file "$scratch/full.stdout" "$here/expected/full_run.txt"
  if [[ -f "$folder/$finished_tape" ]]; then
    cmp -s "$folder/$finished_tape" "$linux_tape" ||
      fail "finished tape differs from the Linux build's"
  else
    fail "no finished tape"
  fi
  local name
  for name in "${intermediates[@]}"; do
    [[ ! -e "$folder/$name" ]] || fail "$name left behind by the clean-up"
  done
  for name in music01 music02 music03; do
    [[ -s "$folder/bin/$name.pt3.zx7" ]] || fail "no compressed $name"
  done
}

test_no_cleanup_and_launch() {
  current="/nc run, launch line"
  local folder
  folder=$(new_work_folder nc)
  printf ';old\r\n' >"$folder/asm/music.asm"
  chmod 0444 "$folder/asm/music.asm"
  run_windows "$folder" "$recording_app/cadenzor.exe" "$scratch/nc.stdout" /nc
  expect_eq "$status" 0 "exit code"
  expect_console_file "$scratch/nc.stdout" "$here/expected/no_cleanup_run.txt"
  local name
  for name in "${intermediates[@]}"; do
    [[ -e "$folder/$name" ]] || fail "$name removed despite /nc"
  done
  local header=";Cadenzor Quillmere 2017 v$version"$'\r\n'
  expect_eq "$(head -c ${#header} "$folder/asm/music.asm" | od -An -c | tr -s ' ')" \
    "$(printf '%s' "$header" | od -An -c | tr -s ' ')" \
    "read-only music.asm replaced"
  [[ -w "$folder/asm/music.asm" && $(stat -c %a "$folder/asm/music.asm") != 444 ]] ||
    fail "music.asm still read-only"
  expect_launch "$folder" "$finished_tape"
  cmp -s "$folder/$finished_tape" "$linux_tape" || fail "finished tape differs from the Linux build's"
}

test_file_held_without_sharing() {
  current="music.asm held by another process"
  local folder
  folder=$(new_work_folder held)
  run_line "$folder" "" "$scratch/held.stdout" asm/music.asm
  expect_eq "$status" 1 "exit code"
  expect_console_file "$scratch/held.stdout" "$here/expected/held_file_run.txt"
  [[ ! -e "$folder/$finished_tape" ]] || fail "a finished tape was made"
  expect_no_launch
}

# Another run holds the lock file: this one stops at once, before any stage has written.
test_folder_in_use() {
  current="lock file held by another run"
  local folder
  folder=$(new_work_folder locked)
  printf 'earlier tape' >"$folder/$finished_tape"
  run_line "$folder" "" "$scratch/locked.stdout" cadenzor.lock
  expect_eq "$status" 1 "exit code"
  expect_console_file "$scratch/locked.stdout" "$here/expected/locked_folder_run.txt"
  [[ ! -e "$folder/asm/variable.asm" && ! -e "$folder/screen.tap" ]] || fail "a stage wrote"
  expect_eq "$(cat "$folder/$finished_tape")" "earlier tape" "earlier finished tape"
  expect_no_launch
}

test_verbose_run() {
  current="verbose run"
  local folder
  folder=$(new_work_folder verbose)
  run_windows "$folder" "$recording_app/cadenzor.exe" "$scratch/verbose.stdout" /V
  expect_eq "$status" 0 "exit code"
  expect_console_file "$scratch/verbose.stdout" "$here/expected/verbose_run.txt" "$folder"
  expect_launch "$folder" "$finished_tape"
  cmp -s "$folder/$finished_tape" "$linux_tape" || fail "finished tape differs from the Linux build's"
}

# A working folder whose name holds a letter beyond ASCII (one of the ANSI code page, which
# Debian's pasmo.exe and zx7.exe also take): the paths reach the tools intact, and zx7's
# report of them comes back from the code page to the console as the same letter.
test_non_ascii_folder() {
  current="working folder with a non-ASCII name"
  local folder
  folder=$(new_work_folder "Spiel é")
  run_windows "$folder" "$recording_app/cadenzor.exe" "$scratch/non-ascii.stdout" /v
  expect_eq "$status" 0 "exit code"
  expect_console_file "$scratch/non-ascii.stdout" "$here/expected/verbose_run.txt" "$folder"
  expect_launch "$folder" "$finished_tape"
  cmp -s "$folder/$finished_tape" "$linux_tape" || fail "finished tape differs from the Linux build's"
}

test_missing_tools() {
  current="no tools folder"
  local folder
  folder=$(new_work_folder no-tools)
  rm -r "$folder/tools"
  run_line "$folder" "" "$scratch/no-tools.stdout"
  expect_eq "$status" 1 "exit code"
  expect_console_file "$scratch/no-tools.stdout" "$here/expected/missing_tools_run.txt" "$folder"
  expect_no_launch
}

# Command lines as a user types them, split by the tool's own rule: quotes mid-parameter, a
# quoted path with a space, upper case, "/tap:..\other.tap", an unterminated quote.
test_command_lines() {
  local cases=(
    '|/VAR:A|a|'
    '|"/tap:..\My Other.TAP"|m|..\my other.tap'
    '|/ta"p:..\x y".TAP /var:e|e|..\x y.tap'
    '|/tap:..\other.tap /Var:U|u|..\other.tap'
    '|/var:b "/tap:..\open end.tap|b|..\open end.tap'
  )
  local index=0 entry line letter tape folder text
  for entry in "${cases[@]}"; do
    index=$((index + 1))
    IFS='|' read -r _ line letter tape <<<"$entry"
    current="command line $line"
    folder=$(new_work_folder "line$index")
    run_line "$folder" " $line" "$scratch/line$index.stdout"
    text=$(decoded "$scratch/line$index.stdout" | tr -d '\r')
    grep -qxF "Variable to use "$'\t'": $letter" <<<"$text" || fail "variable is not $letter"
    if [[ -z $tape ]]; then
      expect_eq "$status" 0 "exit code"
      grep -q "Could not find" <<<"$text" && fail "unexpected error line"
    else
      expect_eq "$status" 1 "exit code"
      grep -qF "ERROR!! Could not find $tape? Tried " <<<"$text" || fail "no error line for $tape"
    fi
    # A run that reported an error makes no finished tape and opens none.
    if [[ -z $tape ]]; then
      expect_launch "$folder" "$finished_tape"
    else
      expect_no_launch
      [[ ! -e "$folder/out_finished.tap" ]] || fail "a finished tape without its game was made"
    fi
  done
}

# A bare tape name from the working folder, the finished tape into a subfolder with -o, and
# no launch.
test_output_and_no_launch() {
  current="-o into a subfolder, --no-launch"
  local folder text
  folder=$(new_work_folder output)
  mv "$folder/game.tap" "$folder/mine.tap"
  mkdir "$folder/made"
  run_line "$folder" ' mine.tap -o made\new.tap --no-launch' "$scratch/output.stdout"
  expect_eq "$status" 0 "exit code"
  text=$(decoded "$scratch/output.stdout" | tr -d '\r')
  grep -qxF "Finished tape"$'\t\t'": made\\new.tap" <<<"$text" || fail "no finished tape line in: $text"
  grep -q "Trying to launch" <<<"$text" && fail "a launch line with --no-launch"
  expect_no_launch
  cmp -s "$folder/made/new.tap" "$linux_tape" || fail "made\\new.tap differs from the Linux build's"
  [[ ! -e "$folder/$finished_tape" ]] || fail "$finished_tape made beside the chosen path"
}

# cmd.exe would expand %OS% inside the quotes and open another file, so such a name is
# opened through the shell directly and never reaches cmd.exe.
test_percent_in_name() {
  current="percent sign in the game's name"
  local folder
  folder=$(new_work_folder percent)
  rename_game_tape "$folder/game.tap" "%OS%      "
  run_windows "$folder" "$recording_app/cadenzor.exe" "$scratch/percent.stdout"
  expect_eq "$status" 0 "exit code"
  [[ -s "$folder/out_%OS%.tap" ]] || fail "no out_%OS%.tap"
  expect_no_launch
}

# What no Windows file name can hold becomes "_": the tape is built and named so.
test_unfit_names() {
  local names=('*?<>|":\/ ' $'\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF' 'CON       ')
  local expected=('out__________.tap' 'out___________.tap' 'out__.tap')
  local i folder
  for i in "${!names[@]}"; do
    current="game's name that Windows cannot take (${expected[i]})"
    folder=$(new_work_folder "unfit-$i")
    rename_game_tape "$folder/game.tap" "${names[i]}"
    run_windows "$folder" "$recording_app/cadenzor.exe" "$scratch/unfit.stdout"
    expect_eq "$status" 0 "exit code"
    [[ -s "$folder/${expected[i]}" ]] || fail "no ${expected[i]}"
    rm -f "$recording_app/recorded_call.txt"
  done
}

# Every file below FOLDER with its size, mode and checksum.
folder_state() {
  (cd "$1" && find . -printf '%P %y %m %s\n' | sort && find . -type f -print0 | sort -z |
    xargs -0 md5sum)
}

# The usage text, the version and an unknown option: answered before the banner, with the
# working folder left exactly as it was.
test_answers_without_building() {
  local folder before text
  folder=$(new_work_folder answers)
  printf ';old\r\n' >"$folder/asm/variable.asm"
  before=$(folder_state "$folder")
  local cases=(
    '/?|0|usage: cadenzor [OPTION]... [PATH.tap]'
    '/?|0|  -o PATH, --output=PATH  the finished tape (default out_NAME.tap), from the'
    '/H|0|  tools\pasmo.exe   the Pasmo assembler'
    "--version|0|cadenzor $version"
    '/nc /x|1|ERROR!! Unknown parameter /x (see cadenzor --help)'
    'build|1|ERROR!! Unknown parameter build (see cadenzor --help)'
    '/var:z|1|ERROR!! /var:z: the game variable is one letter a to u (see cadenzor --help)'
  )
  local entry line code expected
  for entry in "${cases[@]}"; do
    IFS='|' read -r line code expected <<<"$entry"
    current="answer to $line"
    run_line "$folder" " $line" "$scratch/answers.stdout"
    expect_eq "$status" "$code" "exit code"
    expect_console_encoding "$scratch/answers.stdout"
    text=$(decoded "$scratch/answers.stdout" | tr -d '\r')
    grep -qxF -- "$expected" <<<"$text" || fail "no line [$expected] in: $text"
    grep -q "Cadenzor Quillmere" <<<"$text" && fail "the banner was printed"
    expect_eq "$(folder_state "$folder")" "$before" "working folder after $line"
    expect_no_launch
  done
}

# The download as a user gets it: unzipped into an empty folder, the example built there
# with nothing but what the zip holds; its tape equals the Linux build's from a copy of the
# same folder.
test_windows_zip() {
  current="Windows zip"
  local zip=("$win_build"/cadenzor-*-windows.zip)
  [[ -s ${zip[0]} ]] || { fail "no cadenzor-*-windows.zip in $win_build"; return; }
  local unpacked="$scratch/zip" linux="$scratch/zip-linux"
  mkdir -p "$unpacked"
  (cd "$unpacked" && unzip -q "${zip[0]}") || fail "unzip failed"
  local name
  for name in cadenzor.exe zx7.exe README.txt COPYING.txt example/README.md example/game.tap \
    example/screen.scr example/asm/cadenzor.asm example/bin/music01.pt3 \
    example/tools/zx7.exe example/tools/pasmo.exe example/tools/pasmo-COPYING.txt \
    z80ex-COPYING.txt; do
    [[ -s $unpacked/$name ]] || fail "$name missing from the zip"
  done
  [[ -n $(find "$unpacked/example/tools/pasmo-source" -name 'pasmo_*.orig.tar.*') ]] ||
    fail "pasmo's source is missing from the zip"
  [[ -n $(find "$unpacked/z80ex-source" -name 'z80ex_*.orig.tar.*') ]] ||
    fail "z80ex's source is missing from the zip"
  local lines crlf
  lines=$(wc -l <"$unpacked/README.txt")
  crlf=$(grep -c $'\r$' "$unpacked/README.txt")
  [[ $lines -gt 0 && $lines == "$crlf" ]] || fail "README.txt line ends are not all CR LF"
  grep -qF "(GPL-3.0-or-later), whose text is COPYING.txt" "$unpacked/README.txt" ||
    fail "README.txt does not name the licence"
  tr -d '\r' <"$unpacked/COPYING.txt" | cmp -s - "$here/../../COPYING" ||
    fail "COPYING.txt is not the licence's text"

  cp -r "$unpacked/example" "$linux"
  (cd "$linux" && env -u DISPLAY -u WAYLAND_DISPLAY "$native_build/cadenzor" \
    >"$scratch/zip-linux.stdout" 2>&1 </dev/null) || fail "the Linux build's run failed"
  run_windows "$unpacked/example" "$unpacked/cadenzor.exe" "$scratch/zip.stdout"
  expect_eq "$status" 0 "exit code"
  if [[ -s "$unpacked/example/out_loader.tap" ]]; then
    cmp -s "$unpacked/example/out_loader.tap" "$linux/out_loader.tap" ||
      fail "the zip example's tape differs from the Linux build's"
  else
    fail "no out_loader.tap in the zip's example folder"
  fi
}

make_inputs
make_recording_app
make_linux_tape
test_full_run
test_no_cleanup_and_launch
test_file_held_without_sharing
test_folder_in_use
test_verbose_run
test_missing_tools
test_command_lines
test_output_and_no_launch
test_non_ascii_folder
test_percent_in_name
test_unfit_names
test_answers_without_building
test_windows_zip

if ((failures > 0)); then
  echo "windows end-to-end: $failures failure(s); folders kept in $scratch" >&2
  exit 1
fi
echo "windows end-to-end: all passed"
