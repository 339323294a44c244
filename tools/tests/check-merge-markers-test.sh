#!/usr/bin/env bash
# The merge-marker check on small repositories: each case commits one file
# and says whether the check must fail. Usage: check-merge-markers-test.sh
# <check script> <scratch folder>
set -u
check=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

# case NAME EXPECTED-STATUS CONTENT (printf format) [binary]
case_of() {
  local name=$1 expected=$2 content=$3 repo="$work/$1"
  git init -q "$repo"
  printf "$content" > "$repo/file.txt"
  git -C "$repo" add file.txt
  # An untracked file with markers is never looked at.
  printf '<<<<<<< HEAD\n' > "$repo/untracked.txt"
  bash "$check" "$repo" > "$repo.out" 2>&1
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected"; cat "$repo.out"
    failures=$((failures + 1))
  fi
}

case_of clean          0 'one\ntwo\n'
case_of ours           1 'a\n<<<<<<< HEAD\nb\n'
case_of theirs         1 'a\n>>>>>>> work/x\n'
case_of base           1 'a\n||||||| merged common ancestors\n'
case_of separator      1 'a\n=======\nb\n'
case_of bare_marker    1 '<<<<<<<\n'
case_of indented       0 '  <<<<<<< HEAD\n'
case_of longer_rule    0 'Title\n========\n'
case_of within_a_line  0 'x = "<<<<<<< HEAD"\n'
case_of arrows         0 '<<<<<<<<<< not a marker\n'
case_of binary         0 '\0<<<<<<< HEAD\n'

# Outside a git work tree the check says so rather than passing.
mkdir -p "$work/plain"
GIT_CEILING_DIRECTORIES=$work bash "$check" "$work/plain" > /dev/null 2>&1
status=$?
if [ "$status" -ne 2 ]; then
  echo "FAIL not_a_repository: status $status, expected 2"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "check-merge-markers-test: every case passed"
exit $((failures > 0))
