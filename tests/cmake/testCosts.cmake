# How ./test runs each test program: the processes its tests are split into
# (GoogleTest's sharding; CTest runs them side by side) and the rough seconds
# each process takes under the sanitizers. CTest starts the costliest first,
# by what each took in its last run; a fresh build has no last run and goes
# by these. The longest programs get more processes, so that on a machine of
# two cores none is left to finish alone at the end, and the shortest one
# process, which spares them a second start-up. test_tools runs in one too:
# its music tests share one synthesis of the piece (about 25 s) a process,
# the table of whole files runs the music tool once more and the other tools
# on a full disk (about 15 s, the overlays' pictures 4 s of it and the
# production builder, up to its first picture, 3 s), the table of
# interrupted writers runs it three times (held before its synthesis), the
# tables of usages, failures and shortages start every tool about seven
# times (about 16 s), and the builder's test writes the whole production,
# packs it and plays its title (about 11 s). test_render's
# back-end shortages of memory start four processes of their own (about 5 s).
# A program not named here runs in MIVO_TEST_SHARDS processes and is started
# last. Included before the programs are made (tests/CMakeLists.txt).
set(MIVO_TEST_PLAN
    # program            processes  seconds each
    test_sweep           1          100
    test_nodes_materials 3          44
    test_app             6          60
    test_render          2          32
    test_nodes_textures  2          30
    test_tools           1          190
    test_graph           1          15
    test_nodes_geometry  2          15
    test_nodes_post      1          12
    test_core            1          10
    test_platform        1          18
    test_nodes_demo      1          9
    test_media           1          2)
