#!/bin/sh
# The demo board of `make demo`, kept between runs.
#
#   scripts/demo_board.sh keep  BUILD BOARD   makes BOARD unless there is one
#   scripts/demo_board.sh reset BUILD BOARD   makes BOARD anew (refused while
#                                             a caller is on one of its lines)
#
# BUILD holds the built programs (mirlow and the door's helpers). Kept, the
# board keeps what the demo caller did: pointers, replies, uploads. A board
# with a caller on one of its lines is never removed ('mirlow board remove'
# holds every line's lock while it removes the board). Exit codes: 0 done, 1 refused or failed,
# 2 wrong use.
set -u

usage() {
  echo "usage: $0 keep|reset BUILD BOARD" >&2
  exit 2
}

[ $# -eq 3 ] || usage
action=$1
build=$2
board=$3
mirlow="$build/mirlow"
[ -x "$mirlow" ] || { echo "$0: no mirlow in $build (build it first)" >&2; exit 1; }
# The board's programs are found beside mirlow.
PATH="$(cd "$build" && pwd):$PATH"
export PATH

make_board() {
  "$mirlow" init --demo "$board" --name "Mirlow Demo BBS" --bbs-id DEMO || exit 1
  echo "Put reply packets for the demo caller in $board/uploads/DEMOCALL/; packets arrive in $board/downloads/DEMOCALL/."
}

case "$action" in
  keep)
    if [ -e "$board/board.db" ]; then
      echo "Using the demo board at $board (its callers' pointers and replies as they were; 'make demo-reset' makes a new one)."
      exit 0
    fi
    if [ -e "$board" ] && [ -n "$(ls -A "$board" 2>/dev/null)" ]; then
      echo "$0: $board is there but is no board; remove it or run 'make demo-reset'" >&2
      exit 1
    fi
    make_board
    ;;
  reset)
    # mirlow holds every line while it removes the board: it refuses while
    # a caller is on one.
    if [ -e "$board/board.db" ]; then
      "$mirlow" board remove "$board" --yes || { echo "$0: end that call first" >&2; exit 1; }
    fi
    rm -rf "$board" || exit 1
    make_board
    ;;
  *)
    usage
    ;;
esac
