#!/usr/bin/env bash
# Writes the production's golden frames anew, on purpose, after a change meant
# to alter its pictures: the frames the player shows at chosen times and the
# harbour's paused frame (tests/goldens/production_*.png) and the scenes'
# frames drawn through their cameras (tests/goldens/harbour*.png,
# lighthouse*.png). Builds the two test programs in build/ first. Look at
# every picture it wrote before committing.
#
#   bash tools/update-production-goldens.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target test_app test_nodes_materials
export ALSOFT_DRIVERS=null MIVO_UPDATE_GOLDENS=1
bash tools/with-display.sh build/tests/test_app --gtest_filter='ProductionRun.FramesAtChosenTimesMatchTheirGoldens:ProductionRun.APausedFrameIsThePlayingFrameTornAlongItsRows'
bash tools/with-display.sh build/tests/test_nodes_materials --gtest_filter='ProductionFrame.*'
git status --short tests/goldens
