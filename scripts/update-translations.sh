#!/usr/bin/env bash
# Brings the programs' own catalogues (translations/quillory_*.ts) up to their sources: new
# texts come in unfinished, texts gone from the sources go. Given language tags ("nl",
# "pt-PT"), starts a catalogue for each of them too; the build compiles every catalogue in.
# Usage: update-translations.sh [TAG...]
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."

lupdate=/usr/lib/qt6/bin/lupdate  # Debian's qt6-l10n-tools
catalogues=(translations/quillory_*.ts)
for tag in "$@"; do
    catalogues+=("translations/quillory_${tag//-/_}.ts")
done
"$lupdate" -silent -locations none -no-obsolete -source-language en \
    src/resident src/windows src/channel -ts "${catalogues[@]}"
