#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the temperature_report developers
# SPDX-License-Identifier: MIT

# Runs the real program under one of a table of process conditions and checks
# the run: exit status 0, an empty standard error, and on standard output the
# exact bytes that the condition lets through: the whole report, or as much
# of its start as a file size limit or a failing write leaves (or, past a
# first write that a tracer fakes, the rest). A dynamic program's loader that
# cannot start it must exit with status 127 and a message, the program
# writing nothing. One case,
# plain, compares the report with the expected one, GOLDEN; every other case
# compares what it lets through with the program's own report, as a plain
# run prints it, so that a report unlike the expected one fails one test,
# not every case.
#
# usage: report_conditions.sh [OPTION]... --list
#        report_conditions.sh [OPTION]... CASE GOLDEN lf|crlf -- COMMAND...
# options: [--keep-env NAME]... [--posix] [--emulated] [--static] [--sanitized]
#          [--long] [--perl PERL] [--python PYTHON] [--trace STRACE]
#          [--require-tools]
#
# --list prints the cases that this build has, one a line, each a test of its
# own; a case that takes seconds by nature is followed by " long" on its
# line. COMMAND is the program, behind its emulator when cross-compiled.
# Variables named by --keep-env survive the empty-environment case (an
# emulator may need them to start at all). --posix adds the cases that need
# POSIX output semantics (file size limits, non-blocking pipes and terminals,
# writes failed by strace), and for a --static program, limits on memory that
# it starts under. --long adds, to --posix, the cases that wait for 10 to 20
# seconds, as a reader that never reads or reads slowly makes the program
# wait; one build of each kind on the host's own processor is enough for
# them. A case that cannot run here, under an emulator or a
# sanitizer or for want of a tool, exits 77 and says why; with
# --require-tools, a missing tool fails the case instead.
set -u

kept_env=() posix=false emulated=false static=false sanitized=false long=false
require_tools=false
perl='' python='' strace=''
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --keep-env)
        [[ -v $2 ]] && kept_env+=("$2=${!2}")
        shift
        ;;
    --posix) posix=true ;;
    --emulated) emulated=true ;;
    --static) static=true ;;
    --sanitized) sanitized=true ;;
    --long) long=true ;;
    --require-tools) require_tools=true ;;
    --perl)
        perl=$2
        shift
        ;;
    --python)
        python=$2
        shift
        ;;
    --trace)
        strace=$2
        shift
        ;;
    --list) break ;;
    *) echo "report_conditions.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

# The table. Each case is a function that runs its command under the
# condition; file_size_limit_N runs it under a limit of N bytes.
cases=(plain args_strange args_many env_empty env_odd env_c_locale
    stdin_closed stdin_zero stdin_data stdin_busy_pipe stdout_pipe
    stdout_closed stdout_full stdout_broken_pipe)
if $posix; then
    cases+=(stdout_nonblocking_full_pipe stdout_nonblocking_full_pipe_poll_refused
        stdout_paused_terminal stdout_paused_terminal_hangs_up
        env_allocator
        write_refused_once write_interrupted_once write_refused_always write_interrupted_always
        write_claims_more write_faked_once
        file_size_limit_0 file_size_limit_1 file_size_limit_half file_size_limit_last_line
        file_size_limit_one_short file_size_limit_whole
        sigaction_refused_broken_pipe sigaction_refused_file_size_limit sigaction_refused_hangup
        sigaction_faked_broken_pipe sigaction_faked_file_size_limit sigaction_faked_hangup
        sigprocmask_refused_broken_pipe)
    if $static; then
        cases+=(stdout_nonblocking_full_pipe_descriptor_limit_0 address_space_512k data_128k)
    else
        cases+=(loader_descriptor_limit_0)
    fi
fi
long_cases=()
if $posix && $long; then
    long_cases+=(stdout_slowly_drained_pipe_poll_refused stdout_unread_pipe_timer_slack_poll_refused)
    $static && long_cases+=(stdout_slowly_drained_pipe_descriptor_limit_0)
