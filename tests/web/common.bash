# shellcheck shell=bash disable=SC2034 # WEB_* are for the sourcing script
# Sourced by tests/web_*.sh: what the browser tests need, and the local web
# server. Expects SRC (source dir) and WORK (this run's scratch folder).

WEB_BUILD=${PLINTH_WEB_OUT:-$SRC/build-web}
CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
export CHROMIUM LC_ALL=C
# The drivers are CommonJS, so NODE_PATH reaches the setup's .web/ folder.
export NODE_PATH=$SRC/.web/node_modules
# puppeteer's browser profile and Chromium's own temporary files.
export TMPDIR=$WORK

# Exits 77 (skipped) when the browser build or the browser tools are missing.
web_require() {
    local reason=
    if [ ! -f "$WEB_BUILD/plinthador.wasm" ]; then
        reason="no browser build ($WEB_BUILD/plinthador.wasm; scripts/web builds it)"
    elif [ ! -x "$CHROMIUM" ]; then
        reason="no $CHROMIUM (scripts/setup installs it)"
    elif ! command -v node >/dev/null; then
        reason="no node"
    elif [ ! -f "$NODE_PATH/puppeteer-core/package.json" ]; then
        reason="no puppeteer-core in $SRC/.web (scripts/setup installs it)"
    elif ! command -v python3 >/dev/null; then
        reason="no python3 for the web server"
    fi
    if [ -n "$reason" ]; then
        echo "skipped: $reason"
        exit 77
    fi
}

WEB_SERVER_PID=
WEB_URL=

# Serves folder $1 over http on 127.0.0.1 at a free port, logging to $2; sets
# WEB_URL (ending in /) and WEB_SERVER_PID. A port taken between the pick and
# the bind is picked again.
web_serve() {
    local dir=$1 log=$2 port
    for _ in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir" >>"$log" 2>&1 &
        WEB_SERVER_PID=$!
        for _ in $(seq 100); do
            kill -0 "$WEB_SERVER_PID" 2>/dev/null || break
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                WEB_URL=http://127.0.0.1:$port/
                return 0
            fi
            sleep 0.1
        done
        web_stop_server
    done
    echo "FAILED: the web server did not start"
    cat "$log"
    return 1
}

web_stop_server() {
    if [ -n "$WEB_SERVER_PID" ]; then
        kill "$WEB_SERVER_PID" 2>/dev/null
        wait "$WEB_SERVER_PID" 2>/dev/null
        WEB_SERVER_PID=
    fi
}
