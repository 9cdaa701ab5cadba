#!/bin/sh
# cmake --install lays the programs out together: WinQel35, qelecore64 and the
# files they load from their own directory lie in one folder, reached through
# links in bin/. The installed engine runs an example through its link, and
# the installed front end starts through its link and fills its side
# directory from that folder.
#   install_layout.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >"$scratch/install.txt"

fail() {
    echo "$*" >&2
    exit 1
}

folder=$(dirname "$(readlink -f "$prefix/bin/WinQel35")")
[ "$(dirname "$(readlink -f "$prefix/bin/qelecore64")")" = "$folder" ] ||
    fail "qelecore64 is not installed beside WinQel35 ($folder)"
for file in WinQel35 qelecore64 ftiens4.js ftie4style.css ua.js QelevandStyleSheet.xsl Rfunctions/parseQelevand.r; do
    [ -f "$folder/$file" ] || fail "$file is missing from $folder"
done
[ -x "$folder/qelecore64" ] || fail "$folder/qelecore64 is not executable"

# The engine through its link: the results folder receives the resources of
# the folder it lies in, and its pages name them there.
mkdir "$scratch/run"
cp "$source/examples/dna/dna.qep" "$source/examples/dna/dna.qes" "$scratch/run/"
(cd "$scratch/run" && QELEVAND_SEED=-4343 "$prefix/bin/qelecore64" dna.qep dna.qes run_silent </dev/null >out.txt 2>&1) ||
    fail "the installed qelecore64 failed: $(cat "$scratch/run/out.txt")"
grep -q "Successful run of" "$scratch/run/dna.res/Qelevand_log.txt" || fail "the installed qelecore64 ran nothing"
for file in ftiens4.js ftie4style.css ua.js; do
    cmp -s "$folder/$file" "$scratch/run/dna.res/$file" || fail "the results folder did not take $file from $folder"
done
grep -qF '<script src="ftiens4.js">' "$scratch/run/dna.res/dna_tree.htm" ||
    fail "the tree page does not name the folder's ftiens4.js"

# The README's ways of running the programs by name: the build's program
# folder on the PATH, or the bin/ of the install prefix.
for dir in "$build/bin" "$prefix/bin"; do
    (cd "$scratch/run" && PATH="$dir:$PATH" qelecore64 -help </dev/null >help.txt 2>&1) ||
        fail "qelecore64 does not run by name with $dir on the PATH: $(cat "$scratch/run/help.txt")"
    grep -q "QELECORE is the console version" "$scratch/run/help.txt" ||
        fail "qelecore64 run by name with $dir on the PATH printed no usage"
done

# The front end through its link, on a display of its own: it copies the
# result-page resources from the folder it lies in into its side directory.
(cd "$scratch" && QT_QPA_PLATFORM=offscreen QELEVAND_SIDE_DIR="$scratch/side" \
    "$prefix/bin/WinQel35" --screenshot "$scratch/shot.png" </dev/null >"$scratch/front.txt" 2>&1) ||
    fail "the installed WinQel35 failed: $(cat "$scratch/front.txt")"
for file in ftiens4.js ftie4style.css ua.js QelevandStyleSheet.xsl; do
    cmp -s "$folder/$file" "$scratch/side/$file" || fail "the front end did not take $file from $folder"
done
echo "installed together in $folder"