fi
if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${cases[@]}"
    ((${#long_cases[@]} == 0)) || printf '%s long\n' "${long_cases[@]}"
    exit 0
fi
cases+=("${long_cases[@]}")

name=$1 golden=$2 newline=$3
shift 3
[[ ${1:-} == -- ]] && shift
command=("$@")
if [[ " ${cases[*]} " != *" $name "* ]]; then
    echo "report_conditions.sh: no case $name in this build" >&2
    exit 2
fi

file_size_limit() {
    case $1 in
    *_half | sigaction_*_file_size_limit) echo $((report_size / 2)) ;;
    *_last_line) echo "$last_line_start" ;;
    *_one_short) echo $((report_size - 1)) ;;
    *_whole) echo "$report_size" ;;
    *) echo "${1##*_}" ;;
    esac
}
unread() {
    case $1 in
    stdout_closed | stdout_full | *_broken_pipe) return 0 ;;
    esac
    return 1
}
expected_size() {
    unread "$1" && { echo unread; return; }
    case $1 in
    write_refused_always | write_interrupted_always | write_claims_more) echo 0 ;;
    stdout_unread_pipe_*) echo 0 ;;
    loader_descriptor_limit_0) echo 0 ;;
    stdout_paused_terminal_hangs_up | sigaction_*_hangup) echo 0 ;;
    *file_size_limit*) file_size_limit "$1" ;;
    *) echo "$report_size" ;;
    esac
}

# Why a case cannot run in this build, if it cannot: by design, or for want
# of a tool.
not_here() {
    case $1 in
    env_allocator)
        $emulated && echo "the emulator, not the program, would take the allocator setting"
        ;;
    write_* | sig* | *_poll_refused)
        if $emulated; then
            echo "strace would fail the emulator's system calls, not the program's"
        elif $sanitized; then
            echo "a sanitizer's runtime cannot run under strace"
        fi
        ;;
    address_space_512k | data_128k)
        $emulated && echo "the emulator needs more memory than the program"
        ;;
    *_descriptor_limit_0)
        $emulated && echo "the emulator needs descriptors of its own"
        ;;
    esac
}
missing_tool() {
    case $1 in
    stdout_broken_pipe | stdout_nonblocking_full_pipe*)
        if [[ -z $perl ]]; then
            echo "perl not found"
        elif [[ $1 == *_poll_refused && -z $strace ]]; then
            echo "strace not found"
        fi
        ;;
    sig*_broken_pipe)
        if [[ -z $perl ]]; then
            echo "perl not found"
        elif [[ -z $strace ]]; then
            echo "strace not found"
        fi
        ;;
    sigaction_*_hangup)
        if [[ -z $python ]]; then
            echo "python3 not found"
        elif [[ -z $strace ]]; then
            echo "strace not found"
        fi
        ;;
    stdout_slowly_drained_pipe_* | stdout_unread_pipe_*)
        if [[ -z $python ]]; then
            echo "python3 not found"
        elif [[ $1 == *_poll_refused && -z $strace ]]; then
            echo "strace not found"
        fi
        ;;
    stdout_paused_terminal | stdout_paused_terminal_hangs_up)
        if [[ -z $python ]]; then
            echo "python3 not found"
        elif ! "$python" -c 'import pty; pty.openpty()' 2>/dev/null; then
            echo "no pseudo-terminal can be opened (is /dev/pts mounted?)"
        fi
        ;;
    write_* | sig*)
        [[ -n $strace ]] || echo "strace not found"
        ;;
    esac
}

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
case_stdin_data() {
    head -c 1048576 /dev/urandom >"$work/input"
    "$@" <"$work/input"
}
case_stdin_busy_pipe() { yes 2>/dev/null | "$@"; }
case_stdout_pipe() { "$@" | cat; }

# Cases where standard output takes nothing that can be read back.
case_stdout_closed() { "$@" >&-; }
case_stdout_full() { "$@" >/dev/full; }
case_stdout_broken_pipe() {
    # The pipe's read end is closed before the program starts, so its first
    # write fails for certain; SIGPIPE is reset to its default action.
    # shellcheck disable=SC2016 # perl's variables, not the shell's
    "$perl" -e 'pipe(my $r, my $w) or die "pipe: $!";
             close $r;
             open(STDOUT, ">&", $w) or die "dup: $!";
             close $w;
             $SIG{PIPE} = "DEFAULT";
             exec { $ARGV[0] } @ARGV or die "exec: $!"' "$@"
}

