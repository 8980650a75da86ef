#!/usr/bin/env bash
# The bash completion of a program as the package installs it, loaded by bash-completion's own
# loader from a completions folder of that layout, completes an option and a file argument.
#   check_completion.sh HELP_PAGE_PY PROGRAM
set -euo pipefail

help_page="$1"
program="$2"
name="$(basename "$program")"
loader=/usr/share/bash-completion/bash_completion
if [ ! -r "$loader" ]; then
    echo "check_completion: bash-completion is not installed ($loader)" >&2
    exit 1
fi
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/bash-completion/completions"
python3 "$help_page" completion "$program" "$data/bash-completion/completions/$name"
touch "$data/job.txt"

XDG_DATA_HOME="$data" NAME="$name" DATA="$data" LOADER="$loader" bash --norc --noprofile -c '
    set -u
    source "$LOADER"
    __load_completion "$NAME" || { echo "no completion loaded for $NAME" >&2; exit 1; }
    complete -p "$NAME" >/dev/null
    fn=$(complete -p "$NAME" | sed -E "s/.*-F ([^ ]+).*/\1/")
    complete_line() {
        COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
        COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$fn" "$NAME" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    }
    complete_line "$NAME" --cr
    [ "${COMPREPLY[*]}" = "--crop" ] || { echo "--cr gave: ${COMPREPLY[*]}" >&2; exit 1; }
    cd "$DATA"
    complete_line "$NAME" --job jo
    [ "${COMPREPLY[*]}" = "job.txt" ] || { echo "--job jo gave: ${COMPREPLY[*]}" >&2; exit 1; }
'
echo "check_completion: $name completes its options and files"
