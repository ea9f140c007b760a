#!/bin/sh
# A file that zplot writes for an ordinary user stays the user's, as a
# shell's redirection or cp would leave it: another owner's group file,
# another user's writable file in a sticky folder and a file with two hard
# links are written in place and keep their inode, owner, group and mode;
# the user's own file is replaced and keeps its mode; a dangling link makes
# the file it names (a job, a preview, a render, a configuration from zplot
# config and from zplot configure); a link another user planted in a sticky
# folder is refused before drawing; a file whose name is 250 bytes long is
# replaced; zplot config keeps the comments of a configuration. Nothing is
# left beside any of them. zplot runs as nobody when the test runs as root,
# installed into a fresh folder that user can reach; when the test does not
# run as root, the rows that need another user's files are skipped.
# Arguments: cmake, the build folder.
set -u
cmake=$1 build=$2
. "$(dirname "$0")/install_for_user.sh"
trap remove_for_user EXIT
install_for_user "$cmake" "$build" || exit 1
work=$for_user/work
mkdir "$work" && cd "$work" || exit 1
umask 022
mkdir tmp && chmod 1777 tmp && export TMPDIR="$work/tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$(id -u)" -eq 0 ]; then
  root=1 me=65534 my_group=65534
else
  root= me=$(id -u) my_group=$(id -g)
fi
# Made by root for the user, or by the user.
mine() { [ -z "$root" ] || chown -h "$me:$my_group" "$@"; }

"$zplot" config e a4.cfg "media_size=ISO_A4_(210.00_x_297.00_MM)" model=LX2310 resolution=1 \
  custom.VrixID=257 res_color_mem=3 > /dev/null || { echo "FAIL: zplot config"; exit 1; }

# run COMMAND TARGET [GROUP]: zplot as the user (in GROUP too, when given),
# in the case's folder, writing TARGET; what it said in $case.out, its exit
# status in $status.
run() {
  command=$1 target=$2 groups=${3:-}
  if [ -n "$groups" ]; then
    user() { setpriv --reuid=65534 --regid=65534 --groups "$groups" "$@"; }
  else
    user() { as_user "$@"; }
  fi
  sheet="--config $work/a4.cfg --test-sheet"
  case $command in
    render) (cd "$case" && user "$zplot" render e $sheet --preview-dpi 20 -o "$target") ;;
    plot) (cd "$case" && user "$zplot" plot e $sheet --to "$target") ;;
    preview) (cd "$case" && user "$zplot" plot e $sheet --to job.prn --preview "$target") ;;
    config) (cd "$case" && user "$zplot" config e "$target" copies=3) ;;
    configure) (cd "$case" && printf 'ok\n' | user "$zplot" configure e "$target" --script -) ;;
  esac > "$case.out" 2>&1
  status=$?
}

# What each command writes, made by the user in a folder of its own: the
# rows' files are compared with these (a job by its length: it holds the
# time it was made).
case=$work/ref
mkdir "$case" && mine "$case"
for command in render plot preview config configure; do
  run $command "$command.out.file" || true
  [ "$status" -eq 0 ] || { echo "FAIL: $command as the user: $(cat "$case.out")"; exit 1; }
done
same_as_made_by() {  # same_as_made_by COMMAND FILE
  case $1 in
    plot) [ "$(wc -c < "$2")" -eq "$(wc -c < "$work/ref/plot.out.file")" ] ;;
    *) cmp -s "$2" "$work/ref/$1.out.file" ;;
  esac
}

# The setups. Each makes what its row starts from in $case.
group_file() {  # another owner's file of a group the user is in, in the group's folder
  chown 1000:2000 "$case" && chmod 2770 "$case"
  echo earlier > "$case/job.png" && chown 1000:2000 "$case/job.png" && chmod 660 "$case/job.png"
}
dangling_link() {  # the user's link to a file not made yet
  mine "$case"
  ln -s "missing.$extension" "$case/link.$extension" && mine "$case/link.$extension"
}
planted_link() {  # another user's link in a shared sticky folder, to the user's file
  mine "$case"
  echo earlier > "$case/victim.png" && mine "$case/victim.png"
  mkdir "$case/shared" && chmod 1777 "$case/shared"
  ln -s "$case/victim.png" "$case/shared/job.png" && chown -h 1000:1000 "$case/shared/job.png"
}
two_links() {  # the user's file with a second hard link
  mine "$case"
  echo earlier > "$case/job.png" && chmod 640 "$case/job.png" && ln "$case/job.png" "$case/other.png"
  mine "$case/job.png"
}
long_name() {  # the user's file whose name is 250 bytes long
  mine "$case"
  echo earlier > "$case/$long" && chmod 600 "$case/$long" && mine "$case/$long"
}
sticky_file() {  # another user's writable file in a sticky folder
  chmod 1777 "$case"
  echo earlier > "$case/job.png" && chown 1000:1000 "$case/job.png" && chmod 666 "$case/job.png"
}
commented_configuration() {  # the user's configuration with comments and a blank line
  mine "$case"
  printf '# the plotter by the window\n\nmodel = LX2310\n# two for the archive\ncopies = 2\n' > "$case/plot.cfg"
  chmod 600 "$case/plot.cfg" && mine "$case/plot.cfg"
}
long=$(printf 'n%.0s' $(seq 1 246)).png