# A pipe set non-blocking and full when the program starts, drained only
# SECONDS later: the program must wait rather than drop what does not fit.
nonblocking_full_pipe() { # nonblocking_full_pipe SECONDS COMMAND...
    # shellcheck disable=SC2016 # perl's variables, not the shell's
    "$perl" -e 'use Fcntl; use POSIX ();
             my $pause = shift;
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
             select(undef, undef, undef, $pause);
             local $/;
             my $all = <$r>;
             waitpid($pid, 0);
             print substr($all, $filler);
             exit(($? & 127) ? 128 + ($? & 127) : $? >> 8)' "$@"
}
case_stdout_nonblocking_full_pipe() { nonblocking_full_pipe 0.5 "$@"; }
# Where poll cannot wait, for a reader that pauses for seconds: poll refused,
# as a seccomp filter may refuse it, or failing for want of a descriptor (a
# dynamic program's loader cannot start without one).
poll_refused=(-qq -o /dev/null -e 'trace=poll,ppoll' -e 'inject=poll,ppoll:error=EPERM')
case_stdout_nonblocking_full_pipe_poll_refused() {
    nonblocking_full_pipe 2 "$strace" "${poll_refused[@]}" "$@"
}
case_stdout_nonblocking_full_pipe_descriptor_limit_0() {
    nonblocking_full_pipe 2 prlimit --nofile=0 "$@"
}

# A pipe of one page, non-blocking and full when the program starts, where
# poll cannot wait. A pipe frees room for the writer a page at a time: a
# reader that takes a byte every 5 ms frees none for 20 seconds, yet keeps
# reading, and must get the whole report. A reader that never reads must
# see the program give up in about 10 seconds, under a timer slack of 50 ms
# that stretches every sleep; what it saw instead goes to $work/verdict.
one_page_pipe() { # one_page_pipe MS_PER_BYTE|never SLACK_MS COMMAND...
    "$python" -c 'import ctypes, fcntl, os, sys, time
verdict, pace, slack_ms, command = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
read_end, write_end = os.pipe()
fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, os.sysconf("SC_PAGE_SIZE"))
os.set_blocking(write_end, False)
filler = 0
try:
    while True:
        filler += os.write(write_end, b"x" * 4096)
except BlockingIOError:
    pass
started = time.monotonic()
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)  # so that a program that does not give up is stopped with its tracer
    PR_SET_TIMERSLACK = 29
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_TIMERSLACK, ctypes.c_ulong(slack_ms * 1_000_000), 0, 0, 0) != 0:
        os.write(2, f"prctl: {os.strerror(ctypes.get_errno())}\n".encode())
        os._exit(1)
    os.dup2(write_end, 1)
    os.execvp(command[0], command)
os.close(write_end)
if pace == "never":
    # Given up on within 9 to 15 seconds, or stopped at 15.
    while (reaped := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() - started < 15:
        time.sleep(0.05)
    taken = time.monotonic() - started
    if reaped[0] == 0:
        os.killpg(pid, 9)
        reaped = os.waitpid(pid, 0)
    status = reaped[1]
    if not 9 <= taken < 15:
        with open(verdict, "w") as out:
            out.write(f"the program waited {taken:.1f} s for a reader that never reads,"
                      " not 9 to 15 s")
    os.set_blocking(read_end, False)
else:
    for _ in range(filler):
        os.read(read_end, 1)
        time.sleep(int(pace) / 1000)
    _, status = os.waitpid(pid, 0)
held = b""
try:
    while chunk := os.read(read_end, 65536):
        held += chunk
except BlockingIOError:
    pass
# The slow reader has taken the filler already.
sys.stdout.buffer.write(held[filler:] if pace == "never" else held)
sys.exit(os.waitstatus_to_exitcode(status) % 256)' "$work/verdict" "$@"
}
case_stdout_slowly_drained_pipe_poll_refused() {
    one_page_pipe 5 0 "$strace" "${poll_refused[@]}" "$@"
}
case_stdout_slowly_drained_pipe_descriptor_limit_0() {
    one_page_pipe 5 0 prlimit --nofile=0 "$@"
}
case_stdout_unread_pipe_timer_slack_poll_refused() {
    one_page_pipe never 50 "$strace" "${poll_refused[@]}" "$@"
}
# A dynamic program's loader needs a descriptor to open the C library: under
# a limit of 0 it exits with status 127 and a message of its own, and the
# program never runs.
case_loader_descriptor_limit_0() { prlimit --nofile=0 "$@"; }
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

