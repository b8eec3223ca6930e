#!/usr/bin/env bash
# One shipper pipeline: a receiver and the shipper (rsyslog or syslog-ng, from
# Debian's packages) run as processes of this script on 127.0.0.1, two
# instances of the game log numbered records at once into files rotated at
# 4 KiB (a paced phase, then a burst), the shipper is stopped and started again
# with its state kept while they do, and every record must reach the receiver
# exactly once, whole (syslog-ng is reloaded at the end, see below). Prints the
# received, lost and duplicated counts.
#   pipeline.sh <rsyslog|syslog-ng> <work dir> <project dir> <configs dir>
# GODOT names the engine; SORVIC_SHIPPERS the folder the packages are unpacked
# in (tools/install-deps.sh test), else the shipper installed on the system.
# PACED and BURST (records per instance) default to 2000 and 4000.
set -euo pipefail
export LC_ALL=C # sort and comm agree
shipper=$1 work=$2 project=$3 configs=$4
paced=${PACED:-2000}
burst=${BURST:-4000}
instances=2

skip() {
	echo "Shipper pipeline skipped: $*"
	exit 0
}
[ -n "${GODOT:-}" ] || skip "GODOT is not set (point it at a Godot 4.6 editor binary)"
root=${SORVIC_SHIPPERS:-}
case $shipper in
rsyslog)
	if [ -x "$root/usr/sbin/rsyslogd" ]; then
		modules=$(dirname "$(find "$root/usr/lib" -name imfile.so | head -n 1)")
		daemon=("$root/usr/sbin/rsyslogd" -M "$modules")
	elif command -v rsyslogd >/dev/null || [ -x /usr/sbin/rsyslogd ]; then
		daemon=("$(command -v rsyslogd || echo /usr/sbin/rsyslogd)")
	else
		skip "rsyslogd is neither unpacked in '$root' nor installed (tools/install-deps.sh test unpacks it)"
	fi
	# Foreground, with this run's config and pid file.
	start_daemon() { "${daemon[@]}" -n -f "$work/$1.conf" -i "$work/$1.pid" >>"$work/$1.log" 2>&1 & }
	;;
syslog-ng)
	if [ -x "$root/usr/sbin/syslog-ng" ]; then
		modules=$(dirname "$(find "$root/usr/lib/syslog-ng" -name libaffile.so | head -n 1)")
		daemon=(env "LD_LIBRARY_PATH=$root/usr/lib/syslog-ng" "$root/usr/sbin/syslog-ng" "--module-path=$modules")
	elif command -v syslog-ng >/dev/null || [ -x /usr/sbin/syslog-ng ]; then
		daemon=("$(command -v syslog-ng || echo /usr/sbin/syslog-ng)")
	else
		skip "syslog-ng is neither unpacked in '$root' nor installed (tools/install-deps.sh test unpacks it)"
	fi
	if [ -x "$root/usr/sbin/syslog-ng-ctl" ]; then
		control=(env "LD_LIBRARY_PATH=$root/usr/lib/syslog-ng" "$root/usr/sbin/syslog-ng-ctl")
	else
		control=("$(command -v syslog-ng-ctl || echo /usr/sbin/syslog-ng-ctl)")
	fi
	# Foreground, with this run's config, persist file (its positions), pid file and control socket;
	# its own messages (with "starting up" once its folder watch is set) go to the log.
	start_daemon() {
		"${daemon[@]}" -F -e --no-caps -f "$work/$1.conf" -R "$work/$1.persist" -p "$work/$1.pid" \
			-c "$work/$1.ctl" >>"$work/$1.log" 2>&1 &
	}
	;;
*)
	echo "unknown shipper '$shipper'" >&2
	exit 2
	;;
esac
command -v jq >/dev/null || skip "jq is not installed"
# The files both recipes ship: the rotated ones (the current file's records go
# with its rotation).
shipped='game*.*.jsonl'

rm -rf "$work"
mkdir -p "$work/logs" "$work/shipper_state" "$work/receiver_state"
pids=()
cleanup() {
	for pid in "${pids[@]}"; do
		kill "$pid" 2>/dev/null || true
	done
	wait 2>/dev/null || true
}
trap cleanup EXIT

# A port nobody listens on (a connection to it is refused).
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=$((20000 + RANDOM % 40000))
while ! port_free "$port"; do
	port=$((20000 + RANDOM % 40000))
done
configure() {
	sed -e "s|@LOGS@|$work/logs|g" -e "s|@PORT@|$port|g" -e "s|@STATE@|$work/$1_state|g" \
		-e "s|@RECEIVED@|$work/received.txt|g" "$configs/$shipper/$1.conf" >"$work/$1.conf"
}
configure receiver
configure shipper

start_daemon receiver
pids+=($!)
for _ in $(seq 100); do
	port_free "$port" || break
	sleep 0.1
done
port_free "$port" && { cat "$work/receiver.log"; echo "FAIL: the receiver never listened on port $port"; exit 1; }
date +%s.%N >>"$work/shipper_starts.txt"
start_daemon shipper
shipper_pid=$!
pids+=("$shipper_pid")

