#!/bin/sh
# address-book.sh CMD...: runs CMD on a private D-Bus session bus with fresh,
# absolute XDG folders, where the desktop's contact store (Evolution Data
# Server) starts on demand. The store's services and the bus are stopped by
# PID when CMD ends.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-contacts.XXXXXX")
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY
bus=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --nopidfile --print-pid)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
set +e
"$@"
rc=$?
# Activated services are not the bus's children: find them by their names.
pids=""
for name in org.gnome.evolution.dataserver.Sources5 org.gnome.evolution.dataserver.AddressBook10; do
    p=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null | awk '{print $2}')
    [ -n "$p" ] && kill "$p" 2>/dev/null && pids="$pids $p"
done
for p in $pids; do
    i=0
    while kill -0 "$p" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
    kill -9 "$p" 2>/dev/null
done
kill "$bus" 2>/dev/null
rm -rf "$home"
exit $rc
