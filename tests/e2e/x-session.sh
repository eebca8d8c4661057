# Sourced by the window tests: a virtual X display with a window manager.
#   start_x_session OUTPUT_FOLDER TOOL...
# Exits 77 (skipped) when a tool is missing; sets DISPLAY and stops the
# display and the window manager when the script exits.
#
# A busy machine only makes things slow, so every wait below is on a sign of
# readiness, with a generous limit, and a start that did not come up is
# tried again. Only a server or window manager that keeps dying or never
# answers fails the test, loudly, with its logs.

x_session_pids=()
x_session_out=""
stop_x_session() {
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}

# Prints the message and the session's logs, then ends the test as failed.
x_session_fail() {
  echo "FAIL: $*"
  local log
  for log in "$x_session_out"/xvfb-*.log "$x_session_out"/openbox-*.log; do
    [ -f "$log" ] || continue
    echo "---- $log"
    cat "$log"
  done
  exit 1
}

# Waits up to SECONDS for COMMAND to succeed while process PID lives.
# Returns 0 when it succeeded, 1 when the process died, 2 on time-out.
wait_until() {  # pid seconds command...
  local pid=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  while [ $SECONDS -lt $deadline ]; do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 2
}

# The display answers: its socket exists and a client can talk to it.
display_ready() {  # display
  [ -S "/tmp/.X11-unix/X${1#:}" ] && DISPLAY=$1 xdpyinfo
}

start_display() {
  local attempt number pid
  for attempt in 1 2 3; do
    # Xvfb picks a free display number itself and writes it once it takes
    # connections, so tests running side by side never race for one. Without
    # -noreset the server resets whenever its last client leaves, and a
    # client connecting meanwhile (the window manager right after the
    # readiness probe) is refused.
    rm -f "$x_session_out/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp \
      3>"$x_session_out/display" >"$x_session_out/xvfb-$attempt.log" 2>&1 &
    pid=$!
    x_session_pids+=("$pid")
    if wait_until "$pid" 60 grep -q '[0-9]' "$x_session_out/display"; then
      number=$(tr -dc '0-9' <"$x_session_out/display")
      if wait_until "$pid" 60 display_ready ":$number"; then
        export DISPLAY=":$number"
        return 0
      fi
    fi
    echo "Xvfb attempt $attempt did not come up; trying again"
    kill "$pid" 2>/dev/null
  done
  x_session_fail "Xvfb did not start in 3 attempts"
}

start_window_manager() {
  local attempt pid status
  for attempt in 1 2 3; do
    openbox >"$x_session_out/openbox-$attempt.log" 2>&1 &
    pid=$!
    x_session_pids+=("$pid")
    # wmctrl answers once the window manager has announced itself.
    wait_until "$pid" 60 wmctrl -m
    status=$?
    [ $status -eq 0 ] && return 0
    echo "openbox attempt $attempt did not come up (status $status); trying again"
    kill "$pid" 2>/dev/null
    display_ready "$DISPLAY" >/dev/null 2>&1 || x_session_fail "the display $DISPLAY stopped answering"
  done
  x_session_fail "openbox did not start in 3 attempts"
}

start_x_session() {
  x_session_out=$1
  shift
  local tool
  for tool in Xvfb openbox xdotool wmctrl xdpyinfo "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
  trap stop_x_session EXIT
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  start_display
  start_window_manager
}

# Waits up to 60 s for a visible window whose title matches the regular
# expression, and prints its id.
wait_for_window() {
  local id="" deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Types access keys into a window's menu one after the other, the first
# with Alt, as a user opens a menu and picks an item.
menu_keys() {  # window key...
  local window=$1 first=1 key
  shift
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  for key in "$@"; do
    if [ $first -eq 1 ]; then xdotool key --clearmodifiers "alt+$key"; first=0; else xdotool key "$key"; fi
    sleep 0.3
  done
}

# Where a window's client area lies on the screen (xdotool's own report of
# the position counts the window frame twice under some window managers).
client_origin() {  # window -> "X Y"
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}

# The window with its frame, as the window manager reports the frame's
# extents: "X Y WIDTH HEIGHT". Waits up to 30 s for the frame to be known.
outer_geometry() {  # window
  local extents="" deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] && break
    sleep 0.1
  done
  local left right top bottom x y
  IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
  read -r x y < <(client_origin "$1")
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((x - left)) $((y - top)) $((WIDTH + left + right)) $((HEIGHT + top + bottom))"
}

# Checks that a window's frame is centred on the 1280 x 800 screen, to the
# pixel (half the difference, rounded toward zero); the program centres it
# again once the frame is known, so it is given up to 10 s to get there.
# Prints what is wrong.
check_centred() {  # window label
  local x y w h wantX wantY deadline=$((SECONDS + 10))
  while :; do
    read -r x y w h < <(outer_geometry "$1")
    wantX=$(((1280 - w) / 2)); wantY=$(((800 - h) / 2))
    [ $wantX -lt 0 ] && wantX=0
    [ $wantY -lt 0 ] && wantY=0
    [ "$x" -eq "$wantX" ] && [ "$y" -eq "$wantY" ] && return 0
    [ $SECONDS -ge $deadline ] && break
    sleep 0.2
  done
  echo "$2 is not centred: its frame ${w}x${h} is at $x,$y, not $wantX,$wantY"
  return 1
}

# Closes the window titled NAME through the window manager and waits up to
# 60 s for process PID, a child of the calling script, to end; its exit
# status goes to exit_status. Fails (and kills it) when it does not end.
close_and_wait_for_exit() {
  local name=$1 pid=$2 deadline=$((SECONDS + 60))
  wmctrl -c "$name"
  while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; exit_status=$?; return 0; fi
    sleep 0.1
  done
  kill "$pid"
  return 1
}
