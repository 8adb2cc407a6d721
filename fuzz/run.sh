#!/usr/bin/env bash
# Fuzzes one target for a while, growing a working corpus seeded from fuzz/corpus/TARGET.
#   fuzz/run.sh TARGET SECONDS [BUILD_DIR] [extra libFuzzer flags...]
# TARGET is list_image, forced_reader, archive, show_text, rt11_editor, mkdos_editor, andos_editor, add_planner, csidos3_editor, nord_editor, aodos_editor or text_encoder. Findings land in BUILD_DIR/artifacts/TARGET/;
# keep each one that fails under fuzz/regressions/TARGET/ once its cause is fixed.
# The targets' own standard error is closed (-close_fd_mask=2): extraction names
# every file it writes short there, thousands of lines a second; libFuzzer's and
# the sanitizers' reports still come through.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="$1"
seconds="$2"
build="${3:-$root/build-fuzz}"
shift $(( $# < 3 ? $# : 3 ))
work="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$work" "$artifacts"
cd "$build"
exec nice -n 10 "$build/fuzz/volcat_fuzz_$target" "$work" "$root/fuzz/corpus/$target" \
    -timeout=10 -rss_limit_mb=512 -max_len=65536 -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$artifacts/" "$@"
