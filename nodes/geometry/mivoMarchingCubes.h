#pragma once

#include <cstdint>

// The tables of the metaball volumizer's cube polygonisation.
//
// Cube corners of the cell at (i, j, k): 0 (i, j, k), 1 (i+1, j, k),
// 2 (i+1, j, k+1), 3 (i, j, k+1), 4 (i, j+1, k), 5 (i+1, j+1, k),
// 6 (i+1, j+1, k+1), 7 (i, j+1, k+1). The cube index has bit c set when
// corner c lies above the level (inside the surface).
//
// Edges, each a start corner offset and an axis (0 x, 1 y, 2 z):
// 0 (0,0,0) x, 1 (1,0,0) z, 2 (0,0,1) x, 3 (0,0,0) z, 4 (0,1,0) x,
// 5 (1,1,0) z, 6 (0,1,1) x, 7 (0,1,0) z, 8 (0,0,0) y, 9 (1,0,0) y,
// 10 (0,0,1) y, 11 (1,0,1) y.
//
// Triangle rows: per cube index up to five triangles as edge triples, ended
// by -1: the widely published table, with its edges 10 and 11 exchanged for
// this numbering and each triangle starting at its published third corner.
// The triangles are wound so that their normal (b - a) x (c - a) points out
// of the surface (from the corners above the level to those below). On a
// face whose two corners above the level lie diagonally opposite, every row
// cuts each of them off separately, so two cells sharing a face always meet
// along the same segments and the surface of a grid is closed.
//
// Neighbour bits: per cube index, across which faces the surface leaves the
// cell: bit 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
namespace mivoMarchingCubes
{
constexpr int kEdgeStart[12][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                   {0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
constexpr int kEdgeAxis[12] = {0, 2, 0, 2, 0, 2, 0, 2, 1, 1, 1, 1};
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
// The two corners each edge joins, its start corner first.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6},
                                     {7, 6}, {4, 7}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};

// The triangle rows (256 x 16 signed bytes).
const int8_t (&triangleTable())[256][16];
// The neighbour bits (256 bytes).
const uint8_t (&neighbourTable())[256];
} // namespace mivoMarchingCubes
