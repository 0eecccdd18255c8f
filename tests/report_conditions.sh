#!/usr/bin/env bash
# Runs the real program under a table of process conditions and checks each
# run: the exact report bytes where standard output can hold them, a clean
# prefix of them where it can hold only part, and always exit status 0 and an
# empty standard error.
#
# usage: report_conditions.sh GOLDEN lf|crlf [--keep-env NAME]... [--posix]
#            [--emulated] [--static] [--sanitized] [--trace STRACE]
#            [--python PYTHON] -- COMMAND...
# COMMAND is the program, behind its emulator when cross-compiled. Variables
# named by --keep-env survive the empty-environment case (an emulator may
# need them to start at all). --posix adds the cases that need POSIX output
# semantics (file size limits, non-blocking pipes), and with them: unless
# --emulated, those that only the program itself can take, with no emulator
# between (allocator settings and, with --trace and unless --sanitized,
# failures injected with strace); for a --static program, limits on memory
# that it starts under; with --python, a terminal that stalls and resumes.
# Every case left out for want of a tool, or under an emulator or a
# sanitizer, is named as skipped, with the reason.
set -u

golden=$1 newline=$2
shift 2
kept_env=() posix=false emulated=false static=false sanitized=false strace='' python=''
while [[ $1 != -- ]]; do
    case $1 in
    --keep-env)
        [[ -v $2 ]] && kept_env+=("$2=${!2}")
        shift
        ;;
    --posix) posix=true ;;
    --emulated) emulated=true ;;
    --static) static=true ;;
    --sanitized) sanitized=true ;;
    --trace)
        strace=$2
        shift
        ;;
    --python)
        python=$2
        shift
        ;;
    *) echo "report_conditions.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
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
    # shellcheck disable=SC2016 # the program must see them unexpanded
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
# An allocator setting that makes a first allocation fail, where there is one.
case_env_allocator() { env MALLOC_TOP_PAD_=30000000000 "$@"; }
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

# A pipe set non-blocking and full when the program starts, drained only a
# while later: the program must wait rather than drop what does not fit.
case_stdout_nonblocking_full_pipe() {
    perl -e 'use Fcntl; use POSIX ();
             pipe(my $r, my $w) or die "pipe: $!";
             fcntl($w, F_SETFL, fcntl($w, F_GETFL, 0) | O_NONBLOCK) or die "fcntl: $!";
             my $filler = 0;
             while (defined(my $n = syswrite($w, "x" x 4096))) { $filler += $n }
             defined(my $pid = fork) or die "fork: $!";
             if ($pid == 0) {
                 open(STDOUT, ">&", $w) or die "dup: $!";
                 exec { $ARGV[0] } @ARGV or die "exec: $!";
             }
             close $w;
             select(undef, undef, undef, 0.5);
             local $/;
             my $all = <$r>;
             waitpid($pid, 0);
             print substr($all, $filler);
             exit(($? & 127) ? 128 + ($? & 127) : $? >> 8)' "$@"
}
# A non-blocking terminal whose output is paused (as after XOFF) when the
# program starts, and resumed half a second later.
case_stdout_paused_terminal() {
    "$python" -c 'import fcntl, os, pty, select, sys, termios, time
master, slave = pty.openpty()
attributes = termios.tcgetattr(slave)
attributes[1] &= ~termios.OPOST  # bytes as written, no newline translation
termios.tcsetattr(slave, termios.TCSANOW, attributes)
fcntl.fcntl(slave, fcntl.F_SETFL, fcntl.fcntl(slave, fcntl.F_GETFL) | os.O_NONBLOCK)
termios.tcflow(slave, termios.TCOOFF)
pid = os.fork()
if pid == 0:
    os.dup2(slave, 1)
    os.execvp(sys.argv[1], sys.argv[1:])
time.sleep(0.5)
termios.tcflow(slave, termios.TCOON)
_, status = os.waitpid(pid, 0)
while select.select([master], [], [], 0.3)[0]:
    sys.stdout.buffer.write(os.read(master, 4096))
sys.exit(os.waitstatus_to_exitcode(status) % 256)' "$@"
}
case_write_refused_once() {
    "$strace" -qq -o /dev/null -e trace=write -e inject=write:error=EAGAIN:when=1 "$@"
}
case_write_interrupted_once() {
    "$strace" -qq -o /dev/null -e trace=write -e inject=write:error=EINTR:when=1 "$@"
}

# A static program with no loader starts in a few pages of memory.
case_address_space_512k() { prlimit --as=524288 "$@"; }
case_data_128k() { prlimit --data=131072 "$@"; }

# A file size limit smaller than the report: the file holds its first bytes.
case_file_size_limit_0() { prlimit --fsize=0 "$@"; }
case_file_size_limit_100() { prlimit --fsize=100 "$@"; }

report_cases=(plain args_strange args_many env_empty env_odd env_c_locale
    stdin_closed stdin_zero stdin_data stdin_busy_pipe stdout_pipe)
silent_cases=(stdout_closed stdout_full stdout_broken_pipe)
prefix_cases=()
skip() { # skip REASON CASE...
    local reason=$1 name
    shift
    for name; do echo "skip $name: $reason"; done
}
traced_cases=(write_refused_once write_interrupted_once)
if $posix; then
    report_cases+=(stdout_nonblocking_full_pipe)
    prefix_cases+=(file_size_limit_0 file_size_limit_100)
    if [[ -n $python ]]; then
        report_cases+=(stdout_paused_terminal)
    else
        skip "python3 not found" stdout_paused_terminal
    fi
    if $emulated; then
        skip "the emulator, not the program, would take the allocator setting" env_allocator
        skip "strace would fail the emulator's writes, not the program's" "${traced_cases[@]}"
    else
        report_cases+=(env_allocator)
        if $sanitized; then
            skip "LeakSanitizer cannot run under strace" "${traced_cases[@]}"
        elif [[ -n $strace ]]; then
            report_cases+=("${traced_cases[@]}")
        else
            skip "strace not found" "${traced_cases[@]}"
        fi
    fi
    if $static && $emulated; then
        skip "the emulator needs more memory than the program" address_space_512k data_128k
    elif $static; then
        report_cases+=(address_space_512k data_128k)
    fi
fi

passed=0 failed=0
check() { # check NAME STATUS [whole|prefix]
    local name=$1 status=$2 compare=${3:-} problems=() expected=$work/expected
    ((status == 0)) || problems+=("exit status $status")
    [[ -s $work/err ]] && problems+=("stderr: $(head -c 500 "$work/err" | od -c | head -5)")
    if [[ $compare == prefix ]]; then
        head -c "$(wc -c <"$work/out")" "$work/expected" >"$work/prefix"
        expected=$work/prefix
    fi
    if [[ -n $compare ]] && ! cmp -s "$expected" "$work/out"; then
        problems+=("stdout is not the $compare of the report ($(wc -c <"$work/out") bytes):"$'\n'"$(
            diff <(od -c "$expected") <(od -c "$work/out") | head -20)")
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
    check "$name" $? whole
done
for name in "${prefix_cases[@]}"; do
    "case_$name" "${command[@]}" >"$work/out" 2>"$work/err"
    check "$name" $? prefix
done
for name in "${silent_cases[@]}"; do
    "case_$name" "${command[@]}" 2>"$work/err"
    check "$name" $?
done

echo "$passed passed, $failed failed"
((failed == 0))
