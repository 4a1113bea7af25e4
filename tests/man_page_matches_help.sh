#!/usr/bin/env bash
# The man pages name what --help lists: tessilor-cli(1) every command of `tessilor-cli --help`,
# and tessilor(1) every option of `tessilor --help`, no more and no fewer.
#   man_page_matches_help.sh TESSILOR-CLI MAN-FOLDER [TESSILOR]
set -euo pipefail
. "$(dirname "$0")/help_lists.sh"
cli=$1 man=$2 program=${3:-}
failed=0

# The tags of the .TP paragraphs of one section (.SH NAME) of a page, as plain text.
section_tags() {
    awk -v section="$2" '
        /^\.SH / { inside = ($0 == ".SH " section) ; next }
        inside && tag { print; tag = 0; next }
        inside && /^\.TP/ { tag = 1 }' "$1" |
        sed -E 's/^\.[A-Z]+ +//; s/\\f[BIRP]//g; s/\\-/-/g; s/"//g'
}

page_commands=$(section_tags "$man/tessilor-cli.1" COMMANDS | sed 's/[ =].*//' | sort)
same_lists "tessilor-cli --help" "tessilor-cli(1)" "$(help_commands "$cli")" "$page_commands"

if [ -n "$program" ]; then
    page_options=$(section_tags "$man/tessilor.1" OPTIONS | grep -oE -- '(^| )--?[a-z][a-z-]*' |
        tr -d ' ' | sort -u)
    same_lists "tessilor --help" "tessilor(1)" "$(help_program_options "$program")" "$page_options"
fi
exit $failed
