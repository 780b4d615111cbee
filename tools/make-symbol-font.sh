#!/usr/bin/env bash
# Rebuilds resources/symbols/DejaVuSans-Symbols.ttf: the arrows, stars and key symbols that
# Barlow lacks, cut from DejaVu Sans (Debian: fonts-dejavu-core, fonttools).
set -euo pipefail
cd "$(dirname "$0")/.."
# space → ▸ ▾ ▴ ★ ☆ ⇥ ⟲ ↶ ↷ ☰ ‹ ›
pyftsubset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
    --unicodes=U+0020,U+2192,U+25B8,U+25BE,U+25B4,U+2605,U+2606,U+21E5,U+27F2,U+21B6,U+21B7,U+2630,U+2039,U+203A \
    --layout-features='' --no-hinting --desubroutinize \
    --output-file=resources/symbols/DejaVuSans-Symbols.ttf
