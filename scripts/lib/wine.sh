# shellcheck shell=bash
# A Wine prefix set up for vantrel.exe. Sourced by scripts/run-wine.sh and
# tests/e2e/lib.sh (and through it bench/run.sh).

# Runs a Wine command in the given prefix with the environment that makes
# Japanese titles and texts come out right. WINE_RUNNER may hold a command
# that runs it as another user.
WINE_RUNNER=()
wine_in() {
    local prefix
    prefix="$(realpath -m "$1")"
    shift
    env WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 "${WINE_RUNNER[@]}" "$@"
}

# Z:\-style Windows path of a Linux path.
winpath() {
    local path
    path="$(realpath -m "$1")"
    printf 'Z:%s' "${path//\//\\}"
}

# A fresh Wine prefix with the settings a Japanese desktop needs.
make_prefix() {
    local prefix="$1"
    wine_in "$prefix" wineboot -i >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic\0ipag.ttf,IPAGothic' /f >/dev/null 2>&1
    wine_in "$prefix" wineserver -w
}

# Registers a Windows program (given by its Linux path) for .bmp files.
associate_bmp() {
    local prefix="$1" program="$2"
    wine_in "$prefix" wine reg add 'HKCR\.bmp' /ve /d VantrelPicture /f >/dev/null 2>&1
    wine_in "$prefix" wine reg add 'HKCR\VantrelPicture\shell\open\command' /ve \
        /d "\"$(winpath "$program")\" \"%1\"" /f >/dev/null 2>&1
}