# The program as the session leader of a terminal that is paused from the
# start, so that its first write waits; the terminal hangs up while it waits,
# which sends it SIGHUP. Nothing has passed the paused terminal by then.
case_stdout_paused_terminal_hangs_up() {
    "$python" -c 'import fcntl, os, pty, sys, termios, time
master, slave = pty.openpty()
termios.tcflow(slave, termios.TCOOFF)
started, starting = os.pipe()  # closed by the exec, as neither is inherited
pid = os.fork()
if pid == 0:
    os.close(master)
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    os.dup2(slave, 1)
    os.execvp(sys.argv[1], sys.argv[1:])
os.close(slave)
os.close(starting)
os.read(started, 1)
# Until the program has been asleep for a while, waiting on the terminal.
asleep, deadline = 0, time.monotonic() + 30
while asleep < 10 and time.monotonic() < deadline:
    with open(f"/proc/{pid}/stat") as stat:
        asleep = asleep + 1 if stat.read().rsplit(")", 1)[1].split()[0] == "S" else 0
    time.sleep(0.01)
fcntl.fcntl(master, fcntl.F_SETFL, os.O_NONBLOCK)
try:
    passed = os.read(master, 4096)
except BlockingIOError:
    passed = b""
os.close(master)  # the hang-up
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(passed)
code = os.waitstatus_to_exitcode(status)
sys.exit(128 - code if code < 0 else code)' "$@"
}

# Writes that fail as a kernel may fail them: the first, or every one. The
# writer waits out a refusal and retries an interruption, but gives up on a
# standard output that never takes a byte. Writes that each claim a byte more
# than the whole report, as only a tracer can, must end the writing at the
# first, not send the writer on past the report. A first write that a tracer
# answers as taking all but the last line, taking none, leaves the reader
# only the last line: no program can tell.
traced_writes() { # traced_writes INJECTION COMMAND...
    local injection=$1
    shift
    "$strace" -qq -o /dev/null -e trace=write -e "inject=write:$injection" "$@"
}
case_write_refused_once() { traced_writes error=EAGAIN:when=1 "$@"; }
case_write_interrupted_once() { traced_writes error=EINTR:when=1 "$@"; }
case_write_refused_always() { traced_writes error=EAGAIN "$@"; }
case_write_interrupted_always() { traced_writes error=EINTR "$@"; }
case_write_claims_more() { traced_writes "retval=$((report_size + 1))" "$@"; }
case_write_faked_once() { traced_writes "retval=$last_line_start:when=1" "$@"; }

# A file size limit: the file holds the report's first bytes, up to the limit.
case_file_size_limit() { prlimit --fsize="$(file_size_limit "$name")" "$@"; }

# A signal's action that cannot be changed, as a seccomp filter or a tracer
# may refuse it, or that is answered as changed and is not; or a signal that
# cannot be blocked: the program must still not be killed by SIGPIPE, SIGXFSZ
# or SIGHUP.
traced_signal_calls() { # traced_signal_calls CALL INJECTION CASE COMMAND...
    local call=$1 injection=$2 run=$3 strace_options=()
    shift 3
    # For a hang-up, strace traces from a grandchild of its own (-D), so that
    # the process that leads the session is the program's.
    [[ $run == case_stdout_paused_terminal_hangs_up ]] && strace_options=(-D)
    "$run" "$strace" "${strace_options[@]}" -qq -o /dev/null -e "trace=$call" \
        -e "inject=$call:$injection" "$@"
}
refused_sigaction=(rt_sigaction error=EPERM)
faked_sigaction=(rt_sigaction retval=0)
case_sigaction_refused_broken_pipe() {
    traced_signal_calls "${refused_sigaction[@]}" case_stdout_broken_pipe "$@"
}
case_sigaction_refused_file_size_limit() {
    traced_signal_calls "${refused_sigaction[@]}" case_file_size_limit "$@"
}
case_sigaction_refused_hangup() {
    traced_signal_calls "${refused_sigaction[@]}" case_stdout_paused_terminal_hangs_up "$@"
}
case_sigaction_faked_broken_pipe() {
    traced_signal_calls "${faked_sigaction[@]}" case_stdout_broken_pipe "$@"
}
case_sigaction_faked_file_size_limit() {
    traced_signal_calls "${faked_sigaction[@]}" case_file_size_limit "$@"
}
case_sigaction_faked_hangup() {
    traced_signal_calls "${faked_sigaction[@]}" case_stdout_paused_terminal_hangs_up "$@"
}
case_sigprocmask_refused_broken_pipe() {
    traced_signal_calls rt_sigprocmask error=EPERM case_stdout_broken_pipe "$@"
}

