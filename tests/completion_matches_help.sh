#!/usr/bin/env bash
# The bash completions offer what --help lists: tessilor-cli's commands as `tessilor-cli --help`
# lists them, each command's options as `tessilor-cli COMMAND --help` names them, tessilor's
# options as `tessilor --help` lists them; after an option that takes a folder, folders.
#   completion_matches_help.sh TESSILOR-CLI COMPLETION-FOLDER [TESSILOR]
set -euo pipefail
. "$(dirname "$0")/help_lists.sh"
cli=$(realpath "$1") completions=$(realpath "$2") program=${3:+$(realpath "$3")}
failed=0

# What the completion offers for the words given, the last one being completed: one a line.
offered() {
    local COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMPREPLY=()
    local function
    function=$(complete -p "$1" | sed -E 's/.* -F ([^ ]+) .*/\1/')
    "$function"
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}

. "$completions/tessilor-cli"
commands=$(help_commands "$cli")
same_lists "tessilor-cli --help" "its completion" "$commands" \
    "$(offered tessilor-cli '' | grep -v '^-')"
for command in $commands; do
    same_lists "tessilor-cli $command --help" "its completion" \
        "$(help_command_options "$cli" "$command")" "$(offered tessilor-cli "$command" -)"
done

# Files and folders, in a folder of their own.
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
mkdir folder
touch Chair.iff ./-x.iff
same_lists "the files" "the completion of a FILE" "$(printf '%s\n' -x.iff Chair.iff folder)" \
    "$(offered tessilor-cli objects '')"
same_lists "the folders" "the completion after --dir" folder \
    "$(offered tessilor-cli thumbnails Chair.iff --dir '')"
same_lists "the options" "the completion of -" "$(printf '%s\n' --help --no-backup)" \
    "$(offered tessilor-cli set Chair.iff -)"
same_lists "the files" "the completion of - after --" -x.iff "$(offered tessilor-cli set -- -)"
# set's fields after FILE and INDEX, as its help lists them (guid0 ... guid5 for the six halves).
fields=$("$cli" set --help | sed -n '/NAME=VALUE  /,$p' | sed -n 's/^    \([a-zA-Z0-9]*\) .*/\1/p' |
    sed 's/^guid0$/guid0\nguid1\nguid2\nguid3\nguid4\nguid5/')
same_lists "tessilor-cli set --help" "the completion of set's fields" \
    "$(printf '%s\n' $fields | sed 's/$/=/')" "$(offered tessilor-cli set Chair.iff 0 '')"

if [ -n "$program" ]; then
    . "$completions/tessilor"
    same_lists "tessilor --help" "its completion" "$(help_program_options "$program")" \
        "$(offered tessilor -)"
    same_lists "the folders" "the completion after --folder" folder \
        "$(offered tessilor --folder '')"
fi
exit $failed
