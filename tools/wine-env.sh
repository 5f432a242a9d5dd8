# The Wine environment of this tree, sourced by ./panelhost and by each
# build's wine-run (tools/wine-run.in); nothing else sets it.
#
# wine_env PREFIX  exports what every Wine program here runs with: PREFIX
#                  unless WINEPREFIX is set, 32-bit, no debug output unless
#                  WINEDEBUG asks for it, and the DLL overrides below.
# wine_end         ends WINEPREFIX's wineserver and every program still in it.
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
}
