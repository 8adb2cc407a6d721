#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
#   fuzz/build.sh [BUILD_DIR]        (default: build-fuzz beside fuzz/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVOLCAT_FUZZ=ON -DVOLCAT_TESTS=OFF
cmake --build "$build" -j1 --target volcat_fuzz_list_image volcat_fuzz_forced_reader volcat_fuzz_archive volcat_fuzz_show_text volcat_fuzz_rt11_editor \
    volcat_fuzz_mkdos_editor volcat_fuzz_andos_editor volcat_fuzz_add_planner volcat_fuzz_csidos3_editor volcat_fuzz_nord_editor volcat_fuzz_aodos_editor volcat_fuzz_text_encoder
