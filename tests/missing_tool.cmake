# SPDX-License-Identifier: MIT
# Run by a test that stands in for tests whose tool is missing: fails with
# the line that installs it.
message(FATAL_ERROR "${WHAT}")
