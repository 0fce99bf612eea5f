# Sourced by the whole-process benchmarks: reads "[build-folder] [--against other-build-folder]" off
# the front of the script's arguments into $build and $against (empty without one), as absolute paths.
build=$(cd "${1:-build}" && pwd)
shift || true
against=""
if [ "${1:-}" = --against ]; then
    against=$(cd "$2" && pwd)
    shift 2
fi
