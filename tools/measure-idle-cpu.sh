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

# cpu_ns: "tid name nanoseconds" per thread. The scheduler's own run time
# (schedstat) is exact; without it, utime + stime in clock ticks.
tick_ns=$((1000000000 / $(getconf CLK_TCK)))
cpu_ns() {
    for task in /proc/"$APP_PID"/task/*; do
        name="$(tr ' ' '_' <"$task/comm" 2>/dev/null)" || continue
        if read -r ns _ <"$task/schedstat" 2>/dev/null; then
            echo "${task##*/} $name $ns"
        else
            stat="$(cat "$task/stat" 2>/dev/null)" || continue
            set -- ${stat##*) }
            echo "${task##*/} $name $(((${12} + ${13}) * tick_ns))"
        fi
    done
}

before="$(cpu_ns)"
sleep "$seconds"
after="$(cpu_ns)"

join <(echo "$before" | sort) <(echo "$after" | sort) | awk -v s="$seconds" -v main="$APP_PID" '
    { used = ($5 - $3) / 1e9 / s * 100; total += used
      printf "  thread %-7s %-18s %5.2f%%%s\n", $1, $2, used, ($1 == main ? "  (message thread: the UI)" : "") }
    END { printf "process total: %.2f%% of one core over %d s\n", total, s }'
