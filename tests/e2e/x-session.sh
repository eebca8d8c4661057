# Sourced by the window tests: a virtual X display with a window manager.
#   start_x_session OUTPUT_FOLDER FIRST_DISPLAY_NUMBER TOOL...
# Exits 77 (skipped) when a tool is missing; sets DISPLAY and stops the
# display and the window manager when the script exits.

x_session_pids=()
stop_x_session() {
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}

start_x_session() {
  local out=$1 first=$2
  shift 2
  local tool
  for tool in Xvfb openbox xdotool wmctrl "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done

  # A display number nobody uses; each script starts from its own number so
  # that tests running side by side do not race for the same one.
  local display="" n
  for n in $(seq "$first" $((first + 49))); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free display"; exit 1; }

  trap stop_x_session EXIT
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  x_session_pids+=($!)
  export DISPLAY=$display
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >"$out/openbox.log" 2>&1 &
  x_session_pids+=($!)
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
}

# Waits up to 15 s for a visible window whose title matches the regular
# expression, and prints its id.
wait_for_window() {
  local id=""
  for _ in $(seq 150); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Closes the window titled NAME through the window manager and waits up to
# 10 s for process PID, a child of the calling script, to end; its exit
# status goes to exit_status. Fails (and kills it) when it does not end.
close_and_wait_for_exit() {
  local name=$1 pid=$2
  wmctrl -c "$name"
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; exit_status=$?; return 0; fi
    sleep 0.1
  done
  kill "$pid"
  return 1
}
