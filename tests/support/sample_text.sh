# SPDX-License-Identifier: MIT
# The window's sample plaintext for a test script; sourced, then:
#   sample_lines
# prints its lines, each ended by a line feed, as widgets/sample_text.h states them (one quoted line there a
# line of the sample), so that the scripts hold no copy of their own.
sample_lines() {
    sed -n 's/^ *u"\(.*\)";\{0,1\}$/\1/; T; s/\\r\\n$//; p' "$(dirname "${BASH_SOURCE[0]}")/../../widgets/sample_text.h"
}
