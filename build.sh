#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One entry point for a fresh Debian 12 or 13 machine:
#   ./build.sh run    installs what is missing, builds, starts visor1
#   ./build.sh test   installs what is missing, checks the C++ files' format
#                     (tools/format.sh --check) and that the docs' code names
#                     exist (tools/docnames.sh), builds, checks the names
#                     (tools/naming.sh), runs every test headless,
#                     then again under AddressSanitizer and UndefinedBehaviorSanitizer
#                     (clang; the package and the guest's real drivers are tested once,
#                     in the normal tree), and runs
#                     each fuzz target for FUZZ_SECONDS (default 15)
# The two trees are the presets of CMakePresets.json ("default" and "sanitize").
# BUILD_DIR (default: build) picks the build tree; the sanitizer tree is BUILD_DIR-sanitize.
# With CI set, compiler warnings are errors.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${BUILD_DIR:-$here/build}"

# The same package names on Debian 12 and 13. ./build.sh run installs the first
# list only: what building and starting the programs needs.
run_packages=(
    cmake g++ make
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
    fonts-dejavu-core
)
# ./build.sh test adds the tests' fonts, X server, D-Bus and accessibility bus, the
# packaging tools, clang for the sanitizer tree (libclang-rt-dev is the runtime of
# each release's own clang), clang-format and clang-tidy, and QEMU for the guest
# (zstd unpacks Debian 13's kernel).
test_packages=(
    "${run_packages[@]}"
    pkg-config dpkg-dev desktop-file-utils man-db file lintian appstream
    fonts-dejavu-extra fonts-freefont-ttf
    xvfb x11-utils
    dbus-daemon at-spi2-core
    clang libclang-rt-dev clang-format clang-tidy shellcheck
    qemu-system-x86 busybox-static xz-utils zstd
)

# shellcheck source=tools/packages.sh
. "$here/tools/packages.sh"

werror="-DVISOR_WERROR=$([ -n "${CI:-}" ] && echo ON || echo OFF)"

# Each tree's build output is kept in build.log there, for the warnings said at the end.
build() {
    (cd "$here" && cmake --preset default -B "$build_dir" "$werror")
    cmake --build "$build_dir" -j"$(nproc)" 2>&1 | tee "$build_dir/build.log"
}

sanitize_dir="$build_dir-sanitize"

build_sanitized() {
    (cd "$here" && cmake --preset sanitize -B "$sanitize_dir" "$werror")
    cmake --build "$sanitize_dir" -j"$(nproc)" 2>&1 | tee "$sanitize_dir/build.log"
}

# Each test and test function of a tree that skipped, with the reason it gave, from
# ctest's log of the run: Qt Test's "SKIP   : ", the scripts' "SKIP: " and "skipped: ".
skipped_in() {
    awk -v tree="${1##*/}" '
        /^[0-9]+\/[0-9]+ Test: / { test = $3 }
        /^(SKIP *: |skipped: )/ { sub(/^(SKIP *: |skipped: )/, ""); print "  " tree ": " test ": " $0 }
    ' "$1/Testing/Temporary/LastTest.log" | sort -u
}

# What the test run left out or let through, said at its end: what skipped (as an
# ordinary user, the tests that need root), and whether compiler warnings were errors.
report() {
    local skips warnings
    skips="$(skipped_in "$build_dir"; skipped_in "$sanitize_dir")"
    warnings="$(cat "$build_dir/build.log" "$sanitize_dir/build.log" | grep -c ': warning:' || true)"
    echo
    echo "./build.sh test passed, as $(id -un)."
    if [ -n "$skips" ]; then
        echo "Skipped, each with its reason:"
        echo "$skips"
    else
        echo "Nothing skipped."
    fi
    if [ -n "${CI:-}" ]; then
        echo "Compiler warnings were errors (CI is set)."
    else
        echo "Compiler warnings stay warnings, as CI is not set (CI=1 makes them errors): $warnings in this run's builds."
    fi
}

# Each fuzz target from its committed corpus, for a bounded time; new inputs
# go to a scratch copy so the tree stays as committed.
run_fuzzers() {
    local seconds="${FUZZ_SECONDS:-15}" scratch
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN
    for fuzzer in "$sanitize_dir"/fuzz/fuzz_*; do
        [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
        local name="${fuzzer##*/fuzz_}"
        mkdir -p "$scratch/$name"
        cp -r "$here/fuzz/corpus/$name/." "$scratch/$name/"
        echo "fuzzing $name for ${seconds}s"
        if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$scratch/" "$scratch/$name" 2>&1 | tail -n 12; then
            echo "fuzz target $name failed" >&2
            return 1
        fi
    done
}

case "${1:-}" in
    run)
        install_missing "${run_packages[@]}"
        build
        if [ -x "$build_dir/app/visor1" ]; then
            exec "$build_dir/app/visor1"
        fi
        echo "visor1 is not built yet." >&2
        exit 1
        ;;
    test)
        install_missing "${test_packages[@]}"
        "$here/tools/format.sh" --check
        "$here/tools/shellcheck.sh"
        "$here/tools/docnames.sh"
        build
        "$here/tools/naming.sh" -B "$build_dir"
        (cd "$build_dir" && ctest --output-on-failure -j"$(nproc)")
        build_sanitized
        (cd "$sanitize_dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --output-on-failure -j"$(nproc)" --label-exclude 'packaging|realdrivers')
        run_fuzzers
        report
        ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
