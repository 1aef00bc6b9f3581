#!/bin/sh
# Runs a command inside a private D-Bus session bus with a throw-away HOME.
#   secret-service.sh keyring  CMD...   gnome-keyring (Secret Service) unlocked on that bus
#   secret-service.sh silent SILENT_OWNER CMD...
#                                        a process that owns org.freedesktop.secrets but never answers
# Every daemon started here is stopped by PID when the command ends.
set -eu
if [ -z "${KESTROVA_SECRET_INNER:-}" ]; then
    home=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-secret.XXXXXX")
    mkdir -m 700 "$home/run"
    set +e
    env -u DISPLAY -u WAYLAND_DISPLAY KESTROVA_SECRET_INNER=1 HOME="$home" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/run" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
        dbus-run-session -- "$0" "$@"
    rc=$?
    rm -rf "$home"
    exit $rc
fi
mode=$1; shift
case "$mode" in
    keyring)
        printf '%s' "kestrova-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
        owner=$! ;;
    silent)
        "$1" & owner=$!; shift ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
i=0
until dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i+1))
    if [ $i -gt 250 ]; then echo "secret-service.sh: no owner of org.freedesktop.secrets" >&2; kill $owner; exit 1; fi
    sleep 0.02
done
set +e
# The test may pause the service (a Secret Service that is slow once) by this PID.
KESTROVA_SECRET_SERVICE_PID=$owner "$@"
rc=$?
kill $owner 2>/dev/null
wait $owner 2>/dev/null
exit $rc
