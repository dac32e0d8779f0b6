# Every include keeps to the layers of the README's layout table.
add_test(NAME CheckLayers.IncludesKeepToTheReadmeLayers
         COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check-layers.sh ${PROJECT_SOURCE_DIR})
