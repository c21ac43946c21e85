#!/bin/sh
# Adds BTRX Drums to the desktop's application menu, for you alone: a desktop entry in
# ~/.local/share/applications and its icon in ~/.local/share/icons. The entry starts the program
# in this folder: after moving the folder, run this again.
#   ./install-menu-entry.sh            add (or renew) the entry
#   ./install-menu-entry.sh --remove   take the entry and the icon away again
set -eu
data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/btrx-drums.desktop
icon=$data/icons/hicolor/128x128/apps/btrx-drums.png

case ${1:-} in
--remove)
  rm -f "$entry" "$icon"
  echo "Removed the menu entry of BTRX Drums."
  exit 0
  ;;
"") ;;
*)
  echo "usage: $0 [--remove]" >&2
  exit 2
  ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
# A path in a desktop entry's Exec line is quoted, with ", `, $ and \ escaped by a backslash
# (and every backslash doubled once more, as the file's own string escape).
quoted=$(printf '%s/btrx-drums' "$here" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
folder=$(printf '%s' "$here" | sed 's/\\/\\\\/g')
mkdir -p "$(dirname "$entry")" "$(dirname "$icon")"
cp "$here/btrx-drums.png" "$icon"
cat >"$entry" <<ENTRY
[Desktop Entry]
Type=Application
Name=BTRX Drums
Comment=Play a game-controller drum kit
Exec="$quoted"
Path=$folder
Icon=btrx-drums
Terminal=false
Categories=AudioVideo;Audio;Music;
ENTRY
echo "Added BTRX Drums to the application menu ($entry)."
