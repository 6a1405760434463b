#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is loopback, brought up: nothing the
# command starts can reach an address outside 127.0.0.0/8. In a mount namespace of its own the resolver is
# pointed at 127.0.0.1, where nothing answers, so a name lookup (the browser's update check looks up the
# maker's host) never leaves loopback either and fails at once.
# As root this is `unshare --net --mount`; as another user a user namespace maps the user to root inside it
# (`unshare --map-root-user --net --mount`), which needs a kernel that allows unprivileged user namespaces.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 command [arguments...]" >&2
  exit 2
fi

inside='ip link set lo up || exit 1
if [ "$(ip -o link show | wc -l)" -ne 1 ]; then echo "loopback-only: more than loopback in the namespace" >&2; exit 1; fi
resolver=$(mktemp) || exit 1
printf "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n" > "$resolver"
mount --bind "$resolver" /etc/resolv.conf || { echo "loopback-only: cannot point the resolver at loopback" >&2; exit 1; }
rm -f "$resolver"
exec "$@"'

if [ "$(id -u)" -eq 0 ]; then
  exec unshare --net --mount -- bash -c "$inside" loopback-only "$@"
fi
if ! unshare --map-root-user --net --mount -- true 2>/dev/null; then
  echo "loopback-only: cannot make a network namespace as $(id -un): run as root or with sudo," \
    "or allow unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1)" >&2
  exit 1
fi
exec unshare --map-root-user --net --mount -- bash -c "$inside" loopback-only "$@"
