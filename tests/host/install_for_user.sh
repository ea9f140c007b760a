# Sourced by the shell tests that run zplot as an ordinary user: nobody
# (uid and gid 65534, through setpriv) when the test runs as root, else the
# user it runs as. The build may lie where that user cannot reach it (a
# checkout in root's own home, mode 700), so the tests run zplot installed as
# the README installs it, into a fresh folder that the user can reach.
#
#   as_user COMMAND...            runs COMMAND as that user
#   install_for_user CMAKE BUILD  installs the build into a fresh folder (mode
#                                 755, in $TMPDIR or else /tmp or /var/tmp,
#                                 whichever the user can reach): the folder in
#                                 $for_user (the caller removes it, e.g. with
#                                 remove_for_user), zplot in $zplot, and nothing
#                                 in the environment pointing at the build

if [ "$(id -u)" -eq 0 ]; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
  as_user() { "$@"; }
fi

install_for_user() {
  for_user=
  for base in "${TMPDIR:-/tmp}" /tmp /var/tmp; do
    as_user sh -c 'cd "$1"' sh "$base" 2> /dev/null || continue
    for_user=$(mktemp -d "$base/zplot-install.XXXXXX") || return 1
    break
  done
  [ -n "$for_user" ] || { echo "FAIL: no temporary folder that an ordinary user can reach"; return 1; }
  chmod 755 "$for_user" || return 1
  (umask 022 && "$1" --install "$2" --prefix "$for_user/install" > /dev/null) ||
    { echo "FAIL: the build could not be installed into $for_user/install"; return 1; }
  zplot=$for_user/install/bin/zplot
  unset ZR_PRINTER_DRIVER_DIR ZR_BINARY_DIR LD_LIBRARY_PATH || true
  as_user "$zplot" --help > /dev/null 2>&1 || { echo "FAIL: the installed zplot does not run as an ordinary user"; return 1; }
}

remove_for_user() { [ -z "${for_user:-}" ] || rm -rf "$for_user"; }
