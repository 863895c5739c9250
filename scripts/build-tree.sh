# Sourced by the scripts that build a tree (build, sanitizer-tree, bench):
# one build at a time in a tree, and a build with nothing to do says nothing.

# lock_tree DIR: holds the tree's lock until this script ends (or
# unlock_tree). Two builds at once in one tree would write the same objects
# and the build tool's own records together; the second waits, and says so.
lock_tree() {
  mkdir -p "$1"
  exec {tree_lock}>>"$1/.build.lock"
  if ! flock -n "$tree_lock"; then
    echo "${0##*/}: another build in $1 is running; waiting for it to finish" >&2
    flock "$tree_lock"
  fi
}

unlock_tree() {
  if [ -n "${tree_lock:-}" ]; then exec {tree_lock}>&-; fi
  tree_lock=""
}

# build_tree DIR [ARGS...]: runs the build tool (Ninja) in DIR with ARGS
# (targets, -j N; CMAKE_BUILD_PARALLEL_LEVEL as `cmake --build` reads it).
# The lines it prints when there is nothing to build (the check of the
# source folders, "no work to do") are dropped; everything else passes.
build_tree() {
  local dir=$1
  shift
  local jobs=()
  if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL"); fi
  local -
  set -o pipefail
  local status=0
  (cd "$dir" && exec ninja "${jobs[@]}" "$@") | awk '
    NR == 1 && /Re-checking globbed directories\.\.\.$/ { held = $0; next }
    /^ninja: no work to do\.$/ { held = ""; next }
    { if (held != "") { print held; held = "" } print; fflush() }
    END { if (held != "") print held }' || status=$?
  return "$status"
}
