# The lists that `--help` gives, read from the programs themselves, for the tests that compare
# the man pages and the bash completions with them. Sourced by those tests.

# The commands of `tessilor-cli --help`: the first word of each line under "Commands:".
help_commands() {
    "$1" --help | sed -n '/^Commands:$/,/^[^ ]/{/^  [a-z]/{s/^  \([^ ]*\).*/\1/;p}}' | sort
}

# The options that `tessilor-cli COMMAND --help` names, and --help itself.
help_command_options() {
    { "$1" "$2" --help | grep -o -- '--[a-z][a-z-]*'; echo --help; } | sort -u
}

# The options of `tessilor --help`: the words that begin its lines of options ("  -h, --help").
help_program_options() {
    QT_QPA_PLATFORM=offscreen "$1" --help | grep -E '^  +-' |
        sed -E 's/^ +//; s/^(-[a-z]), /\1\n/; s/ .*//' | sort -u
}

# Prints what differs between two lists, each line marked with the list that lacks it.
# $1, $2: the lists' names; $3, $4: the lists.
differences() {
    comm -3 <(printf '%s\n' "$3" | sed '/^$/d' | sort) <(printf '%s\n' "$4" | sed '/^$/d' | sort) |
        sed -E "s/^\t(.*)/  \1: in $2, not in $1/; t; s/^(.*)/  \1: in $1, not in $2/"
}

# Marks the test failed, saying what differs, when two lists differ.
same_lists() {
    local report
    report=$(differences "$1" "$2" "$3" "$4")
    [ -z "$report" ] && return 0
    echo "$report" >&2
    failed=1
}