# row NAME NEEDS SETUP COMMAND TARGET WRITTEN OWNER GROUP MODE INODE LISTING
#   NEEDS: - (any user), other (another user's files: root only), group (also
#   the user in group 2000); TARGET: the path zplot is given; WRITTEN: the
#   file that must hold what was written, and the OWNER, GROUP and MODE it
#   must have (me: the user's); INODE: kept (written in place), new
#   (replaced), made (did not exist), refused (zplot refuses before drawing
#   and WRITTEN is as it was); LISTING: all that the case's folder holds
#   afterwards. A link given as TARGET must stay as it was.
row() {
  name=$1 needs=$2 setup=$3 command=$4 target=$5 written=$6 owner=$7 group=$8 mode=$9
  shift 9
  inode=$1 listing=$2
  if [ "$needs" != - ] && [ -z "$root" ]; then
    echo "skipped: $name (it needs another user's files, which only root can make)"
    return
  fi
  case=$work/row$((rows = ${rows:-0} + 1))
  mkdir "$case"
  extension=${target##*.}
  $setup
  before=$(stat -L -c %i "$case/$written" 2> /dev/null)
  link=$(readlink "$case/$target")
  run "$command" "$target" "$([ "$needs" = group ] && echo 2000)"
  [ "$owner" = me ] && owner=$me
  [ "$group" = me ] && group=$my_group
  if [ "$inode" = refused ]; then
    [ "$status" -ne 0 ] || fail "$name: exit status 0"
    grep -q "link that another user made in the shared folder" "$case.out" || fail "$name: not said why"
    grep -q "^sheet:" "$case.out" && fail "$name: refused after drawing"
    [ "$(cat "$case/$written")" = earlier ] || fail "$name: $written was changed"
  else
    [ "$status" -eq 0 ] || { fail "$name: exit status $status"; sed 's/^/    /' "$case.out"; }
    if [ "$command" = config ] && [ -e "$case/expected" ]; then
      cmp -s "$case/$written" "$case/expected" || { fail "$name: $written is not as expected"; cat "$case/$written"; }
    else
      same_as_made_by "$command" "$case/$written" || fail "$name: $written does not hold what $command writes"
    fi
  fi
  set -- $(stat -L -c '%u %g %a %i' "$case/$written" 2> /dev/null || echo none none none none)
  [ "$1:$2:$3" = "$owner:$group:$mode" ] || fail "$name: owner, group and mode $1:$2:$3, not $owner:$group:$mode"
  case $inode in
    kept | refused) [ "$4" = "$before" ] || fail "$name: not written in place (inode $before, now $4)" ;;
    new) [ -n "$before" ] && [ "$4" != "$before" ] || fail "$name: not replaced (inode $before, now $4)" ;;
    made) [ -z "$before" ] || fail "$name: $written was there before" ;;
  esac
  [ "$(readlink "$case/$target")" = "$link" ] || fail "$name: the link $target now reads $(readlink "$case/$target")"
  left=$(cd "$case" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$left" = "$listing " ] || fail "$name: the folder holds $left, not $listing"
}

# zplot config over the commented configuration: the comments, the blank line
# and the model's line stay, copies changes in its line, and the settings
# the file did not have follow, as zplot config writes them.
expected_configuration() {
  commented_configuration
  { sed 's/^copies = 2$/copies = 3/' "$case/plot.cfg"
    grep -v '^#\|^model = \|^copies = ' "$work/ref/config.out.file"; } > "$case/expected"
}

row "another owner's group file" group group_file render job.png job.png 1000 2000 660 kept "job.png"
row "another user's writable file in a sticky folder" other sticky_file render job.png job.png 1000 1000 666 kept \
  "job.png"
row "a link another user planted in a sticky folder" other planted_link render shared/job.png victim.png me me 644 \
  refused "shared shared/job.png victim.png"
row "a file with two hard links" - two_links render job.png job.png me me 640 kept "job.png other.png"
row "a name 250 bytes long" - long_name render "$long" "$long" me me 600 new "$long"
for command in render plot preview config configure; do
  case $command in
    render | preview) extension=png ;;
    plot) extension=prn ;;
    *) extension=cfg ;;
  esac
  listing="link.$extension missing.$extension"
  [ $command = preview ] && listing="job.prn $listing"
  row "a dangling link of the user's ($command)" - dangling_link $command "link.$extension" "missing.$extension" \
    me me 644 made "$listing"
done
row "a configuration with comments" - expected_configuration config plot.cfg plot.cfg me me 600 new \
  "expected plot.cfg"

[ "$failures" -eq 0 ] && echo "output target test passed"
