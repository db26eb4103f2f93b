#!/usr/bin/env bash
# Plays the demo class's pens into the receiver driver stand-in through a FIFO, following the
# lesson: the driver's call log tells what the interaction program asks of the receiver, and
# that decides what the pens do next.
#
#   start.script  when a driver opens the FIFO (every start of the interaction program)
#   write.script  part by part while a write round runs (command 4 starts it, 5 ends it)
#   vote.script   while a vote runs (voteMulit 1 starts it, command 3 ends it): at each request
#                 for the vote (command 2) the answers given by then, one more about every 600 ms
#   gateway <n>   as the receiver's mode changes with those calls: 3 write, 7 vote, 1 neither
#
# Usage: demo-pens.sh <fifo> <driver log>. Runs until it is ended.
set -uo pipefail
# A write to a FIFO whose reader went away fails instead of ending the script.
trap "" PIPE
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fifo="$1"
log="$2"
part_ms=3000
answer_ms=600

now_ms() { date +%s%3N; }

# The calls ("send 4", "voteMulit 1") of the driver log's lines from `from` to `to`.
calls_between() {
    if [ "$2" -gt "$1" ]; then sed -n "$(($1 + 1)),$2p" "$log" | sed -e 's/^[^ ]* //' -e 's/ -> .*//'; fi
}
log_lines() { if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi; }

write_part() { awk -v k="$1" '/^# part /{n++} n==k' "$here/write.script"; }
write_parts=$(grep -c '^# part ' "$here/write.script")
# "exitvote 0=B 1=A ..." cut down to its first n answers.
vote_line() { awk -v n="$1" '/^exitvote /{printf "exitvote"; for (i = 2; i <= n + 1 && i <= NF; i++) printf " %s", $i; print ""}' "$here/vote.script"; }

while true; do
    # Blocks until a driver opens the FIFO for reading.
    exec 3>"$fifo" || exit 1
    seen=$(log_lines)
    grep -v '^#' "$here/start.script" >&3 || { exec 3>&-; continue; }
    writing=0 part=0 part_due=0 voting=0 vote_start=0
    while true; do
        total=$(log_lines)
        [ "$total" -lt "$seen" ] && seen=0
        while read -r call; do
            # A receiver reports its state when its mode changes: 3 while a write round runs, 7
            # while a vote takes answers, 1 when neither does.
            case "$call" in
            "send 4")
                # During a vote it starts the answers again (followed by voteMulit 1): no writing.
                if [ "$voting" = 0 ]; then
                    writing=1 part=0 part_due=0
                    echo "gateway 3" >&3 || break 2
                fi
                ;;
            "send 5")
                writing=0
                echo "gateway 1" >&3 || break 2
                ;;
            "voteMulit 1")
                writing=0 voting=1 vote_start=$(now_ms)
                echo "gateway 7" >&3 || break 2
                ;;
            "send 3")
                voting=0
                echo "gateway 1" >&3 || break 2
                ;;
            "send 2")
                if [ "$voting" = 1 ]; then
                    answered=$(( ($(now_ms) - vote_start) / answer_ms ))
                    vote_line "$answered" >&3 || break 2
                fi
                ;;
            esac
        done < <(calls_between "$seen" "$total")
        seen=$total
        # One part ahead at most, so the end of the round stops the pens soon.
        if [ "$writing" = 1 ] && [ "$part" -lt "$write_parts" ] && [ "$(now_ms)" -ge "$part_due" ]; then
            part=$((part + 1))
            write_part "$part" >&3 || break
            part_due=$(( $(now_ms) + part_ms - 200 ))
        fi
        # A driver that went away (the program ended) closes the FIFO: wait for the next one.
        printf '# \n' >&3 2>/dev/null || break
        sleep 0.2
    done
    exec 3>&-
done
