#!/usr/bin/env bash
# Writes the production's golden frames anew, on purpose, after a change meant
# to alter its pictures: the frames the player shows at chosen times and the
# harbour's paused frame (tests/goldens/production_*.png) and the scenes'
# frames drawn through their cameras (tests/goldens/harbour*.png,
# lighthouse*.png), the boat's wake and the lighthouse's ribbons among
# them. Builds the three test programs in build/ first. Look at
# every picture it wrote before committing. SIGINT, SIGTERM and SIGHUP are
# passed on to the step that runs (the build, a test program), which is
# waited for; the script then ends with its status and begins no other.
#
#   bash tools/update-production-goldens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/pass-signals.sh
# Ninja run directly stops its compilers at a signal; `cmake --build` would
# die of it and leave Ninja building.
run_passing_signals --group ninja -C build test_app test_nodes_materials test_nodes_geometry
export ALSOFT_DRIVERS=null MIVO_UPDATE_GOLDENS=1
run_passing_signals bash tools/with-display.sh build/tests/test_app \
  --gtest_filter='ProductionRun.FramesAtChosenTimesMatchTheirGoldens:ProductionRun.APausedFrameIsThePlayingFrameTornAlongItsRows'
run_passing_signals bash tools/with-display.sh build/tests/test_nodes_materials --gtest_filter='ProductionFrame.*'
run_passing_signals bash tools/with-display.sh build/tests/test_nodes_geometry --gtest_filter='RibbonsFrame.*'
git status --short tests/goldens
