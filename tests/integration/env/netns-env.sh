#!/bin/sh
# Runs a test in a network namespace of its own (only a "lo" that is down), so
# that it may add, change and remove links and routes freely.
#   usage: netns-env.sh test-executable [args...]     (as root)
set -eu
exec unshare --net --fork "$@"
