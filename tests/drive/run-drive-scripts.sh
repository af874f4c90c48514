#!/usr/bin/env bash
# Runs every drive script of this folder headless, each on a fresh device root against one stand-in
# service, then window-click.drive through a window (SDL2's dummy video driver when there is no display).
# Usage: run-drive-scripts.sh PHONE CATALOGUE-SERVICE
# The pictures the scripts take (shot steps) are copied into $DRIVE_SHOTS when it is set.
set -euo pipefail
phone=$1
service=$2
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
failed=0
for script in "$here"/*.drive; do
    name=$(basename "$script" .drive)
    flags=()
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
    if [ "$name" = ring-main-road ]; then
        shots=$(find "$work" -maxdepth 1 -name 'main-road-*.png' -size +1k | wc -l)
        if [ "$shots" -ne 10 ]; then
            echo "FAILED: $name: $shots of its 10 pictures were written"
            failed=1
        fi
    fi
    if [ "$name" = window-click ] && ! grep -q "touches reached a view through the window" "$work/$name.out"; then
        echo "FAILED: $name: the window's clicks were not counted"
        failed=1
    fi
done

# The scripts that leave a picture of each step: how many each leaves.
for expected in library-browse:5 library-search:8; do
    name=${expected%%:*}
    shots=$(find "$work" -maxdepth 1 -name "$name-*.png" ! -name "$name-line*.png" -size +1k | wc -l)
    if [ "$shots" -ne "${expected##*:}" ]; then
        echo "FAILED: $name: $shots of its ${expected##*:} pictures were written"
        failed=1
    fi
done

if [ -n "${DRIVE_SHOTS:-}" ]; then
    mkdir -p "$DRIVE_SHOTS"
    find "$work" -maxdepth 1 -name '*.png' -exec cp {} "$DRIVE_SHOTS"/ \;
fi

# A failing step: exit 1, its line and the visible texts printed, the screen kept as a picture.
unset SDL_VIDEODRIVER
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
exit $failed
