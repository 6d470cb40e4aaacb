#!/bin/bash
# Idle CPU use of the application with its window open at 1440 px wide, under
# Xvfb with a dummy JACK device (48 kHz, 512-frame periods), measured from
# /proc over a quiet period: the whole process and each of its threads, in
# percent of one core.
#   tools/measure-idle-cpu.sh build/app/Veltrane_artefacts/Release/Standalone/Veltrane [SECONDS]
cd "$(dirname "$0")/.."
. tests/app/lib.sh
seconds="${2:-20}"
app_setup "$1"
write_settings
start_app
sleep 3 # let start-up settle

# cpu_ticks: "tid name ticks" per thread, ticks = utime + stime.
cpu_ticks() {
    for task in /proc/"$APP_PID"/task/*; do
        stat="$(cat "$task/stat" 2>/dev/null)" || continue
        fields="${stat##*) }"
        set -- $fields
        echo "${task##*/} $(tr ' ' '_' <"$task/comm") $((${12} + ${13}))"
    done
}

before="$(cpu_ticks)"
sleep "$seconds"
after="$(cpu_ticks)"

hz="$(getconf CLK_TCK)"
join <(echo "$before" | sort) <(echo "$after" | sort) | awk -v hz="$hz" -v s="$seconds" -v main="$APP_PID" '
    { used = ($5 - $3) / hz / s * 100; total += used
      printf "  thread %-7s %-18s %5.1f%%%s\n", $1, $2, used, ($1 == main ? "  (message thread: the UI)" : "") }
    END { printf "process total: %.1f%% of one core over %d s\n", total, s }'
