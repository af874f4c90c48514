#!/usr/bin/env bash
# Runs drive scripts of this folder, each on a fresh device root against one stand-in service: headless,
# but window-click.drive through a window (SDL2's dummy video driver when there is no display), and then a
# script that fails on purpose ("failing-step").
# Usage: run-drive-scripts.sh PHONE CATALOGUE-SERVICE [NAME...]   (NAME: a script's name without .drive, or
# failing-step; none: all of them)
# The pictures the scripts take (shot steps) are copied into $DRIVE_SHOTS when it is set.
set -euo pipefail
phone=$(realpath "$1")
service=$(realpath "$2")
shift 2
names=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
service_pid=
cleanup() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null || true
        wait "$service_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

"$service" --port 0 --no-prepare >"$work/service.out" 2>&1 &
service_pid=$!
address=
for _ in $(seq 1 300); do
    address=$(sed -n 's/^listening on //p' "$work/service.out")
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "$address" ] || { echo "the stand-in service did not start" >&2; exit 1; }

cd "$work"
if [ ${#names[@]} -eq 0 ]; then
    for script in "$here"/*.drive; do
        names+=("$(basename "$script" .drive)")
    done
    names+=(failing-step)
fi

# The scripts that leave a picture of each step: the pictures' name pattern and how many.
declare -A shotPattern=([ring-main-road]='main-road-*.png' [library-browse]='library-browse-*.png'
    [library-search]='library-search-*.png' [ring-maker]='maker-*.png')
declare -A shotCount=([ring-main-road]=10 [library-browse]=5 [library-search]=8 [ring-maker]=10)

failed=0
runScript() {
    local name=$1 script="$here/$1.drive"
    local flags=()
    [ -f "$script" ] || { echo "FAILED: no drive script $name"; failed=1; return; }
    if [ "$name" = window-click ]; then
        flags=(--window --scale 2)
        [ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=dummy
    fi
    if "$phone" --device "$work/$name-root" --service "$address" "${flags[@]}" drive "$script" >"$work/$name.out" 2>&1; then
        echo "passed: $name"
    else
        echo "FAILED: $name"
        tail -n 30 "$work/$name.out"
        failed=1
    fi
    unset SDL_VIDEODRIVER
    if [ -n "${shotPattern[$name]:-}" ]; then
        local shots
        shots=$(find "$work" -maxdepth 1 -name "${shotPattern[$name]}" ! -name "$name-line*.png" -size +1k | wc -l)
        if [ "$shots" -ne "${shotCount[$name]}" ]; then
            echo "FAILED: $name: $shots of its ${shotCount[$name]} pictures were written"
            failed=1
        fi
    fi
    if [ "$name" = window-click ] && ! grep -q "touches reached a view through the window" "$work/$name.out"; then
        echo "FAILED: $name: the window's clicks were not counted"
        failed=1
    fi
}

# A failing step: exit 1, its line and the visible texts printed, the screen kept as a picture.
failingStep() {
    printf '# fails on purpose\nexpect "没有这行字"\n' >"$work/fails.drive"
    if "$phone" --device "$work/fails-root" --service "$address" drive "$work/fails.drive" >"$work/fails.out" 2>&1; then
        echo "FAILED: a failing step passed"
        failed=1
    elif ! grep -q 'FAILED at line 2: expected "没有这行字" on screen' "$work/fails.out" \
        || ! grep -q 'visible: .*设置来电铃声' "$work/fails.out" || [ ! -s "$work/fails-line2.png" ]; then
        echo "FAILED: the failing step's report"
        tail -n 5 "$work/fails.out"
        failed=1
    else
        echo "passed: a failing step is reported"
    fi
}

for name in "${names[@]}"; do
    if [ "$name" = failing-step ]; then
        failingStep
    else
        runScript "$name"
    fi
done

if [ -n "${DRIVE_SHOTS:-}" ]; then
    mkdir -p "$DRIVE_SHOTS"
    find "$work" -maxdepth 1 -name '*.png' -exec cp {} "$DRIVE_SHOTS"/ \;
fi
exit $failed
