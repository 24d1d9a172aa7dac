#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Loads keyblot-cli's bash completion and checks what it offers at each kind of word; checks that
# the zsh completion parses when zsh is installed.
#   completion.sh DIR    (DIR holds keyblot-cli.bash and _keyblot-cli)
set -uo pipefail
dir="$(cd "$1" && pwd)"
failed=0

# shellcheck source=/dev/null
source "$dir/keyblot-cli.bash" || { echo "FAIL: the bash completion does not load"; exit 1; }

# expect "WORD|WORD|..." CANDIDATE...: the command line as bash splits it, cursor on the last word.
expect()
{
    local line=$1
    shift
    IFS='|' read -r -a COMP_WORDS <<<"$line|"
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _keyblot_cli
    local got expected
    got=$(printf '[%s]' "${COMPREPLY[@]}")
    expected=$(printf '[%s]' "$@")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line': got $got, expected $expected"
        failed=1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/study 1"
touch "$work/study 1/A01.fcs" "$work/notes.txt"
cd "$work" || exit 1

expect "keyblot-cli|"            inspect mask audit
expect "keyblot-cli|a"           audit
expect "keyblot-cli|-q|m"        mask
expect "keyblot-cli|--format|json|i" inspect
expect "keyblot-cli|mask|--d"    --dry-run
expect "keyblot-cli|audit|--d"
expect "keyblot-cli|inspect|--s" --show-values --scope
expect "keyblot-cli|--ver"       --version
# Keywords come quoted as the word is, so that the shell passes them on unchanged.
expect "keyblot-cli|mask|--keyword|pa"          'PATIENT\ ID'
expect "keyblot-cli|mask|--keyword|\"S"         "SAMPLE ID"
expect "keyblot-cli|mask|--keyword|'\$S"        '$SRC' '$SMNO'
expect "keyblot-cli|mask|--keyword|\"\$S"       '\$SRC' '\$SMNO'
expect "keyblot-cli|mask|--keyword|=|\\\$S"     '\$SRC' '\$SMNO'
expect "keyblot-cli|mask|--keyword|@"           @SAMPLEID1 @SAMPLEID2 @SAMPLEID3 @SAMPLEID4 @BARCODE
expect "keyblot-cli|mask|--keyword|GTI\$F"      'GTI\$FULLUSERNAME'
expect "keyblot-cli|mask|--keyword|E"           'EXPERIMENT\ NAME' 'EXPORT\ USER\ NAME'
expect "keyblot-cli|--format|=|"                text tsv json jsonl html
expect "keyblot-cli|--format|="                 text tsv json jsonl html
expect "keyblot-cli|audit|--m"                  --manifest
expect "keyblot-cli|inspect|--m"
expect "keyblot-cli|audit|--manifest|n"         notes.txt
expect "keyblot-cli|mask|--scope|t"             text
expect "keyblot-cli|mask|-r|--keyword|PATIENT ID|s" "study 1"
expect "keyblot-cli|audit|study 1/"             "study 1/A01.fcs"
expect "keyblot-cli|mask|--files-from|n"        notes.txt

# Every keyword of the identity set is offered.
expect "keyblot-cli|mask|--keyword|'" "PATIENT ID" "SAMPLE ID" '$SRC' '$SMNO' '$OP' '$EXP' \
    '$FIL' '$PROJ' "EXPERIMENT NAME" "TUBE NAME" "EXPORT USER NAME" "LOGIN NAME" \
    "CASE NUMBER" @SAMPLEID1 @SAMPLEID2 @SAMPLEID3 @SAMPLEID4 @BARCODE 'GTI$USERNAME' \
    'GTI$FULLUSERNAME' 'GTI$SAMPLEID'

if command -v zsh >/dev/null; then
    zsh -n "$dir/_keyblot-cli" || { echo "FAIL: the zsh completion does not parse"; failed=1; }
else
    echo "zsh is not installed: its completion was not checked"
fi
[ $failed -eq 0 ] && echo "completion: all checks passed"
exit $failed
