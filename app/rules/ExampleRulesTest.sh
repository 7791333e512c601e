#!/usr/bin/env bash
# Every line of the example rules file makes a real archive of real files, named as the
# program names them, and the archive lists back every file.
set -euo pipefail
rules=${1:?usage: ExampleRulesTest.sh RULES-FILE}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
line_number=0
while IFS= read -r line; do
  line_number=$((line_number + 1))
  IFS=$'\t' read -r -a fields <<<"$line"
  description=${fields[0]}
  extension=${fields[3]}
  words=("${fields[@]:4}")
  folder="$work/$line_number"
  mkdir -p "$folder/pics"
  echo "some text" >"$folder/a file.txt"
  head -c 5000 /dev/urandom >"$folder/pics/noise.bin"
  # A name that begins with a dash reaches the compressor as ./name.
  echo "dash" >"$folder/-dash.txt"
  archive="Archive$extension"
  command=()
  replaced=no
  for word in "${words[@]}"; do
    if [ "$replaced" = no ] && [ "$word" = FILENAME ]; then
      command+=("$archive")
      replaced=yes
    else
      command+=("$word")
    fi
  done
  command+=("a file.txt" "pics" "./-dash.txt")
  if ! (cd "$folder" && "${command[@]}" >/dev/null 2>"$work/stderr"); then
    echo "FAIL line $line_number ($description): the compressor failed: $(tail -n1 "$work/stderr")"
    failures=$((failures + 1))
    continue
  fi
  case $extension in
    .zip) listing=$(unzip -Z1 "$folder/$archive") ;;
    .7z) listing=$(7z l -ba -slt "$folder/$archive" | sed -n 's/^Path = //p') ;;
    *) listing=$(tar -tf "$folder/$archive") ;;
  esac
  for expected in "a file.txt" "pics/noise.bin" "-dash.txt"; do
    if ! grep -qxF -e "$expected" -e "./$expected" <<<"$listing"; then
      echo "FAIL line $line_number ($description): $expected is not in the archive"
      failures=$((failures + 1))
    fi
  done
  echo "ok line $line_number: $description [${fields[1]}] $extension"
done <"$rules"
[ "$line_number" -gt 0 ] || { echo "FAIL: no rule in $rules"; exit 1; }
exit $((failures > 0))
