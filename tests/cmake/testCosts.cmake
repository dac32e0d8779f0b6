# CTest starts the costliest tests first, by what each took in the last run;
# a fresh build has no last run, and would start the test programs in the
# order above and the player's last, leaving one core of a small machine
# to finish them alone. Rough seconds of processor time per shard under the
# sanitizers, the player's first.
set(mivo_test_costs
    test_app 250
    test_nodes_materials 65
    test_tools 40
    test_nodes_textures 36
    test_render 28
    test_nodes_geometry 22
    test_nodes_post 20
    test_platform 12)
math(EXPR last_shard "${MIVO_TEST_SHARDS} - 1")
while(mivo_test_costs)
  list(POP_FRONT mivo_test_costs name cost)
  foreach(shard RANGE ${last_shard})
    set_tests_properties(${name}/${shard} PROPERTIES COST ${cost})
  endforeach()
endwhile()