# A static program with no loader starts in a few pages of memory.
case_address_space_512k() { prlimit --as=524288 "$@"; }
case_data_128k() { prlimit --data=131072 "$@"; }

reason=$(not_here "$name")
if [[ -n $reason ]]; then
    echo "skipped: $reason"
    exit 77
fi
reason=$(missing_tool "$name")
if [[ -n $reason ]] && $require_tools; then
    echo "FAIL $name: $reason, and every test tool is required"
    exit 1
elif [[ -n $reason ]]; then
    echo "skipped: $reason"
    exit 77
fi

# The report that the case compares with, and how much of it the case must
# let through: its first N bytes, or nothing that can be read back. A file
# size limit falls where the report's own lines put it: at the start of its
# last line, one byte short of its end, or at the end.
work=$(mktemp -d -p "$PWD" "report_conditions.$name.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
if unread "$name"; then
    : # nothing to compare with
elif [[ $name == plain ]]; then
    reference="the expected report, $golden"
    if [[ $newline == crlf ]]; then
        sed 's/$/\r/' "$golden" >"$work/report"
    else
        cp "$golden" "$work/report"
    fi
else
    reference="the program's own report"
    "${command[@]}" >"$work/report" 2>/dev/null ||
        { echo "FAIL $name: a plain run, for the program's own report, exited with status $?"; exit 1; }
fi
if [[ -f $work/report ]]; then
    report_size=$(wc -c <"$work/report")
    last_line_start=$(head -n -1 "$work/report" | wc -c)
fi

run=case_$name
[[ $name == file_size_limit_* ]] && run=case_file_size_limit
expected=$(expected_size "$name")
if [[ $expected == unread ]]; then
    "$run" "${command[@]}" 2>"$work/err"
else
    "$run" "${command[@]}" >"$work/out" 2>"$work/err"
fi
status=$?

problems=()
[[ -s $work/verdict ]] && problems+=("$(<"$work/verdict")")
if [[ $name == loader_* ]]; then
    ((status == 127)) || problems+=("exit status $status, not the loader's 127")
    [[ -s $work/err ]] || problems+=("no message of the loader's on stderr")
else
    ((status == 0)) || problems+=("exit status $status")
    [[ -s $work/err ]] && problems+=("stderr: $(head -c 500 "$work/err" | od -c | head -5)")
fi
if [[ $expected != unread ]]; then
    if [[ $name == write_faked_once ]]; then
        tail -c +"$((last_line_start + 1))" "$work/report" >"$work/expected"
    else
        head -c "$expected" "$work/report" >"$work/expected"
    fi
    if ! cmp -s "$work/expected" "$work/out"; then
        what="the first $expected bytes of $reference"
        ((expected == report_size)) && what=$reference
        [[ $name == write_faked_once ]] && what="the last line of $reference"
        [[ $name == plain ]] && what="$what (fix it, or what the program makes the report from)"
        # Lines with their ends shown (cat -A: $ a newline, ^M a CR).
        problems+=("stdout is $(wc -c <"$work/out") bytes, not $what:"$'\n'"$(
            diff --label expected --label stdout -u <(cat -A "$work/expected") <(cat -A "$work/out") |
                head -20)")
    fi
fi
if ((${#problems[@]} > 0)); then
    echo "FAIL $name: ${problems[0]}"
    ((${#problems[@]} > 1)) && printf '     %s\n' "${problems[@]:1}"
    exit 1
fi
echo "ok   $name"
