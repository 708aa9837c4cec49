#!/usr/bin/env bash
# Sets up the machine, builds, and starts the terminal from its staged program folder.
# Options are passed to the program; --screenshot FILE saves a PNG of the main window and exits
# (logging in with the stored credentials when a local server answers, else browsing offline; with no
# local market table to browse it ends as an interactive start does, telling 初始化数据失败。);
# --login-screenshot FILE saves the login window. --account-lib installs the account-verification
# library beside the program (the login then checks accounts through it and keeps no password);
# --no-servers starts the program without the local servers (offline browsing).
# The local servers (sim/) run in the background while the program runs: the info server on 13792 with
# its account server on 13800, a second, slower info server on 13794, the push server on 13793 and the
# trading server (the broker behind TradeBridge.so) on 13795, the web-news site on 13810 and the margin
# monitoring centre's stand-in on 13811 (https).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

usage() {
    echo "Usage: scripts/run.sh [--screenshot FILE | --login-screenshot FILE] [--no-servers] [--account-lib]"
    echo "  --screenshot FILE        save a PNG of the main window and exit"
    echo "  --login-screenshot FILE  save a PNG of the login window and exit"
    echo "  --no-servers             start the terminal without the local servers (offline browsing)"
    echo "  --account-lib            check accounts through the account-verification library"
    echo "  Words of the program's own (/latency, /d ADDRESS) are passed on to it."
}

# The words are read before anything is installed or built: --help answers at once, and an option the
# script does not know stops it with its usage. Relative paths given for the screenshot are taken from
# where the script was called.
for a in "$@"; do
    case "$a" in -h | --help)
        usage
        exit 0
        ;;
    esac
done
args=()
servers=1
accountlib=0
while [ $# -gt 0 ]; do
    case "$1" in
    --screenshot | --login-screenshot)
        if [ $# -lt 2 ] || [ -z "$2" ]; then
            echo "scripts/run.sh: $1 needs a file name" >&2
            usage >&2
            exit 2
        fi
        shot="$2"
        case "$shot" in /*) ;; *) shot="$OLDPWD/$shot" ;; esac
        args+=("$1" "$shot")
        shift 2
        ;;
    --no-servers)
        servers=0
        shift
        ;;
    --account-lib)
        accountlib=1
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    -*)
        echo "scripts/run.sh: unknown option: $1" >&2
        usage >&2
        exit 2
        ;;
    *)
        args+=("$1")
        shift
        ;;
    esac
done
bash scripts/setup.sh
bash scripts/build.sh

cd "$ROOT/build/stage/bin"
if [ "$accountlib" = 1 ]; then
    cp ../optional/RVAccountDll.so .
else
    rm -f RVAccountDll.so
fi

pids=()
stop_servers() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop_servers EXIT
if [ "$servers" = 1 ]; then
    # The info and push servers run as separate programs: they share a session secret made for
    # this run, written into run-time copies of their settings.
    secret=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
    sed "s/^SessionSecret=.*/SessionSecret=$secret/" pushserver.ini > pushserver.run.ini
    sed "s/^\[Server\]\r\?$/[Server]\nSessionSecret=$secret/" infoserver.ini > infoserver.run.ini
    # arguments: accounts file, port, speed-test echo delay (ms), account server port (0: none)
    ./xemo_infoserver infoserver.run.ini 13792 0 13800 &
    pids+=($!)
    ./xemo_infoserver infoserver.run.ini 13794 60 0 &
    pids+=($!)
    ./xemo_pushserver pushserver.run.ini &
    pids+=($!)
    ./xemo_tradeserver tradeserver.ini &
    pids+=($!)
    # the web-news site that ../cfg/webnews.ini names
    ./xemo_httppeer 13810 &
    pids+=($!)
    # The margin monitoring centre's stand-in that ../cfg/Setting.ini [CFMMC] names, over https with a
    # certificate made on this machine for 127.0.0.1 (its key never leaves the program folder).
    if [ ! -s centre.pem ] || [ ! -s centre.key ]; then
        (umask 077 && openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" \
            -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:FALSE" \
            -keyout centre.key -out centre.pem 2>/dev/null)
    fi
    ./xemo_centrepeer 13811 centre.pem centre.key &
    pids+=($!)
    sleep 0.5
fi

# The program keeps its clocks in China's time zone and says so at start-up when the system is elsewhere;
# a TZ the user has set is left as it is.
if [ -z "${TZ+set}" ]; then
    export TZ=Asia/Shanghai
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1000x24" ./xemo "${args[@]}" || status=$?
else
    ./xemo "${args[@]}" || status=$?
fi
exit $status