# The game's user data, settings and caches stay in the work folder.
game=(env "XDG_DATA_HOME=$work/home/data" "XDG_CONFIG_HOME=$work/home/config" "XDG_CACHE_HOME=$work/home/cache"
	"$GODOT" --headless --path "$project" -s res://writer.gd -- "$work/logs/game.jsonl" "$paced" "$burst" "$instances")
writers=()
for k in $(seq "$instances"); do
	"${game[@]}" >"$work/game_$k.log" 2>&1 &
	writers+=($!)
	pids+=($!)
done

# The shipper goes down and comes back with its state while the games write.
for _ in $(seq 300); do
	[ -s "$work/received.txt" ] && break
	sleep 0.05
done
sleep 0.2
kill -TERM "$shipper_pid"
wait "$shipper_pid" || true
date +%s.%N >>"$work/shipper_starts.txt"
start_daemon shipper
pids+=($!)
echo "shipper restarted after $(wc -l <"$work/received.txt") records"

for pid in "${writers[@]}"; do
	wait "$pid" || { cat "$work"/game_*.log; echo "FAIL: a game instance failed"; exit 1; }
done
files=$(sed -n 's/^writing //p' "$work"/game_*.log | sort)
[ "$(echo "$files" | wc -l)" -eq "$instances" ] || { cat "$work"/game_*.log; echo "FAIL: the instances did not write"; exit 1; }

# Until every record the recipe ships is there, or none came for 5 s.
# shellcheck disable=SC2086
expected=$(cd "$work/logs" && cat $shipped | wc -l)
await_records() {
	local count last=-1 still=0
	while [ "$still" -lt 50 ]; do
		count=$(wc -l <"$work/received.txt")
		[ "$count" -ge "$expected" ] && break
		if [ "$count" -eq "$last" ]; then still=$((still + 1)); else still=0; fi
		last=$count
		sleep 0.1
	done
}
await_records
# syslog-ng lists the folder, opens a reader for each file, and only then sets
# its watch: a file that appears in between waits for its next start or
# reload. As the README's recipe says, it is reloaded after its starts: here
# once the games have quit, so that no file appears during the reload. The
# files that come only then must all have appeared during a start.
before_reload=$(wc -l <"$work/received.txt")
if [ "$shipper" = syslog-ng ]; then
	"${control[@]}" reload -c "$work/shipper.ctl" >>"$work/shipper.log" 2>&1 ||
		{ cat "$work/shipper.log"; echo "FAIL: syslog-ng did not reload"; exit 1; }
	await_records
fi
sleep 0.5 # what is still on its way: a duplicate counts
cleanup
pids=()

# The files hold every record once (the library's part); the recipe ships
# those of the files its glob names, each exactly once, whole.
messages() { jq -R -r 'try (fromjson | .message) catch "NOT A RECORD"' "$@"; }
messages "$work"/logs/game*.jsonl | sort >"$work/written.txt"
for k in $(seq "$instances"); do
	file=$(echo "$files" | sed -n "${k}p")
	seq 0 $((paced + burst - 1)) | sed "s/^/$file:/"
done | sort >"$work/expected.txt"
cmp -s "$work/written.txt" "$work/expected.txt" ||
	{ echo "FAIL: the log files do not hold every record exactly once"; exit 1; }
# shellcheck disable=SC2086 # the glob is the recipe's
(cd "$work/logs" && messages $shipped) | sort >"$work/shipped.txt"
messages "$work/received.txt" | sort >"$work/messages.txt"
count() { wc -l <"$1"; }
lost=$(comm -23 "$work/shipped.txt" <(sort -u "$work/messages.txt") | wc -l)
duplicated=$(($(count "$work/messages.txt") - $(sort -u "$work/messages.txt" | wc -l)))
unknown=$(comm -13 "$work/shipped.txt" <(sort -u "$work/messages.txt") | wc -l)
result="received $(count "$work/messages.txt") of $(count "$work/shipped.txt"), lost $lost, duplicated $duplicated, not shipped by the recipe or not records $unknown"
echo "$shipper ($(ls "$work/logs" | grep -c jsonl) files, shipping $shipped): $result"
if [ "$shipper" = syslog-ng ]; then
	# The rotated file each late record is in, and when it got its name.
	# shellcheck disable=SC2086
	(cd "$work/logs" && jq -r '"\(.message) \(input_filename)"' $shipped) | sort >"$work/record_files.txt"
	tail -n +$((before_reload + 1)) "$work/received.txt" | messages | sort -u |
		join - "$work/record_files.txt" | cut -d ' ' -f 2 | sort -u >"$work/late_files.txt"
	# Each start lasts from its launch to its "starting up" line.
	sed -n 's/^\[\([^]]*\)\] syslog-ng starting up;.*/\1/p' "$work/shipper.log" |
		while read -r stamp; do date -d "$stamp" +%s.%N; done | paste "$work/shipper_starts.txt" - >"$work/starts.txt"
	outside=$(cd "$work/logs" && xargs -r stat -c '%.9Z %n' <"$work/late_files.txt" |
		awk 'NR == FNR { from[NR] = $1; to[NR] = $2; n = NR; next }
			{ for (i = 1; i <= n; i++) if (to[i] != "" && $1 >= from[i] && $1 <= to[i]) next; print $2 }' \
			"$work/starts.txt" -)
	echo "syslog-ng read $(wc -l <"$work/late_files.txt") files, $(($(count "$work/received.txt") - before_reload)) records, only when reloaded"
	[ -z "$outside" ] ||
		{ echo "FAIL: syslog-ng missed files that appeared outside its starts: $outside"; exit 1; }
fi
[ "$lost" -eq 0 ] && [ "$duplicated" -eq 0 ] && [ "$unknown" -eq 0 ] ||
	{ echo "FAIL: $shipper did not ship every record exactly once"; exit 1; }
