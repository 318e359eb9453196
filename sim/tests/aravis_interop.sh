#!/usr/bin/env bash
# Interop with a GigE Vision client nobody here wrote: aravis discovers camsim
# behind a veth link, reads and writes its features through its description
# (plain and zipped) and streams from it without lost frames. Runs inside the
# isolation (its own network namespace); every step has a time bound.
# Usage: aravis_interop.sh CAMSIM [--instrumented]
#   --instrumented  camsim is a sanitizer build, several times slower: the
#                   client may lose a frame to its timing, which is allowed
#                   (failed frames and size mismatches still fail)
set -u
camsim=$1
instrumented=0
[ "${2:-}" = --instrumented ] && instrumented=1
for t in arv-tool-0.8 arv-camera-test-0.8; do
  command -v "$t" >/dev/null || { echo "interop: $t is missing (tools/install-deps interop)"; exit 1; }
done
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "interop: FAILED: $*"; exit 1; }

"$camsim" --veth 10.77.0.1/24 --frame-rate 20 --width 640 --height 480 --camera 10.77.0.10 \
  --zip --serial 4712 --camera 10.77.0.11 >"$work/camsim.log" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q "camsim: ready" "$work/camsim.log" && break; sleep 0.1; done
grep -q "camsim: ready" "$work/camsim.log" || { cat "$work/camsim.log"; fail "camsim did not start"; }

list=$(timeout 30 arv-tool-0.8 2>&1)
echo "$list"
echo "$list" | grep -q "OLK-olk.raven-4711 (10.77.0.10)" || fail "camera 1 not discovered"
echo "$list" | grep -q "OLK-olk.raven-4712 (10.77.0.11)" || fail "camera 2 not discovered"

for cam in OLK-olk.raven-4711 OLK-olk.raven-4712; do
  out=$(timeout 30 arv-tool-0.8 -n "$cam" control DeviceVendorName DeviceModelName PixelFormat Width=320 Height PayloadSize 2>&1)
  echo "$out"
  echo "$out" | grep -q "DeviceVendorName = OLK" || fail "$cam: vendor name"
  echo "$out" | grep -q "Width = 320" || fail "$cam: width not written"
  echo "$out" | grep -q "PayloadSize = 307200" || fail "$cam: payload size"
  timeout 30 arv-tool-0.8 -n "$cam" genicam >"$work/desc.xml" 2>&1 || fail "$cam: description"
  grep -q "<RegisterDescription" "$work/desc.xml" || fail "$cam: description text"
  timeout 30 arv-tool-0.8 -n "$cam" features >"$work/features.txt" 2>&1 || fail "$cam: features"
  grep -q "AcquisitionStart" "$work/features.txt" || fail "$cam: feature list"
done

timeout -s INT 8 arv-camera-test-0.8 -n OLK-olk.raven-4711 >"$work/test.txt" 2>&1
cat "$work/test.txt"
n() { sed -n "s/^$1 *= *\([0-9]*\).*/\1/p" "$work/test.txt"; }
[ "$(n n_completed_buffers)" -ge 50 ] 2>/dev/null || fail "too few frames"
[ "$instrumented" = 1 ] || [ "$(n n_missing_frames)" = 0 ] || fail "frames lost"
[ "$(n n_failures)" = 0 ] || fail "failed frames"
[ "$(n n_size_mismatch_errors)" = 0 ] || fail "size mismatches"
echo "interop: passed"
