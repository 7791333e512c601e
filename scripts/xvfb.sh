# Sourced: start_private_xvfb starts an Xvfb of our own and exports DISPLAY; it is stopped
# when the calling shell exits.
start_private_xvfb() {
  local fifo dir
  dir=$(mktemp -d)
  fifo="$dir/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local number
  read -r number <"$fifo"
  export DISPLAY=":$number"
  trap 'kill "$XVFB_PID" 2>/dev/null; rm -rf "'"$dir"'"' EXIT
}
