# Sourced by the scripts that run Windows programs under wine.
#   use_wine_prefix PREFIX
# Sets the environment the tests use (quiet, the given prefix, no offers to install .NET or an
# HTML engine; see tests/CMakeLists.txt), makes the prefix once, and starts its server and
# service processes with their output going nowhere: started by a test, they would inherit that
# test's output pipes, and ctest would wait for the test until every wine process ended.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

use_wine_prefix() {
  export WINEDEBUG=-all
  export WINEPREFIX="$1"
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Without a debugger entry, a program that crashes ends with its exception code instead of
  # having wine's debugger write a report into its output.
  if [ ! -f "$WINEPREFIX/.intake-ready" ]; then
    echo "preparing the wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.intake-ready"
  fi
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}
