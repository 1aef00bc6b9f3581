#!/bin/sh
# Runs a test with its own avahi-daemon on a private system D-Bus, inside new
# network, mount and PID namespaces: only "lo" exists there, so mDNS never
# leaves the namespace, and /run is a private tmpfs, so the daemon's stock
# socket and pid paths are ours. Whatever the test leaves running dies with
# the PID namespace.
#
#   usage: avahi-env.sh test-executable [args...]     (as root)
#   The test sees KESTROVA_AVAHI_CONF (the daemon's configuration, to start
#   another daemon after stopping this one) and KESTROVA_AVAHI_LOG.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KESTROVA_AVAHI_INNER:-}" ]; then
    export KESTROVA_AVAHI_INNER=1
    exec unshare --net --mount --pid --fork --mount-proc --propagation private "$here/avahi-env.sh" "$@"
fi
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/dbus /run/kestrova
ip link set lo up
# Peers are reached by the host name they advertise (the daemon's own, on lo):
# a private hosts file makes it resolve for HTTP clients too.
printf '127.0.0.1\tlocalhost kestrova-test.local\n' >/run/kestrova/hosts
mount --bind /run/kestrova/hosts /etc/hosts
cp "$here/avahi-daemon.conf" /run/kestrova/avahi-daemon.conf
export KESTROVA_AVAHI_CONF=/run/kestrova/avahi-daemon.conf
export KESTROVA_AVAHI_LOG=/run/kestrova/avahi.log
dbus-daemon --config-file="$here/dbus-system.conf" --fork --print-pid=3 3>/run/kestrova/dbus.pid
dbus_pid=$(cat /run/kestrova/dbus.pid)
avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$KESTROVA_AVAHI_CONF" \
    >"$KESTROVA_AVAHI_LOG" 2>&1 &
avahi_pid=$!
stop_all() {
    kill "$avahi_pid" 2>/dev/null || true
    wait "$avahi_pid" 2>/dev/null || true
    kill "$dbus_pid" 2>/dev/null || true
}
trap stop_all EXIT INT TERM
# Ready once the server reports state 2 (running); bounded to about 10 s.
n=0
until dbus-send --system --print-reply=literal --dest=org.freedesktop.Avahi / \
        org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'; do
    n=$((n + 1))
    if [ $n -gt 200 ]; then
        echo "avahi-env: avahi-daemon did not start" >&2
        cat "$KESTROVA_AVAHI_LOG" >&2
        exit 1
    fi
    sleep 0.05
done
set +e
"$@"
rc=$?
stop_all
trap - EXIT
exit $rc
