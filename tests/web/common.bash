# shellcheck shell=bash disable=SC2034 # WEB_* are for the sourcing script
# Sourced by tests/web_*.sh: what the browser tests need, and the local web
# server. Expects SRC (source dir) and WORK (this run's scratch folder).

WEB_BUILD=${PLINTH_WEB_OUT:-$SRC/build-web}
CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
FIREFOX=${FIREFOX:-/usr/bin/firefox-esr}
# chromium, or firefox (Firefox ESR, under an Xvfb of its own).
PLINTH_BROWSER=${PLINTH_BROWSER:-chromium}
export CHROMIUM FIREFOX PLINTH_BROWSER LC_ALL=C
# The drivers are CommonJS, so NODE_PATH reaches the setup's .web/ folder.
export NODE_PATH=$SRC/.web/node_modules
# puppeteer's browser profile and Chromium's own temporary files.
export TMPDIR=$WORK

# Exits 77 (skipped) when the browser build or the browser tools are missing.
web_require() {
    local reason=
    if [ ! -f "$WEB_BUILD/manifest.json" ]; then
        reason="no browser build ($WEB_BUILD/manifest.json; scripts/web builds it)"
    elif [ "$PLINTH_BROWSER" = chromium ] && [ ! -x "$CHROMIUM" ]; then
        reason="no $CHROMIUM (scripts/setup installs it)"
    elif [ "$PLINTH_BROWSER" = firefox ] && [ ! -x "$FIREFOX" ]; then
        reason="no $FIREFOX (scripts/setup installs it)"
    elif [ "$PLINTH_BROWSER" = firefox ] && ! command -v xvfb-run >/dev/null; then
        reason="no xvfb-run for Firefox's WebGL"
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

# Runs a test driver with node; Firefox draws WebGL 2 only with an X
# display, so it gets an Xvfb for the driver's run.
web_node() {
    if [ "$PLINTH_BROWSER" = firefox ]; then
        xvfb-run -a -s "-screen 0 1280x1024x24" node "$@"
    else
        node "$@"
    fi
}
