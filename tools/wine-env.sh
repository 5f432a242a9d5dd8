# The Wine environment of this tree, sourced by ./panelhost and by each
# build's wine-run (tools/wine-run.in); nothing else sets it.
#
# wine_env PREFIX  exports what every Wine program here runs with: PREFIX
#                  unless WINEPREFIX is set, 32-bit, no debug output unless
#                  WINEDEBUG asks for it, and the DLL overrides below.
# wine_end         ends WINEPREFIX's wineserver and every program still in it.
# wine_make        makes WINEPREFIX (or brings it up to date) and waits for
#                  its wineserver to end by itself, its registry written, so
#                  that a copy of the prefix is whole; its Wine output goes
#                  to the caller's error output only if that fails.
# wine_keep PROGRAM PID WINE-RUN
#                  brings WINEPREFIX up (made if new) with PROGRAM, a Windows
#                  program that says "up" on its output once it has started
#                  COM and then only waits, running in it, so that its
#                  wineserver and system processes stay up until process PID
#                  has ended, and then ends them all (WINE-RUN --end). None of
#                  them holds the caller's terminal or pipes: the first Wine
#                  process of a prefix starts its system processes, which keep
#                  that process's error output open until the prefix is idle,
#                  so a test whose output ctest reads through a pipe would wait
#                  on them, and each test that found the prefix idle would
#                  start them again. Returns once PROGRAM has said "up".
#
# WINEDLLOVERRIDES, when set, replaces the default (no Mono or Gecko installer
# prompts). These add to it:
#   WINE_DSOUND=fake  the dsound.dll beside the program: the scripted fake
#   WINE_DSOUND=wine  Wine's own dsound.dll, even with the fake beside it
#   WINE_AUDIO=alsa   ALSA's driver alone (PulseAudio's off)
#   WINE_AUDIO=none   no audio driver at all

wine_env() {
  export WINEPREFIX="${WINEPREFIX:-$1}"
  export WINEARCH=win32
  export WINEDEBUG="${WINEDEBUG:--all}"
  _wine_overrides="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  case "${WINE_DSOUND:-}" in
    fake) _wine_overrides="dsound=n;$_wine_overrides" ;;
    wine) _wine_overrides="dsound=b;$_wine_overrides" ;;
  esac
  case "${WINE_AUDIO:-}" in
    alsa) _wine_overrides="winepulse.drv=d;$_wine_overrides" ;;
    none) _wine_overrides="winealsa.drv,winepulse.drv=d;$_wine_overrides" ;;
  esac
  export WINEDLLOVERRIDES="$_wine_overrides"
  unset _wine_overrides
}

wine_end() {
  wineserver -k 2>/dev/null || true
  # What the server's end has been seen to leave running (the prefix's
  # system processes among them): Wine's programs in this prefix.
  for _wine_proc in /proc/[0-9]*; do
    case "$(readlink "$_wine_proc/exe" 2>/dev/null)" in */wine/wine*) ;; *) continue ;; esac
    if tr '\0' '\n' < "$_wine_proc/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      kill -9 "${_wine_proc#/proc/}" 2>/dev/null || true
    fi
  done
  unset _wine_proc
}

# wineboot -i, its output shown only if it fails.
_wine_boot() {
  _wine_log=$(mktemp)
  _wine_status=0
  wine wineboot -i </dev/null >"$_wine_log" 2>&1 || _wine_status=$?
  [ "$_wine_status" -eq 0 ] || cat "$_wine_log" >&2
  rm -f "$_wine_log"
  unset _wine_log
  return "$_wine_status"
}

wine_make() {
  _wine_boot || return
  wineserver -w
}

wine_keep() {
  # The server first, kept until ended, so that the processes below find it
  # up and none of them starts one of its own.
  wineserver -p </dev/null >/dev/null 2>&1
  # PROGRAM is the prefix's first process, so Wine boots the prefix (makes it
  # if new) before PROGRAM starts; no wineboot beside it: a second boot
  # starts a second service manager, and the RPC service then fails to start
  # until the first one's 10 s wait for it ends, a wait every process's first
  # CoInitialize in the prefix waited too (DirectSoundCreate's, past the host's
  # 5 s watchdog in a gauge's install).
  _wine_up=$(mktemp)
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid -w sh -c 'wine "$1" >"$3" 2>&1 & keeper=$!
    while kill -0 "$0" 2>/dev/null && kill -0 "$keeper" 2>/dev/null; do sleep 1; done
    ! kill -0 "$keeper" 2>/dev/null || "$2" --end' \
    "$2" "$1" "$3" "$_wine_up" </dev/null >/dev/null 2>&1 &
  _wine_watch=$!
  _wine_status=0
  while ! grep -q '^up' "$_wine_up"; do
    if ! kill -0 "$_wine_watch" 2>/dev/null; then
      echo "wine-run: $1 ended before the prefix $WINEPREFIX was up:" >&2
      cat "$_wine_up" >&2
      _wine_status=1
      break
    fi
    sleep 0.05
  done
  rm -f "$_wine_up"
  unset _wine_up _wine_watch
  return "$_wine_status"
}
