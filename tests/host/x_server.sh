# Sourced by the shell tests that need an X server of their own: start_x
# [XVFB OPTIONS] starts Xvfb on a display number no other server claims
# ($number; $display is its name, $xvfb its process) or ends the test;
# end_x ends it (also one that was stopped).
command -v Xvfb > /dev/null || { echo "FAIL: no Xvfb (scripts/setup.sh installs it)"; exit 1; }
start_x() {
  number=$((200 + $$ % 600))
  for attempt in $(seq 1 40); do
    number=$((number + 1))
    [ -e /tmp/.X$number-lock ] || [ -e /tmp/.X11-unix/X$number ] && continue
    rm -f ready.txt
    Xvfb :$number -nolisten tcp -noreset "$@" -displayfd 3 3> ready.txt 2> /dev/null &
    xvfb=$!
    for i in $(seq 1 200); do [ -s ready.txt ] && break; kill -0 $xvfb 2> /dev/null || break; sleep 0.1; done
    if [ -s ready.txt ]; then display=:$number; return 0; fi
    kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null
  done
  xvfb=''
  echo "FAIL: Xvfb could not be started"; exit 1
}
end_x() {
  [ -n "${xvfb:-}" ] || return 0
  kill -CONT $xvfb 2> /dev/null; kill $xvfb 2> /dev/null; wait $xvfb 2> /dev/null
  xvfb=''
}
