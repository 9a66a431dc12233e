#!/usr/bin/env bash
# The ordinary user the tests of the whole window run as besides root (CI runs as root, where the
# browser gets flags no user's browser gets, and a user's window never shows).
#
#   tools/test-user.sh create       makes the user with its own home folder (as root; the test
#                                   command calls it), and checks that it can read the checkout
#   tools/test-user.sh run CMD...   runs the command as that user (ctest calls it); run by an
#                                   ordinary user, as that user. GoogleTest's results go where
#                                   DDD_TEST_RESULTS says, under "user/".
#
# Without the user (root, and the test command did not make it) a test run is skipped (exit 77),
# saying so; in a CI run (CI=true) that fails instead, since the test command makes the user.
set -euo pipefail
user=ddd-tester

case "${1:-}" in
create)
  [ "$(id -u)" -eq 0 ] || exit 0
  if ! id -u "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /usr/sbin/nologin --comment "brelvan tests" "$user"
  fi
  checkout="$(cd "$(dirname "$0")/.." && pwd)"
  if ! runuser -u "$user" -- test -r "$checkout/CMakeLists.txt"; then
    echo "the checkout $checkout is not readable by the test user $user: its folders must let others read it"
    exit 1
  fi
  ;;
run)
  shift
  [ "$(id -u)" -eq 0 ] || exec "$@"
  if ! id -u "$user" >/dev/null 2>&1; then
    echo "no ordinary user $user to run the test as (tools/test-user.sh create makes it; the test command does)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
  if ! runuser -u "$user" -- test -x "$1"; then
    echo "$1 cannot be run by the test user $user: the build tree must be readable by others"
    exit 1
  fi
  home=$(getent passwd "$user" | cut -d: -f6)
  results=${DDD_TEST_RESULTS:-}
  own=""
  if [ -n "$results" ]; then
    own=$(mktemp -d)
    chown "$user:" "$own"
  fi
  status=0
  # Root's session (its display, bus and runtime folder) stays root's.
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u XAUTHORITY -u TMPDIR \
    HOME="$home" USER="$user" LOGNAME="$user" ${own:+DDD_TEST_RESULTS=$own} "$@" || status=$?
  if [ -n "$own" ]; then
    mkdir -p "$results/user"
    find "$own" -maxdepth 1 -name '*.json' -exec cp {} "$results/user/" \;
    rm -rf "$own"
  fi
  exit "$status"
  ;;
*)
  echo "usage: $0 create | run COMMAND..." >&2
  exit 2
  ;;
esac
