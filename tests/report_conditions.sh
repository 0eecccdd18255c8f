#!/usr/bin/env bash
# Runs the real program under a table of process conditions and checks each
# run: the exact report bytes where standard output can hold them, and always
# exit status 0 and an empty standard error.
#
# usage: report_conditions.sh GOLDEN lf|crlf [--keep-env NAME]... -- COMMAND...
# COMMAND is the program, behind its emulator when cross-compiled. Variables
# named by --keep-env survive the empty-environment case (an emulator may
# need them to start at all).
set -u

golden=$1 newline=$2
shift 2
kept_env=()
while [[ $1 == --keep-env ]]; do
    [[ -v $2 ]] && kept_env+=("$2=${!2}")
    shift 2
done
[[ $1 == -- ]] && shift
command=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $newline == crlf ]]; then
    sed 's/$/\r/' "$golden" >"$work/expected"
else
    cp "$golden" "$work/expected"
fi
head -c 1048576 /dev/urandom >"$work/input"

# Cases that must print the report byte for byte. The arguments stay within
# Windows' limit of 32767 characters for a whole command line.
case_plain() { "$@"; }
case_args_strange() {
    "$@" -h --help --version -- - '' ' ' $'\n' $'\t\r' '%s%n%p%d' '*' \
        '$HOME' '`id`' "$(head -c 10000 /dev/zero | tr '\0' x)" $'\xff\xfe'
}
case_args_many() { "$@" $(seq 1 3000); }
case_env_empty() { env -i "${kept_env[@]}" "$@"; }
case_env_odd() {
    env LC_ALL=tr_TR.UTF-8 LANG=ja_JP.eucJP LC_NUMERIC=de_DE.UTF-8 \
        LANGUAGE=ar POSIXLY_CORRECT=1 TZ=Pacific/Kiritimati TERM=dumb \
        COLUMNS=3 MALLOC_PERTURB_=165 'odd=a b=c' \
        "big=$(head -c 100000 /dev/zero | tr '\0' y)" "$@"
}
case_env_c_locale() { env LC_ALL=C LANG=C "$@"; }
case_stdin_closed() { "$@" <&-; }
case_stdin_zero() { "$@" </dev/zero; }
case_stdin_data() { "$@" <"$work/input"; }
case_stdin_busy_pipe() { yes 2>/dev/null | "$@"; }
case_stdout_pipe() { "$@" | cat; }

# Cases where standard output cannot take the report: status and silence only.
case_stdout_closed() { "$@" >&-; }
case_stdout_full() { "$@" >/dev/full; }
case_stdout_broken_pipe() {
    # The pipe's read end is closed before the program starts, so its first
    # write fails for certain; SIGPIPE is reset to its default action.
    perl -e 'pipe(my $r, my $w) or die "pipe: $!";
             close $r;
             open(STDOUT, ">&", $w) or die "dup: $!";
             close $w;
             $SIG{PIPE} = "DEFAULT";
             exec { $ARGV[0] } @ARGV or die "exec: $!"' "$@"
}

report_cases=(plain args_strange args_many env_empty env_odd env_c_locale
    stdin_closed stdin_zero stdin_data stdin_busy_pipe stdout_pipe)
silent_cases=(stdout_closed stdout_full stdout_broken_pipe)

passed=0 failed=0
check() { # check NAME STATUS [compare-bytes]
    local name=$1 status=$2 compare=${3:-} problems=()
    ((status == 0)) || problems+=("exit status $status")
    [[ -s $work/err ]] && problems+=("stderr: $(head -c 500 "$work/err" | od -c | head -5)")
    if [[ -n $compare ]] && ! cmp -s "$work/expected" "$work/out"; then
        problems+=("stdout differs ($(wc -c <"$work/out") bytes):"$'\n'"$(
            diff <(od -c "$work/expected") <(od -c "$work/out") | head -20)")
    fi
    if ((${#problems[@]} == 0)); then
        echo "ok   $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        printf '     %s\n' "${problems[@]}"
        failed=$((failed + 1))
    fi
}

for name in "${report_cases[@]}"; do
    "case_$name" "${command[@]}" >"$work/out" 2>"$work/err"
    check "$name" $? compare
done
for name in "${silent_cases[@]}"; do
    "case_$name" "${command[@]}" 2>"$work/err"
    check "$name" $?
done

echo "$passed passed, $failed failed"
((failed == 0))
