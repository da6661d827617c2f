# Sourced by the capture scripts that drive the real program under Xvfb:
# a scratch desktop with openbox, and windows found by title with xdotool.
# The script sets OUT (where the PNGs go) and TRABAJO (its scratch folder)
# first; escritorio sets WM, which the script's own exit trap stops.

escritorio() { # a HOME of its own, the window manager started
  export HOME="$TRABAJO/home" XDG_RUNTIME_DIR="$TRABAJO/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE
  openbox >/dev/null 2>&1 &
  WM=$!
  sleep 1
}

N=0
captura() { # name[, seconds to wait first]: the whole screen, numbered in order
  sleep "${2:-1}"
  N=$((N + 1))
  import -window root "$OUT/$(printf '%02d' "$N")-$1.png"
}
fallo() { # message: the screen as it is, the windows there, and out
  import -window root "$OUT/fallo.png" || true
  echo "$1" >&2
  xdotool search --onlyvisible --name . getwindowname %@ >&2 2>/dev/null || true
  exit 1
}
ventanas() { # title (a regular expression)[, pid]: the visible windows' ids
  if [ -n "${2:-}" ]; then
    xdotool search --all --onlyvisible --pid "$2" --name "$1" 2>/dev/null || true
  else
    xdotool search --onlyvisible --name "$1" 2>/dev/null || true
  fi
}
esperar() { # title[, pid] -> the id of its newest window
  local id
  for _ in $(seq 100); do
    id=$(ventanas "$@" | tail -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  fallo "no aparece la ventana «$1»"
}
pulsa() { # window id, keys...: the keys to that window, brought to the front
  local id=$1
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id"
  xdotool key --delay 150 "$@"
}
