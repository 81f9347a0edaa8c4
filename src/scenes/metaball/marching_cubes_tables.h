// The published marching-cubes tables, for this corner and edge numbering of a cell:
// corners 0-3 on the lower sample layer (0 at (a, i, j), 1 at a+1, 2 at a+1 and j+1, 3 at
// j+1), corners 4-7 the same one layer up; edges 0-3 and 4-7 run round the lower and upper
// squares, 8-11 join corner k to corner k+4. A case number has bit k set when corner k lies
// below the threshold. Constant data.
#pragma once

#include <cstdint>

// The edges each case cuts: bit e set when edge e joins a corner below the threshold to
// one that is not.
extern const int32_t kMarchingCubesEdgeTable[256];

// Up to five triangles per case as triples of edge numbers, ended and padded with -1.
extern const int32_t kMarchingCubesTriangleTable[256][16];

// End corners of each edge, end A first.
inline constexpr int kCellEdgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, // lower square
    {4, 5}, {5, 6}, {6, 7}, {7, 4}, // upper square
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, // uprights
};
