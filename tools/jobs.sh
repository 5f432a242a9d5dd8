#!/bin/sh
# Prints how many jobs to run at once: one a core this process may run on,
# and no more than the memory free holds at MiB_PER_JOB each (default 1536:
# the heaviest compile, the live server's, peaks near 700 MiB, and a busy
# machine's other users grow meanwhile). At least 1.
# Usage: tools/jobs.sh [MiB_PER_JOB]
per_job=${1:-1536}
cores=$(nproc)
free_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
jobs=$cores
if [ -n "$free_mib" ]; then
  by_memory=$((free_mib / per_job))
  [ "$by_memory" -lt "$jobs" ] && jobs=$by_memory
fi
[ "$jobs" -lt 1 ] && jobs=1
echo "$jobs"
