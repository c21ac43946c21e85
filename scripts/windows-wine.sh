# Sourced by the Windows scripts: a wine prefix for running the Windows build's executables,
# made once per wine version and kept outside the clone, with wine's own fonts in its Fonts
# folder. Sets WINEPREFIX, WINEDEBUG and a UTF-8 locale; btrx_wine_server_start keeps one wine
# server running for the prefix (each start of an executable then takes a fraction of a second)
# until btrx_wine_server_stop.
btrx_wine=/usr/lib/wine/wine64
btrx_wine_version=$("$btrx_wine" --version)
export WINEPREFIX=${BTRX_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/btrx-drums/wine-${btrx_wine_version//[^A-Za-z0-9.]/_}}
export WINEDEBUG=-all
export WINEARCH=win64
# Wine maps Windows file names to Unix ones through the locale's character set: whatever locale
# the caller has (none in a bare container), names beyond ASCII need a UTF-8 one.
export LC_ALL=C.UTF-8

if [ ! -f "$WINEPREFIX/.complete" ]; then
  echo "Making the wine prefix $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  # No Mono or Gecko: the program needs neither, and nothing may be downloaded.
  WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= "$btrx_wine" wineboot --init >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  touch "$WINEPREFIX/.complete"
fi

# The wine services (started with the first program) run as long as the server does; they are
# started here, detached from the caller's output, so that no test's output pipe stays open.
btrx_wine_server_start() {
  /usr/lib/wine/wineserver -p
  "$btrx_wine" wineboot </dev/null >/dev/null 2>&1 || true
}
btrx_wine_server_stop() { /usr/lib/wine/wineserver -k 2>/dev/null || true; }
