#!/bin/sh
# Stands in for the document converter in tests: writes its arguments, one a line, into the file
# VLO_FAKE_CONVERT_ARGS names, then runs the test's plan, the shell script VLO_FAKE_CONVERT_PLAN
# names, which prints what the converter would.
printf '%s\n' "$@" > "$VLO_FAKE_CONVERT_ARGS"
. "$VLO_FAKE_CONVERT_PLAN"
