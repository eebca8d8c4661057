#!/usr/bin/env bash
# Gathers granulon-bin's messages from the sources into a template and merges
# it into each language's catalogue (po/LINGUAS), whose new or changed
# entries then wait for their translation (msgmerge marks them fuzzy).
#   po/update.sh            update the catalogues
#   po/update.sh TEMPLATE   only write the template to TEMPLATE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The libraries granulon-bin is made of; the desktop program's own code
# keeps the platform's French and is not translated.
sources=$(find src/cli src/conversion src/platform/system src/platform/graphics src/platform/formats src/platform/fonts -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
template=${1:-$(mktemp)}
# shellcheck disable=SC2086
xgettext --language=C++ --from-code=UTF-8 -k --keyword=Tr --keyword=Message --keyword=N_ --keyword=Plural:1,2 \
  --add-comments=TRANSLATORS: --package-name=granulon-bin --msgid-bugs-address=granulon@example.org \
  --no-location --sort-output --output="$template" $sources
sed -i 's/charset=CHARSET/charset=UTF-8/' "$template"
[ $# -gt 0 ] && exit 0
while read -r language; do
  case "$language" in ''|'#'*) continue ;; esac
  msgmerge --quiet --update --backup=none --no-location --sort-output "po/$language.po" "$template"
done < po/LINGUAS
rm -f "$template"
